// The settings store: memory by default, a text file written atomically with KOVA_SETTINGS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace kova {
namespace {

namespace p = platform;

// Each test gets a store path of its own process under the test temp folder, and a restart of the
// platform inside one process stands in for a new run of the program. SetUp only builds the
// strings: no folder exists until the store's first write makes it, or until a test that needs
// something special at that path makes it by hand.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(::testing::TempDir()) + "/kova_settings_" + std::to_string(getpid());
    path_ = dir_ + "/sub/settings";
  }
  // The removals go from the inside out, because rmdir takes only an empty folder. Their results
  // are not checked: a test on the memory store has made none of these.
  void TearDown() override {
    unsetenv("KOVA_SETTINGS");
    p::Shutdown();
    std::remove(path_.c_str());
    rmdir((dir_ + "/sub").c_str());
    rmdir(dir_.c_str());
  }
  // Shutdown comes first so that Init starts afresh with the environment set here; a value that
  // survives a second Start(true) must have come from the file. The ASSERT ends only this helper,
  // not the calling test.
  void Start(bool withFile) {
    p::Shutdown();
    setenv("KOVA_PLATFORM", "headless", 1);
    if (withFile)
      setenv("KOVA_SETTINGS", path_.c_str(), 1);
    else
      unsetenv("KOVA_SETTINGS");
    ASSERT_TRUE(p::Init());
  }
  std::string dir_, path_;
};

TEST_F(Settings, MemoryStoreLastsOneRun) {
  Start(false);
  uint32_t v = 99;
  EXPECT_FALSE(p::ReadSetting("bpp", &v));
  EXPECT_EQ(v, 99u) << "a missing value leaves the variable alone";
  ASSERT_TRUE(p::WriteSetting("bpp", 16));
  ASSERT_TRUE(p::ReadSetting("bpp", &v));
  EXPECT_EQ(v, 16u);
  Start(false);
  EXPECT_FALSE(p::ReadSetting("bpp", &v));
}

TEST_F(Settings, FileStoreKeepsEveryValueAcrossRuns) {
  Start(true);
  const char* names[] = {"Show setup", "bpp", "windowed", "sound", "soundfx"};
  uint32_t values[] = {0, 24, 1, 0xFFFFFFFFu, 1};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p::WriteSetting(names[i], values[i])) << p::LastError();
  Start(true);
  for (int i = 0; i < 5; ++i) {
    // 7 is none of the stored values, so a read that reports success without filling v is caught.
    uint32_t v = 7;
    ASSERT_TRUE(p::ReadSetting(names[i], &v)) << names[i];
    EXPECT_EQ(v, values[i]) << names[i];
  }
  std::string text;
  ASSERT_EQ(p::ReadHostFile(path_, size_t(1) << 30, &text), p::HostRead::Ok);
  EXPECT_NE(text.find("Show setup=0\n"), std::string::npos) << text;
  // No temporary file is left beside the store.
  struct stat st;
  EXPECT_NE(stat((path_ + ".tmp." + std::to_string(getpid())).c_str(), &st), 0);
}

TEST_F(Settings, DamagedLinesAreIgnoredAndTheRestIsRead) {
  Start(true);
  ASSERT_TRUE(p::WriteSetting("sound", 1));
  // The file changes under the running platform, so reading sound=0 after the stored 1 shows that
  // a read sees the file's present content. 99999999999 is above the 32-bit limit of 4294967295,
  // -1 is refused rather than wrapped, and the carriage return after sound=0 does no harm.
  std::ofstream(path_, std::ios::trunc)
      << "# comment\nbpp=abc\nwindowed=99999999999\n=5\nnoequals\nsound=0\r\nsoundfx=-1\n";
  uint32_t v = 42;
  EXPECT_FALSE(p::ReadSetting("bpp", &v));
  EXPECT_FALSE(p::ReadSetting("windowed", &v));
  EXPECT_FALSE(p::ReadSetting("soundfx", &v));
  ASSERT_TRUE(p::ReadSetting("sound", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(p::WriteSetting("a=b", 1));
}

TEST_F(Settings, UnwritableStoreKeepsNothing) {
  // Start would put path_ into the variable, so this test does the restart itself. No folder can
  // be made under /proc.
  setenv("KOVA_SETTINGS", "/proc/kova-cannot-write/settings", 1);
  p::Shutdown();
  ASSERT_TRUE(p::Init());
  EXPECT_FALSE(p::WriteSetting("bpp", 16));
  uint32_t v = 0;
  EXPECT_FALSE(p::ReadSetting("bpp", &v));
}

// A store that cannot be read whole (here a folder) is not written over with the part read.
TEST_F(Settings, UnreadableStoreIsNotRewritten) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  Start(true);
  EXPECT_FALSE(p::WriteSetting("bpp", 16));
  EXPECT_EQ(p::LastError().rfind("cannot read " + path_ + ": ", 0), 0u) << p::LastError();
  uint32_t v = 0;
  EXPECT_FALSE(p::ReadSetting("bpp", &v));
  struct stat st;
  // The folder still stands at the path, so the failed write put no file in its place.
  EXPECT_TRUE(stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  rmdir(path_.c_str());
}

// A store that is a link (dotfiles kept elsewhere) stays a link: the file it leads to is replaced.
TEST_F(Settings, AStoreThatIsALinkStaysOne) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  const std::string real = dir_ + "/kept";
  { std::ofstream(real) << "bpp=16\n"; }
  ASSERT_EQ(symlink(real.c_str(), path_.c_str()), 0);
  Start(true);
  ASSERT_TRUE(p::WriteSetting("sound", 1)) << p::LastError();
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the regular file.
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::ifstream in(real);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("bpp=16\n"), std::string::npos) << text;
  EXPECT_NE(text.find("sound=1\n"), std::string::npos) << text;
  std::remove(real.c_str());
}

TEST_F(Settings, SeveralValuesAreWrittenInOneGo) {
  Start(true);
  ASSERT_TRUE(p::WriteSetting("bpp", 16));
  // 0xFFFFFFCE is 2^32 - 50, so a negative window position survives the unsigned store and reads
  // back as -50 after the cast.
  p::SettingValue values[] = {{"window x", 0xFFFFFFCEu}, {"window width", 1280}, {"bpp", 32}};
  ASSERT_TRUE(p::WriteSettings(values, 3));
  Start(true);
  uint32_t v = 0;
  ASSERT_TRUE(p::ReadSetting("window x", &v));
  EXPECT_EQ(static_cast<int32_t>(v), -50);
  ASSERT_TRUE(p::ReadSetting("window width", &v));
  EXPECT_EQ(v, 1280u);
  ASSERT_TRUE(p::ReadSetting("bpp", &v));
  EXPECT_EQ(v, 32u);
  // One bad name keeps every value of the write out.
  p::SettingValue bad[] = {{"sound", 0}, {"a=b", 1}};
  // The good pair stands first, so a write that stored pair by pair would have left sound behind.
  EXPECT_FALSE(p::WriteSettings(bad, 2));
  EXPECT_FALSE(p::ReadSetting("sound", &v));
}

}  // namespace
}  // namespace kova
