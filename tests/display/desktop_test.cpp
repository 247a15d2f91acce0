// The main window on a desktop: its first size and remembered place, full screen at run time
// (F11, Alt+Enter) and screenshots (F12), through the headless backend.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "headless_env.h"

namespace kova {
namespace {

using platform::Event;
using platform::EventType;

// Drives the main window through injected keys and checks its place, its full screen state, the
// stored settings and the screenshot files. Key queues one press and pumps at once, so the effect
// can be checked on the next line. The window's place is read back from the settings after
// DestroyDisplayWindow, while the windowed flag is already there once the key is pumped. The
// screenshot tests point HOME and XDG_CONFIG_HOME at a temporary folder, so pictures land there.
void Key(int vk, bool alt = false) {
  Event e;
  e.type = EventType::KeyDown;
  e.window = platform::kMainWindow;
  e.vk = vk;
  e.alt = alt;
  platform::InjectEvent(e);
  PumpMessages();
}

// Starts from a value that no test expects, so a read that leaves v alone cannot pass for a stored
// 0 or 1.
uint32_t Stored(const char* name) {
  uint32_t v = 0xDEADBEEF;
  platform::ReadSetting(name, &v);
  return v;
}

// The last two cases straddle the limit: 90% of 1422 is 1279.8, just short of the 1280 that scale
// 2 needs, while 1423 gives 1280.7. A desktop too small even for scale 1, such as 640 x 480, still
// gets 1.
TEST(WindowScale, LargestWholeMultipleWithinNinetyPercentOfTheDesktop) {
  struct Case {
    int w, h, scale;
  } cases[] = {{2560, 1440, 2}, {1280, 1024, 1}, {3840, 2160, 4}, {1024, 768, 1}, {800, 600, 1},
               {640, 480, 1},   {1920, 1080, 2}, {1422, 1067, 1}, {1423, 1067, 2}};
  for (const Case& c : cases) EXPECT_EQ(WindowScale(640, 480, c.w, c.h), c.scale) << c.w << "x" << c.h;
}

class DesktopTest : public test::HeadlessTest {};

TEST_F(DesktopTest, FirstStartCentresTheWindowAndItsPlaceIsStoredForTheNext) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::MainWindowPlacement(&x, &y, &w, &h));
  // The headless desktop is 1024 x 768: scale 1, centred.
  EXPECT_EQ(x, 192);
  // (768 - 480) / 2, as x is (1024 - 640) / 2.
  EXPECT_EQ(y, 144);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  platform::SetClientSize(800, 600);
  DestroyDisplayWindow();
  // The resize changes the size but not the corner: centring a width of 800 would have given 112.
  EXPECT_EQ(Stored("window x"), 192u);
  EXPECT_EQ(Stored("window width"), 800u);
  EXPECT_EQ(Stored("window height"), 600u);

  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  ASSERT_TRUE(platform::MainWindowPlacement(&x, &y, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(x, 192);
}

// A place wholly off the desktop loses only its corner: 700 x 500 is centred at (1024 - 700) / 2 =
// 162 and (768 - 500) / 2 = 134. An unusable size discards the whole place, even a good corner
// such as 10, 10.
TEST_F(DesktopTest, AStoredPlaceOffTheDesktopOrOfNoSizeIsNotUsedAsItIs) {
  struct Case {
    int32_t x, y;
    uint32_t w, h;
    int wantX, wantY, wantW, wantH;
  } cases[] = {
      {-50, 20, 700, 500, -50, 20, 700, 500},     // partly off the desktop: kept
      {5000, 20, 700, 500, 162, 134, 700, 500},   // wholly off: the size, centred
      {10, 10, 0, 500, 192, 144, 640, 480},       // no size: the first start's
      {10, 10, 700, 100000, 192, 144, 640, 480},  // beyond any desktop
  };
  for (const Case& c : cases) {
    // Settings are unsigned, so -50 is stored as 4294967246 and has to be read back as signed.
    platform::SettingValue v[] = {{"window x", static_cast<uint32_t>(c.x)},
                                  {"window y", static_cast<uint32_t>(c.y)},
                                  {"window width", c.w},
                                  {"window height", c.h}};
    // Written before OpenDisplay, which reads the place while opening. It also replaces what
    // closing the previous case's window stored.
    ASSERT_TRUE(platform::WriteSettings(v, 4));
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(platform::MainWindowPlacement(&x, &y, &w, &h));
    EXPECT_EQ(x, c.wantX) << c.x;
    EXPECT_EQ(y, c.wantY) << c.x;
    EXPECT_EQ(w, c.wantW) << c.x;
    EXPECT_EQ(h, c.wantH) << c.x;
    DestroyDisplayWindow();
  }
}

TEST_F(DesktopTest, F11AndAltEnterSwitchFullScreenAndStoreTheChoice) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  Key(kVkF11);
  EXPECT_TRUE(platform::MainWindowFullScreen());
  EXPECT_EQ(Stored("windowed"), 0u);
  EXPECT_EQ(InputState.lastKey, 0) << "the screens never see the key";
  // Starts from the full screen that F11 left, which shows that both keys toggle the same state.
  Key(kVkReturn, true);
  EXPECT_FALSE(platform::MainWindowFullScreen());
  EXPECT_EQ(Stored("windowed"), 1u);
  EXPECT_EQ(InputState.lastKey, 0);
  Key(kVkReturn);
  EXPECT_EQ(InputState.lastKey, kVkReturn) << "Enter alone is Enter";
  EXPECT_FALSE(platform::MainWindowFullScreen());
}

// A pictures folder of a test's own: HOME and the user-dirs file that names it.
class ScreenshotTest : public test::HeadlessTest {
 protected:
  // Saves both variables before overwriting them, in the order in which TearDown restores them by
  // index. An unset variable is kept as an empty string, which TearDown turns back into unset.
  void SetUp() override {
    HeadlessTest::SetUp();
    for (const char* v : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.push_back(old ? old : "");
    }
    setenv("HOME", dir_.Path().c_str(), 1);
    // The folder is made here so that PicturesAt can write its file into it.
    mkdir(dir_.Path("config").c_str(), 0755);
    setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    // The list is static and would otherwise carry notices over from the previous test.
    gNotices.clear();
  }
  void TearDown() override {
    const char* names[] = {"HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 2; ++i)
      if (saved_[i].empty())
        unsetenv(names[i]);
      else
        setenv(names[i], saved_[i].c_str(), 1);
    HeadlessTest::TearDown();
  }
  // A $HOME in the path goes into the file as it stands; expanding it is left to the code that
  // reads the file.
  void PicturesAt(const std::string& path) {
    dir_.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + path + "\"\n");
  }
  // A folder that does not exist gives an empty list, so a caller's size check fails cleanly.
  // Names starting with a dot are skipped, which also drops "." and "..".
  static std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    // By length first: "kova-...-2.png" comes after "kova-....png".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      // Plain text order would put the "-2" name first, because '-' sorts before '.'.
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
  }
  // F12, and the notice it asks for, as "line1|line2".
  static void Shoot() {
    Key(kVkF12);
    std::string a, b;
    // Adds an entry only when a notice was waiting, so the length of gNotices counts the notices
    // shown.
    if (TakeScreenshotNotice(&a, &b)) gNotices.push_back(a + "|" + b);
  }
  static std::vector<std::string> gNotices;
  e2e::TempFolder dir_;
  std::vector<std::string> saved_;
};
std::vector<std::string> ScreenshotTest::gNotices;

