// The shell: the opener gets the link target as one argument, and the folder stand-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"

namespace kova {
namespace {

namespace d = platform::detail;

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied before the change, since setenv may
  // invalidate the pointer that getenv returned.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Undoing in reverse matters when one name is set twice: with PATH at O, then set to A and to B,
  // the saved values are O and A. Going backwards restores A, then O; going forwards would end at
  // A.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    // Tells a variable that was unset from one that was set but empty, as both leave value empty.
    bool had;
  };
  std::vector<Saved> saved_;
};

TEST(Shell, OpenerGetsTheTargetAsOneArgumentNeverThroughAShell) {
  std::string dir = std::string(::testing::TempDir()) + "/kova_opener_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::string out = dir + "/args", marker = dir + "/injected";
  {
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out << ".tmp\"\nmv \"" << out << ".tmp\" \"" << out
      << "\"\n";
  }
  chmod((dir + "/xdg-open").c_str(), 0700);
  ScopedEnv env;
  env.Set("PATH", (dir + ":/usr/bin:/bin").c_str());
  // A shell would split this at the ampersand, the semicolon and the spaces, run touch and expand
  // $(id). Passed as one argument it arrives unchanged, with a count of 1.
  std::string target = "http://example.org/?a=1&b=2; touch " + marker + " $(id)";
  std::string error;
  ASSERT_TRUE(d::LaunchOpener(target.c_str(), &error)) << error;
  // The opener runs detached; give it time to write.
  for (int i = 0; i < 200 && access(out.c_str(), F_OK) != 0; ++i) usleep(50000);
  std::string got;
  kova::platform::ReadHostFile(out, size_t(1) << 30, &got);
  EXPECT_EQ(got, "1\n" + target + "\n");
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the target ran as a command";
  std::remove(out.c_str());
  std::remove((dir + "/xdg-open").c_str());
  rmdir(dir.c_str());
}

TEST(Shell, MissingOpenerIsAnError) {
  ScopedEnv env;
  env.Set("PATH", "/nonexistent");
  std::string error;
  EXPECT_FALSE(d::LaunchOpener("http://example.org/", &error));
  EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
}

// An opener brought along in the working folder is never run, however PATH names that folder.
TEST(Shell, OpenerInTheWorkingFolderIsNotRun) {
  std::string dir = std::string(::testing::TempDir()) + "/kova_cwd_opener_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/bin").c_str(), 0700);
  const std::string marker = dir + "/ran";
  for (const std::string& script : {dir + "/xdg-open", dir + "/bin/xdg-open"}) {
    std::ofstream s(script);
    s << "#!/bin/sh\ntouch \"" << marker << "\"\n";
    s.close();
    chmod(script.c_str(), 0700);
  }
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // An empty PATH entry means the working folder, and a leading, trailing or doubled colon makes
  // one. The last three name it, or its bin folder, by a relative path; both places hold a
  // runnable script.
  for (const char* path :
       {":/nonexistent", "/nonexistent:", "/nonexistent::/nonexistent2", ".", "bin", "./bin"}) {
    ScopedEnv env;
    env.Set("PATH", path);
    std::string error;
    EXPECT_FALSE(d::LaunchOpener("http://example.org/", &error)) << "PATH=" << path;
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
  }
  // The working folder belongs to the whole process, so it is put back before the folder is
  // removed and other tests run.
  EXPECT_EQ(chdir(old), 0);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the issue's own xdg-open ran";
  std::remove((dir + "/xdg-open").c_str());
  std::remove((dir + "/bin/xdg-open").c_str());
  rmdir((dir + "/bin").c_str());
  rmdir(dir.c_str());
}

