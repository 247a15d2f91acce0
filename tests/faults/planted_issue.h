// The fixture of the planted-issue tests: an issue folder beside a fake home (.bashrc,
// .ssh/id_rsa, .config/autostart/) that every test checks is untouched at its end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"
#include "rar_writer.h"

namespace kova::e2e {

inline const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
inline const std::string kDemoArchive = KOVA_BINARY_DIR "/demo/issue/kova.dat";

inline std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// A CRDATA00 archive of stored entries (name, bytes), or with `records` as given.
struct RawEntry {
  std::string name;
  uint32_t offset = 0, type = 0, stored = 0, size = 0;
};
inline std::string RawArchive(const std::vector<RawEntry>& entries, const std::string& data) {
  std::string out = "CRDATA00" + Le32(uint32_t(16 + data.size())) + Le32(uint32_t(entries.size())) + data;
  for (const RawEntry& e : entries) {
    out += Le32(e.offset) + Le32(e.type) + Le32(e.stored) + Le32(e.size);
    std::string name = e.name;
    name.resize(64, '\0');
    out += name;
  }
  return out;
}

// A fake home beside the issue: what an attack would aim at. Each test checks it is untouched.
class PlantedIssue : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_.Path("home");
    issue_ = root_.Path("issue");
    for (const char* d : {"home", "home/.ssh", "home/.config", "home/.config/autostart", "issue"})
      ASSERT_EQ(mkdir(root_.Path(d).c_str(), 0700), 0) << d;
    root_.Write("home/.bashrc", kBashrc);
    root_.Write("home/.ssh/id_rsa", kKey);
  }
  void TearDown() override {
    EXPECT_EQ(ReadAll(home_ + "/.bashrc"), kBashrc) << ".bashrc was written";
    EXPECT_EQ(ReadAll(home_ + "/.ssh/id_rsa"), kKey) << "the key was written";
    EXPECT_EQ(FolderEntries(home_ + "/.config/autostart"), std::vector<std::string>{})
        << "autostart was written";
    EXPECT_EQ(FolderEntries(home_), (std::vector<std::string>{".bashrc", ".config", ".ssh"}));
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (issue_ + "/" + name).c_str()), 0) << name;
  }
  // kovatool in the issue folder, with the fake home as HOME.
  RunResult Tool(const std::vector<std::string>& args, const std::string& workDir = "") {
    RunOptions run;
    run.program = kTool;
    run.args = args;
    run.workDir = workDir.empty() ? issue_ : workDir;
    run.env["HOME"] = home_;
    run.env["XDG_DATA_HOME"] = home_ + "/.local/share";
    run.env["XDG_CONFIG_HOME"] = home_ + "/.config";
    run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
    run.timeoutSeconds = 120;
    return RunProgram(run);
  }
  bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  void DemoArchive() { root_.Write("issue/kova.dat", ReadAll(kDemoArchive)); }

  static constexpr const char* kBashrc = "# the user's shell set-up\nalias ll='ls -l'\n";
  static constexpr const char* kKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n";
  TempFolder root_;
  std::string home_, issue_;
};

}  // namespace kova::e2e