TEST_F(ScreenshotTest, F12WritesTheComposedFrameAndNeverOverwrites) {
  PicturesAt("$HOME/Shots");
  ASSERT_EQ(OpenDisplay(640, 480, 16, 1, "KOVA"), 1);  // the screen's depth does not matter
  std::vector<uint32_t> page(kFramePixels);
  // The product wraps, and an odd factor keeps the low 24 bits different for each index of the
  // frame, so a shifted or swapped pixel shows up in the comparison.
  for (int i = 0; i < kFramePixels; ++i) page[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  Present(page.data(), kFramePixels);
  Shoot();
  Shoot();
  EXPECT_EQ(InputState.lastKey, 0);
  std::vector<std::string> files = Files(dir_.Path("Shots"));
  ASSERT_EQ(files.size(), 2u);
  // kova-YYYYMMDD-HHMMSS.png, and the second of the same second with -2 (or the next second).
  ASSERT_EQ(files[0].size(), std::string("kova-20261218-210000.png").size()) << files[0];
  EXPECT_EQ(files[0].rfind("kova-", 0), 0u);
  // The first 20 characters are "kova-", eight date digits, "-" and six time digits. If the clock
  // ticks between the shots, the second gets a plain name of equal length instead.
  EXPECT_TRUE(files[1] == files[0].substr(0, 20) + "-2.png" || files[1].size() == files[0].size())
      << files[1];
  for (const std::string& f : files) {
    e2e::Image shot;
    ASSERT_TRUE(e2e::ReadPng(dir_.Path("Shots/" + f), &shot));
    // The page itself is expected: a picture read back from the 16-bit back buffer would have lost
    // the low bits of its colours.
    e2e::Image want{640, 480, page};
    EXPECT_EQ(e2e::CompareImages(shot, want, 0), "") << f;
  }
  ASSERT_EQ(gNotices.size(), 2u);
  // The bar at the end means that the notice's second line is empty.
  EXPECT_EQ(gNotices[0], "Screenshot saved: " + files[0] + "|");
}

// No user-dirs file is written here, so the fallback under HOME is used, and taking the shot has
// to create the folder.
TEST_F(ScreenshotTest, WithoutAPicturesFolderSetItIsPicturesInHome) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> page(kFramePixels, 0x123456);
  Present(page.data(), kFramePixels);
  Key(kVkF12);
  EXPECT_EQ(Files(dir_.Path("Pictures")).size(), 1u);
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenGivesTheReasonAndWritesNothing) {
  // A plain file in the middle of the path makes creating the folder fail even for root, which
  // permission bits would not.
  dir_.Write("plain-file", "x");
  PicturesAt("$HOME/plain-file/Shots");
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> page(kFramePixels, 0x123456);
  Present(page.data(), kFramePixels);
  PumpMessages();  // the window's first refresh
  // Taken after the pump, so the present caused by the refresh is not blamed on F12.
  int presents = platform::PresentCount();
  Shoot();
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].rfind("Screenshot not saved:|", 0), 0u) << gNotices[0];
  EXPECT_NE(gNotices[0].find("Not a directory"), std::string::npos) << gNotices[0];
  EXPECT_EQ(platform::PresentCount(), presents);
  EXPECT_EQ(InputState.lastKey, 0);
}

}  // namespace
}  // namespace kova