// The scheme must match as a whole but in any case: HTTPS passes, while httpx, a leading space and
// a bare path do not. OpenExternal must agree with IsOpenableTarget on each row.
TEST(Shell, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* target;
    bool opened;
  } cases[] = {
      {"http://example.org/", true},
      {"HTTPS://example.org/a?b", true},
      {"ftp://ftp.example.org/x", true},
      {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"notes.txt", false},
      {"/etc/passwd", false},
      {"-help", false},
      {" http://example.org/", false},
      {"httpx://example.org/", false},
      {"", false},
  };
  ASSERT_TRUE(platform::Init());
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsOpenableTarget(c.target), c.opened) << c.target;
    // The list may already hold targets from earlier in the process, so the test checks its
    // growth: one entry for an opened target, none for a refused one.
    const size_t before = platform::OpenedTargets().size();
    EXPECT_EQ(platform::OpenExternal(c.target), c.opened) << c.target;
    EXPECT_EQ(platform::OpenedTargets().size(), before + (c.opened ? 1 : 0)) << c.target;
  }
}

// A null in a row unsets the variable, and an empty string counts the same as unset. The Windows
// folder is KOVA_WINDIR, else XDG_DATA_HOME, else .local/share under HOME: row two has no
// KOVA_WINDIR and so gives /data.
TEST(Shell, WindowsFolderAndSettingsPathFollowTheEnvironment) {
  struct Case {
    const char *windir, *dataHome, *configHome, *home;
    const char *windows, *settings;
  } cases[] = {
      {"/win", "/data", "/cfg", "/home/r", "/win", "/cfg/kova/settings"},
      {nullptr, "/data", nullptr, "/home/r", "/data", "/home/r/.config/kova/settings"},
      {"", "", "", "/home/r", "/home/r/.local/share", "/home/r/.config/kova/settings"},
      // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
      {nullptr, nullptr, "rel/cfg", "/h", "/h/.local/share", "/h/.config/kova/settings"},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so a row's values are undone before the next row sets its own.
    ScopedEnv env;
    env.Set("KOVA_WINDIR", c.windir);
    env.Set("XDG_DATA_HOME", c.dataHome);
    env.Set("XDG_CONFIG_HOME", c.configHome);
    env.Set("HOME", c.home);
    EXPECT_EQ(platform::WindowsFolder(), c.windows);
    EXPECT_EQ(d::DefaultSettingsPath(), c.settings);
  }
}

// The browser opens only web addresses: the two schemes in any case, a host, nothing that a
// tab would read as more than one address or as a script.
TEST(Shell, OnlyHttpAndHttpsAddressesWithAHostAreWebLinks) {
  struct Case {
    const char* target;
    bool web;
  } cases[] = {
      {"http://example.org/", true},
      {"https://example.org/a?b=1#c", true},
      {"HTTPS://Example.org", true},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/", false},
      {"//example.org/", false},
      {"article.htm", false},
      {"http://exa mple.org/", false},
      {"http://example.org/\nhttp://evil.example/", false},
      {"http://example.org/\x01", false},
      {"http://example.org/\x7f", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::IsWebLink(c.target), c.web) << (c.target ? c.target : "null");
}

// Headless records what a browser would offer as a download, and refuses nothing to offer.
TEST(Shell, OfferDownloadIsRecordedHeadless) {
  ScopedEnv env;
  env.Set("KOVA_PLATFORM", "headless");
  env.Set("KOVA_SCRIPT", nullptr);
  // An earlier test may have left the platform running; without this stop, Init might not take up
  // the environment set above.
  platform::Shutdown();
  ASSERT_TRUE(platform::Init());
  EXPECT_TRUE(platform::OfferDownload("save/Welcome.htm", "Welcome.htm"));
  EXPECT_FALSE(platform::OfferDownload("", "x.htm"));
  EXPECT_FALSE(platform::OfferDownload("save/x.htm", nullptr));
  // Only the first offer counts: an empty path or a null name is refused and leaves no entry.
  ASSERT_EQ(platform::OfferedFiles().size(), 1u);
  EXPECT_EQ(platform::OfferedFiles()[0], "Welcome.htm <- save/Welcome.htm");
  platform::Shutdown();
  // The record lasts one run, as Shutdown empties it.
  EXPECT_TRUE(platform::OfferedFiles().empty());
}

}  // namespace
}  // namespace kova
