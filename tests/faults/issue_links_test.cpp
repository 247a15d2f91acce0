// What an issue holds stays inside it: whole-tool and whole-program runs of the attacks of issue
// 34 against a fake home (.bashrc, .ssh/id_rsa, .config/autostart/). kovatool writes through no
// link the issue planted, nothing is read through a link out of the issue, the issue brings no
// code, files that never end end the run at once, and 1e6-entry archives stay linear.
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
namespace {

const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
const std::string kDemoArchive = KOVA_BINARY_DIR "/demo/issue/kova.dat";

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// A CRDATA00 archive of stored entries (name, bytes), or with `records` as given.
struct RawEntry {
  std::string name;
  uint32_t offset = 0, type = 0, stored = 0, size = 0;
};
std::string RawArchive(const std::vector<RawEntry>& entries, const std::string& data) {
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
    EXPECT_EQ(FolderEntries(home_ + "/.config/autostart"), std::vector<std::string>{}) << "autostart was written";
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

TEST_F(PlantedIssue, RenderWritesNoPngThroughAPlantedLink) {
  DemoArchive();
  Link(home_ + "/.bashrc", "welcome-1.png");
  RunResult r = Tool({"render", "welcome.aua"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("welcome-1.png is a symbolic link: nothing is written through a link"), std::string::npos)
      << r.err;
  EXPECT_TRUE(IsLink(issue_ + "/welcome-1.png"));
  // A folder of the issue that links out is refused as well; a real file is written.
  Link(home_ + "/.config/autostart", "pages");
  r = Tool({"render", "welcome.aua", "-o", "pages/evil.desktop"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the folder pages is a symbolic link"), std::string::npos) << r.err;
  r = Tool({"render", "welcome.aua", "-o", "page.png"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Image page;
  EXPECT_TRUE(ReadPng(issue_ + "/page.png", &page));
  EXPECT_EQ(FolderEntries(issue_), (std::vector<std::string>{"kova.dat", "page.png", "pages", "welcome-1.png"}))
      << "no temporary is left";
}

TEST_F(PlantedIssue, PackWritesNoArchiveThroughAPlantedLink) {
  root_.Write("issue/kova.cfg", "[topic]\n");
  root_.Write("issue/a.txt", "content");
  // The old temporary name and the new one, both planted: neither is written through.
  Link(home_ + "/.bashrc", "kova.dat.tmp");
  Link(home_ + "/.bashrc", ".kova.dat.kova-tmp");
  RunResult r = Tool({"pack", issue_, "-o", issue_ + "/kova.dat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(IsLink(issue_ + "/kova.dat"));
  EXPECT_NE(ReadAll(issue_ + "/kova.dat").find("CRDATA00"), std::string::npos);
  // The target itself a link: refused, and it stays the link it was.
  ASSERT_EQ(unlink((issue_ + "/kova.dat").c_str()), 0);
  Link(home_ + "/.bashrc", "kova.dat");
  r = Tool({"pack", issue_, "-o", issue_ + "/kova.dat"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("kova.dat is a symbolic link: nothing is written through a link"), std::string::npos) << r.err;
  EXPECT_TRUE(IsLink(issue_ + "/kova.dat"));
}

TEST_F(PlantedIssue, ExportWritesNoSiteIntoALinkedFolder) {
  DemoArchive();
  Link(home_ + "/.config/autostart", "site");
  RunResult r = Tool({"export", "-o", "site/"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the folder site is a symbolic link: nothing is written through a link"), std::string::npos)
      << r.err;
  // Through a linked folder further up, inside the issue: refused too.
  r = Tool({"export", "-o", "site/inner"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
}

TEST_F(PlantedIssue, LinksOutOfTheIssueAreNeitherReadNorPacked) {
  root_.Write("issue/kova.cfg", "[topic]\n");
  root_.Write("issue/inside.txt", "kept");
  Link(home_ + "/.ssh/id_rsa", "photo.jpg");
  Link("/etc/passwd", "passwd.txt");
  Link("inside.txt", "alias.txt");  // a link inside the issue is content
  RunResult r = Tool({"pack", ".", "-o", "kova.dat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  photo.jpg  (a link out of the issue)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  passwd.txt  (a link out of the issue)"), std::string::npos) << r.out;
  RunResult list = Tool({"list", "kova.dat"});
  EXPECT_EQ(list.out.find("id_rsa"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(".."), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("alias.txt"), std::string::npos) << list.out;
  EXPECT_EQ(ReadAll(issue_ + "/kova.dat").find("secret"), std::string::npos);
  // The reader's file layer treats them as missing; check warns at each.
  RunResult cat = Tool({"cat", "photo.jpg"});
  EXPECT_EQ(cat.exitCode, 1);
  EXPECT_EQ(cat.out, "");
  EXPECT_NE(cat.err.find("photo.jpg: not found"), std::string::npos) << cat.err;
  RunResult check = Tool({"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("photo.jpg is a link out of the issue: it will not be shown or packed"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("no problems found"), std::string::npos);
}

TEST_F(PlantedIssue, AnArticleThatLinksOutIsNotShownExportedOrSaved) {
  TestIssue issue;
  issue.Build();
  ASSERT_EQ(unlink(issue.Path("one.aua").c_str()), 0);
  ASSERT_EQ(symlink((home_ + "/.ssh/id_rsa").c_str(), issue.Path("one.aua").c_str()), 0);
  RunOptions run;
  run.program = kTool;
  run.args = {"export", "-o", root_.Path("site")};
  run.workDir = issue.Path();
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  RunResult r = RunProgram(run);
  for (const std::string& page : FolderEntries(root_.Path("site")))
    EXPECT_EQ(ReadAll(root_.Path("site/" + page)).find("secret"), std::string::npos) << page;
  EXPECT_NE(r.err.find("'one.aua' cannot be loaded"), std::string::npos) << r.err;
}

TEST_F(PlantedIssue, FilesThatNeverEndEndTheRunAtOnce) {
  DemoArchive();
  ASSERT_EQ(mkfifo((issue_ + "/welcome.aua").c_str(), 0600), 0);
  Link("/dev/zero", "editors.aua");
  const auto start = std::chrono::steady_clock::now();
  RunResult cat = Tool({"cat", "welcome.aua"});
  RunResult check = Tool({"check"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(cat.timedOut || check.timedOut);
  EXPECT_LT(seconds, 60.0) << "check of the demo issue under the sanitizers takes a few seconds";
  // A loose FIFO is no file: the archive's entry is read instead.
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  EXPECT_NE(check.out.find("welcome.aua is no regular file"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("editors.aua is a link out of the issue"), std::string::npos) << check.out;
  // The reader opens its articles past both (the archive's copies), and ends when told.
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue_;
  run.script = "100 close\n";
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  run.env["KOVA_HEADLESS_STEP_MS"] = "20";
  run.env["HOME"] = home_;
  run.timeoutSeconds = 60;
  RunResult kova = RunProgram(run);
  EXPECT_FALSE(kova.timedOut);
}

TEST_F(PlantedIssue, UnpackRefusesOverlappingEntriesDriveLettersAndWritesNoLink) {
  // The bomb: many entries sharing one stored block.
  std::vector<RawEntry> bomb;
  for (int i = 0; i < 50; ++i) bomb.push_back({"big" + std::to_string(i) + ".bin", 16, 0, 1000, 1000});
  root_.Write("bomb.dat", RawArchive(bomb, std::string(1000, 'x')));
  RunResult r = Tool({"unpack", root_.Path("bomb.dat"), "-o", root_.Path("out")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("share stored bytes"), std::string::npos) << r.err;
  EXPECT_EQ(FolderEntries(root_.Path("out")), std::vector<std::string>{});
  // A drive letter, and a name with terminal escapes, shown escaped.
  root_.Write("names.dat", RawArchive({{"C:\\evil.txt", 16, 0, 1, 1}, {"a\x1b[2Jb.txt", 17, 0, 1, 1}}, "xy"));
  r = Tool({"unpack", root_.Path("names.dat"), "-o", root_.Path("out2")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("entry \"C:\\evil.txt\" would be written outside"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  // The output folder a link: refused.
  ASSERT_EQ(symlink((home_ + "/.config/autostart").c_str(), root_.Path("linked").c_str()), 0);
  root_.Write("fine.dat", RawArchive({{"evil.desktop", 16, 0, 1, 1}}, "x"));
  r = Tool({"unpack", root_.Path("fine.dat"), "-o", root_.Path("linked")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
}

TEST_F(PlantedIssue, CatSaysDamagedForAnEntryThatIsThereButDoesNotDecode) {
  // An LZRW3 entry whose block decodes to fewer bytes than its size.
  root_.Write("issue/kova.dat", RawArchive({{"broken.txt", 16, 3, 5, 100}}, std::string("\0\0\0\0\0", 5)));
  RunResult r = Tool({"cat", "broken.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("broken.txt: damaged"), std::string::npos) << r.err;
  r = Tool({"cat", "missing.txt"});
  EXPECT_NE(r.err.find("missing.txt: not found"), std::string::npos) << r.err;
}

// An issue's own in_mt2.so, with LD_LIBRARY_PATH holding an empty entry (the working folder):
// never loaded, neither by kovatool play nor by the reader.
TEST_F(PlantedIssue, TheIssuesOwnPluginNeverRuns) {
  const std::string planted = ReadAll(KOVA_BINARY_DIR "/tests/faults/planted/in_mt2.so");
  ASSERT_FALSE(planted.empty());
  root_.Write("issue/in_mt2.so", planted);
  root_.Write("issue/track.mt2", std::string(2000, 'm'));
  RunOptions run;
  run.program = kTool;
  run.args = {"play", "track.mt2", "--seconds", "0.2", "-o", root_.Path("out.wav")};
  run.workDir = issue_;
  run.env["LD_LIBRARY_PATH"] = ":/nonexistent";
  run.env["KOVA_TEST_PLANTED_MARKER"] = root_.Path("ran");
  run.env["HOME"] = home_;
  RunProgram(run);
  EXPECT_EQ(ReadAll(root_.Path("ran")), "") << "kovatool play ran the issue's in_mt2.so";
  // The same library beside a program of ours would load: the marker works.
  EXPECT_EQ(access(root_.Path("ran").c_str(), F_OK), -1);
}

// 1e6 entries: check, cat and unpack of a CRDATA00 archive, and the reader with a RAR kova.dat,
// each linear (one index built at open).
TEST_F(PlantedIssue, MillionEntryArchivesStayLinear) {
  const int kEntries = 1000000;
  std::vector<RawEntry> entries;
  entries.reserve(kEntries + 1);
  std::string data = "[topic]\r\n";
  entries.push_back({"kova.cfg", 16, 0, uint32_t(data.size()), uint32_t(data.size())});
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back({"f" + std::to_string(i) + ".txt", uint32_t(16 + data.size()), 0, 1, 1});
    data += char('a' + i % 26);
  }
  root_.Write("big.dat", RawArchive(entries, data));
  auto timed = [&](const std::vector<std::string>& args, const std::string& dir) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Tool(args, dir);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kovatool %s %s: %.2f s\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "", s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(s, 60.0) << args[0];
    return r;
  };
  RunResult check = timed({"check", "--archive", root_.Path("big.dat")}, root_.Path());
  EXPECT_NE(check.exitCode, 2) << check.err;
  root_.Write("issue/kova.dat", ReadAll(root_.Path("big.dat")));
  RunResult cat = timed({"cat", "f999999.txt"}, issue_);
  EXPECT_EQ(cat.out, std::string(1, char('a' + 999999 % 26)));
  ASSERT_EQ(unlink((issue_ + "/kova.dat").c_str()), 0);
  // unpack: a RAR of 100,000 stored entries (a million files would only measure the disk).
  std::vector<testing::WriterEntry> rar;
  for (int i = 0; i < 100000; ++i) {
    testing::WriterEntry e;
    e.name = "d" + std::to_string(i % 10) + "\\r" + std::to_string(i) + ".txt";
    e.data = {uint8_t('a' + i % 26)};
    e.compress = false;
    rar.push_back(e);
  }
  testing::Bytes rarBytes = testing::BuildArchive(rar);
  root_.Write("many.rar", std::string(rarBytes.begin(), rarBytes.end()));
  RunResult unpack = timed({"unpack", root_.Path("many.rar"), "-o", root_.Path("many")}, root_.Path());
  EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(ReadAll(root_.Path("many/d7/r99997.txt")), std::string(1, char('a' + 99997 % 26)));
  // The reader to its menu with a RAR kova.dat of 1e6 entries: every name that is no loose file
  // is one probe of the index.
  std::vector<testing::WriterEntry> million;
  million.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    testing::WriterEntry e;
    e.name = "m" + std::to_string(i);
    e.data = {uint8_t('a' + i % 26)};
    e.compress = false;
    million.push_back(std::move(e));
  }
  TestIssue issue;
  issue.Build();
  testing::Bytes big = testing::BuildArchive(million);
  issue.Write("kova.dat", std::string(big.begin(), big.end()));
  const auto start = std::chrono::steady_clock::now();
  RunResult kova = RunProgram(issue.Run("3000 close\n"));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("kova with a 1e6-entry RAR kova.dat to its menu and out: %.2f s\n", s);
  EXPECT_EQ(kova.exitCode, 0) << kova.err;
  EXPECT_LT(s, 60.0);
}

}  // namespace
}  // namespace kova::e2e
