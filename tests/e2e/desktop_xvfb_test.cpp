// The magazine on a desktop under a virtual X server: the window's size and scaling, the
// letter-boxed picture, full screen at run time, the mouse at twice the size, screenshots,
// the end signals at every screen and a display that goes away.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

constexpr const char* kLongHolds =
    "!splash file splash.jpg\n!splash pause 1\n!titlepic file title.jpg\n!titlepic pause 60\n"
    "!titlepic fade 0.2\n!outro pic outro.jpg\n!outro pause 60\n!outro fade 0.2\n"
    "!clock x 600\n!clock y 420\n!help article one.aua\n"
    "topic news The News\ntopic art Art and more\nnews one.aua First\nart three.aua Third\n";

// The reader on the SDL backend under `x`, in `issue`, with HOME in the issue's folder.
RunOptions OnDisplay(const TestIssue& issue, const XServer& x) {
  RunOptions o = issue.Run("");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.env["HOME"] = issue.Path();
  o.env["XDG_CONFIG_HOME"] = issue.Path("config");
  return o;
}

uint32_t Pixel(const XServer& x, unsigned long window, int px, int py) {
  Image image;
  if (!x.Capture(window, &image) || px >= image.width || py >= image.height) return 0xDEADBEEF;
  return image.At(px, py);
}

// Waits until the window's pixel (px, py) shows `colour`.
bool Shows(const XServer& x, unsigned long window, int px, int py, uint32_t colour, int seconds = 30) {
  return WaitFor([&] { return NearColour(Pixel(x, window, px, py), colour, 4); }, seconds);
}

// `image` without the clock's corner, which shows the wall clock's time.
Image WithoutClock(Image image, int scale) {
  for (int y = 400 * scale; y < image.height; ++y)
    for (int px = 560 * scale; px < image.width; ++px)
      image.pixels[static_cast<size_t>(y) * image.width + px] = 0;
  return image;
}

Image Enlarged(const Image& small, int scale) {
  Image big{small.width * scale, small.height * scale, {}};
  big.pixels.resize(static_cast<size_t>(big.width) * big.height);
  for (int y = 0; y < big.height; ++y)
    for (int px = 0; px < big.width; ++px)
      big.pixels[static_cast<size_t>(y) * big.width + px] = small.At(px / scale, y / scale);
  return big;
}

std::string Settings(const TestIssue& issue) { return ReadAll(issue.SettingsPath()); }

// A signal ends the program within a second; measured under ASan it takes 13 to 330 ms. The
// bound leaves room for a machine busy with other sanitizer builds and tests (once 1206 ms was
// seen at a load of 16), so only a real loss of the end fails it.
constexpr int64_t kSignalEndBoundMs = 2000;

// The reader in an issue with long holds, on an Xvfb of `width` x `height` of its own; Start
// runs it and finds its main window.
struct Reader {
  Reader(int width, int height) : x(width, height, 24) {
    issue.config = kLongHolds;
    issue.Build();
  }
  bool Start() {
    if (!x.Running()) return false;
    kova = std::make_unique<Child>(OnDisplay(issue, x));
    win = x.FindWindow("KOVA", 30);
    return win != 0 && x.Geometry(win, &wx, &wy, &ww, &wh);
  }
  std::string Err() const { return kova ? kova->Err() : "not started"; }
  XServer x;
  TestIssue issue;
  std::unique_ptr<Child> kova;
  unsigned long win = 0;
  int wx = 0, wy = 0, ww = 0, wh = 0;
};

TEST(DesktopXvfb, TheWindowScalesSharplyAtTwiceAndLetterBoxesAnotherShape) {
  Reader r(2560, 1440);
  XServer& x = r.x;
  x.Xdo({"xdotool", "mousemove", "0", "0"});  // the pointer away from the menu
  ASSERT_TRUE(r.Start()) << r.Err();
  const unsigned long win = r.win;
  const int wx = r.wx, wy = r.wy, ww = r.ww, wh = r.wh;
  Child& kova = *r.kova;
  TestIssue& issue = r.issue;
  // Twice the frame on 2560 x 1440, centred.
  EXPECT_EQ(ww, 1280);
  EXPECT_EQ(wh, 960);
  EXPECT_EQ(wx, 640);
  EXPECT_EQ(wy, 240);
  ASSERT_TRUE(Shows(x, win, 20, 20, kTitle));
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  x.Xdo({"xdotool", "key", "space"});  // from the title into the menu
  ASSERT_TRUE(Shows(x, win, 20, 900, kHelp1)) << kova.Err();
  usleep(500000);

  // The mouse at twice the size: over the second topic's line it lights that line.
  Image plain, hovered;
  ASSERT_TRUE(x.Capture(win, &plain));
  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 640), std::to_string(wy + 2 * 247)});
  // The clock shows the wall clock (a redraw across a minute may change it): left out.
  plain = WithoutClock(plain, 2);
  ASSERT_TRUE(WaitFor(
      [&] {
        return x.Capture(win, &hovered) && CompareImages(hovered = WithoutClock(hovered, 2), plain, 0) != "";
      },
      10));
  int changedInLines = 0, changedElsewhere = 0;
  for (int y = 0; y < 960; ++y)
    for (int px = 0; px < 1280; ++px)
      if (hovered.At(px, y) != plain.At(px, y))
        (y >= 2 * 200 && y < 2 * 280 ? changedInLines : changedElsewhere)++;
  EXPECT_GT(changedInLines, 1000);
  EXPECT_EQ(changedElsewhere, 0);
  x.Xdo({"xdotool", "mousemove", "0", "0"});

  // 1x and 2x of the same frame: every frame pixel becomes a sharp 2 x 2 block.
  Image twice, once;
  ASSERT_TRUE(x.Capture(win, &twice));
  x.Xdo({"xdotool", "windowsize", "--sync", std::to_string(win), "640", "480"});
  ASSERT_TRUE(WaitFor([&] { return x.Capture(win, &once) && once.width == 640 && once.height == 480; }, 10));
  ASSERT_TRUE(WaitFor(
      [&] {
        return x.Capture(win, &once) &&
               CompareImages(WithoutClock(twice, 2), WithoutClock(Enlarged(once, 2), 2), 0) == "";
      },
      10))
      << CompareImages(WithoutClock(twice, 2), WithoutClock(Enlarged(once, 2), 2), 0);

  // 16:10: the picture 1333 x 1000 in the middle, black bars left and right.
  x.Xdo({"xdotool", "windowsize", "--sync", std::to_string(win), "1600", "1000"});
  Image wide;
  ASSERT_TRUE(WaitFor(
      [&] { return x.Capture(win, &wide) && wide.width == 1600 && NearColour(wide.At(140, 900), kHelp1, 4); },
      10));
  for (int y : {0, 500, 999}) {
    EXPECT_EQ(wide.At(0, y), 0u);
    EXPECT_EQ(wide.At(132, y), 0u);
    EXPECT_EQ(wide.At(1467, y), 0u);
    EXPECT_EQ(wide.At(1599, y), 0u);
  }
  EXPECT_TRUE(NearColour(wide.At(134, 2), kFull, 4)) << std::hex << wide.At(134, 2);
  EXPECT_TRUE(NearColour(wide.At(758, 979), kHelp1, 4)) << std::hex << wide.At(758, 979);
  // A click on a bar does nothing; a click on the first topic's line opens it.
  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 60), std::to_string(wy + 480), "click", "1"});
  usleep(500000);
  EXPECT_TRUE(NearColour(Pixel(x, win, 140, 900), kHelp1, 4)) << "still the menu";
  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 800), std::to_string(wy + 232 * 1000 / 480), "click",
         "1"});
  EXPECT_TRUE(Shows(x, win, 140, 5, kTopBar)) << "the topic opened";

  ASSERT_TRUE(x.SendCloseRequest(win));
  EXPECT_EQ(kova.Wait(30), 0) << kova.Err();
  // The window's last place as a window, for the next start.
  const std::string stored = Settings(issue);
  EXPECT_NE(stored.find("window width=1600\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("window height=1000\n"), std::string::npos) << stored;
}

TEST(DesktopXvfb, F11AndAltEnterSwitchFullScreenAtRunTime) {
  Reader r(1280, 1024);
  ASSERT_TRUE(r.Start()) << r.Err();
  XServer& x = r.x;
  const unsigned long win = r.win;
  int wx = r.wx, wy = r.wy, ww = r.ww, wh = r.wh;
  Child& kova = *r.kova;
  TestIssue& issue = r.issue;
  EXPECT_EQ(ww, 640) << "once the frame on 1280 x 1024";
  ASSERT_TRUE(Shows(x, win, 20, 20, kTitle));
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  // On the title: F11 covers the screen, the picture 1280 x 960 with bars above and below.
  x.Xdo({"xdotool", "key", "F11"});
  // The size and the place may reach the server one after the other.
  auto at = [&](int x0, int y0, int w0, int h0) {
    return WaitFor(
        [&] { return x.Geometry(win, &wx, &wy, &ww, &wh) && wx == x0 && wy == y0 && ww == w0 && wh == h0; },
        10);
  };
  EXPECT_TRUE(at(0, 0, 1280, 1024)) << wx << "," << wy << " " << ww << "x" << wh;
  ASSERT_TRUE(Shows(x, win, 640, 40, kTitle, 10));
  EXPECT_EQ(Pixel(x, win, 640, 20), 0u) << "the bar above";
  EXPECT_NE(Settings(issue).find("windowed=0\n"), std::string::npos) << Settings(issue);
  // Into the menu, still full screen; Alt+Enter gives the window back where it was.
  x.Xdo({"xdotool", "key", "space"});
  ASSERT_TRUE(Shows(x, win, 20, 32 + 900, kHelp1));
  x.Xdo({"xdotool", "key", "alt+Return"});
  EXPECT_TRUE(at(320, 272, 640, 480)) << wx << "," << wy << " " << ww << "x" << wh;
  EXPECT_TRUE(Shows(x, win, 10, 450, kHelp1, 10));
  EXPECT_NE(Settings(issue).find("windowed=1\n"), std::string::npos) << Settings(issue);
  ASSERT_TRUE(x.SendCloseRequest(win));
  EXPECT_EQ(kova.Wait(30), 0) << kova.Err();
}

TEST(DesktopXvfb, F12SavesTheFrameTheHeadlessSnapShows) {
  // The headless run's menu, as `snap` writes it.
  TestIssue issue;
  issue.config = kLongHolds;
  issue.Build();
  RunOptions headless = issue.Run("2000 key Space\n4000 snap " + issue.Path("snap.png") + "\n4100 close\n");
  RunResult r = RunProgram(headless);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image snap;
  ASSERT_TRUE(ReadPng(issue.Path("snap.png"), &snap));

  XServer x(1024, 768, 24);
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  x.Xdo({"xdotool", "mousemove", "0", "0"});
  mkdir(issue.Path("config").c_str(), 0755);
  issue.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n");
  Child kova(OnDisplay(issue, x));
  unsigned long win = x.FindWindow("KOVA", 30);
  ASSERT_NE(win, 0u) << kova.Err();
  ASSERT_TRUE(Shows(x, win, 20, 20, kTitle));
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  x.Xdo({"xdotool", "key", "space"});
  ASSERT_TRUE(Shows(x, win, 10, 450, kHelp1));
  usleep(500000);
  x.Xdo({"xdotool", "key", "F12"});
  std::string name;
  ASSERT_TRUE(WaitFor(
      [&] {
        DIR* d = opendir(issue.Path("Shots").c_str());
        if (!d) return false;
        while (dirent* e = readdir(d))
          if (std::string(e->d_name).rfind("kova-", 0) == 0) name = e->d_name;
        closedir(d);
        return !name.empty();
      },
      10));
  Image shot;
  ASSERT_TRUE(WaitFor([&] { return ReadPng(issue.Path("Shots/" + name), &shot); }, 5));
  EXPECT_EQ(CompareImages(WithoutClock(shot, 1), WithoutClock(snap, 1), 0), "");
  // The notice shows on the screen, not in the file.
  Image screen;
  ASSERT_TRUE(WaitFor([&] { return x.Capture(win, &screen) && CompareImages(screen, shot, 0) != ""; }, 5));
  ASSERT_TRUE(x.SendCloseRequest(win));
  EXPECT_EQ(kova.Wait(30), 0) << kova.Err();
}

// The reader brought to one screen; then a signal ends it as closing its window would.
struct SignalCase {
  const char* screen;
  int sig;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.screen << ", signal " << c.sig; }

class SignalXvfb : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalXvfb, EndsTheProgramAsClosingItsWindow) {
  const SignalCase& c = GetParam();
  XServer x(1024, 768, 24);
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  TestIssue issue;
  issue.config = kLongHolds;
  const std::string screen = c.screen;
  if (screen == "splash") issue.config.replace(issue.config.find("pause 1"), 7, "pause 60");
  if (screen == "dialog") issue.settings = "";
  issue.Build();
  const std::string before = Settings(issue);
  Child kova(OnDisplay(issue, x));
  ASSERT_TRUE(kova.Started());
  if (screen == "dialog") {
    ASSERT_NE(x.FindWindow("KOVA Config", 30), 0u) << kova.Err();
  } else if (screen == "splash") {
    ASSERT_TRUE(WaitFor(
        [&] {
          return x.Xdo({"xdotool", "search", "--onlyvisible", "--class", "^kovasplashscreen$"}) != "";
        },
        30))
        << kova.Err();
  } else {
    unsigned long win = x.FindWindow("KOVA", 30);
    ASSERT_NE(win, 0u) << kova.Err();
    ASSERT_TRUE(Shows(x, win, 20, 20, kTitle));
    x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
    auto key = [&](const char* k) { x.Xdo({"xdotool", "key", k}); };
    if (screen != "title") {
      key("space");
      ASSERT_TRUE(Shows(x, win, 10, 450, kHelp1));
      usleep(300000);
    }
    if (screen == "viewer") {
      key("Return");
      ASSERT_TRUE(Shows(x, win, 5, 5, kTopBar));
    } else if (screen == "help") {
      key("F1");
      ASSERT_TRUE(WaitFor([&] { return !NearColour(Pixel(x, win, 10, 450), kHelp1, 4); }, 20));
    } else if (screen == "outro") {
      key("Escape");
      ASSERT_TRUE(Shows(x, win, 20, 20, kOutro));
    }
  }
  usleep(300000);
  const int64_t sent = NowMs();
  kill(kova.Pid(), c.sig);
  EXPECT_EQ(kova.Wait(10), 0) << kova.Err();
  const int64_t took = NowMs() - sent;
  std::printf("%s: ended %lld ms after the signal\n", c.screen, static_cast<long long>(took));
  EXPECT_LT(took, kSignalEndBoundMs) << c.screen;
  EXPECT_EQ(Messages(kova.Err()), "");
  // The store is whole: the dialog's cancel leaves it as it was, every other screen adds the
  // window's place to the five values.
  const std::string after = Settings(issue);
  if (screen == "dialog" || screen == "splash") {
    EXPECT_EQ(after, before);
  } else {
    for (const char* line : {"Show setup=0\n", "bpp=32\n", "windowed=1\n", "sound=0\n", "soundfx=0\n",
                             "window width=640\n", "window height=480\n"})
      EXPECT_NE(after.find(line), std::string::npos) << line << " in\n" << after;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, SignalXvfb,
                         ::testing::Values(SignalCase{"dialog", SIGTERM}, SignalCase{"splash", SIGTERM},
                                           SignalCase{"title", SIGINT}, SignalCase{"menu", SIGHUP},
                                           SignalCase{"viewer", SIGTERM}, SignalCase{"help", SIGINT},
                                           SignalCase{"outro", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.screen);
                         });

TEST(DesktopXvfb, ASignalEndsTheThreeDimensionalOutro) {
  // The demo issue has the 3D outro; its holds shortened by a loose kova.cfg.
  const std::string archive = BuildPath("demo/issue/kova.dat");
  if (ReadAll(archive).empty()) GTEST_SKIP() << "the demo issue is not built";
  XServer x(1024, 768, 24);
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  TestIssue issue;
  issue.omit = {"kova.dat", "kova.cfg"};
  issue.Build();
  issue.Write("kova.dat", ReadAll(archive));
  std::string cfg = ReadAll(SourcePath("demo/content/kova.cfg"));
  for (const char* key : {"!splash pause ", "!titlepic pause ", "!outro pause "}) {
    size_t at = cfg.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    cfg.replace(at, cfg.find('\n', at) - at, std::string(key) + "1");
  }
  issue.Write("kova.cfg", cfg);
  // The menu's help bar as the headless run shows it: the key goes in once the menu is up and
  // the title's cross-fade into it is over (a key while the title still runs only ends the title).
  RunResult menu = RunProgram(issue.Run("8000 snap " + issue.Path("menu.png") + "\n8100 close\n"));
  ASSERT_EQ(menu.exitCode, 0) << menu.err;
  Image snap;
  ASSERT_TRUE(ReadPng(issue.Path("menu.png"), &snap));
  Child kova(OnDisplay(issue, x));
  unsigned long win = x.FindWindow("KOVA", 60);
  ASSERT_NE(win, 0u) << kova.Err();
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  auto helpBar = [&](Image* shown) {
    if (!x.Capture(win, shown) || shown->width != 640) return false;
    for (int y = 404; y < 480; y += 8)
      for (int px = 4; px < 560; px += 16)
        if (shown->At(px, y) != snap.At(px, y)) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        Image first, later;
        return helpBar(&first) && (usleep(500000), helpBar(&later)) && CompareImages(first, later, 0) == "";
      },
      60))
      << kova.Err();
  x.Xdo({"xdotool", "key", "Escape"});  // the menu ends: outro picture, then the 3D outro
  // The 3D outro: black bands above and below a picture that moves.
  Image a, b;
  ASSERT_TRUE(WaitFor(
      [&] {
        return x.Capture(win, &a) && a.width == 640 && a.At(320, 20) == 0 && a.At(320, 460) == 0 &&
               (usleep(300000), x.Capture(win, &b)) && CompareImages(a, b, 0) != "";
      },
      60))
      << kova.Err();
  const int64_t sent = NowMs();
  kill(kova.Pid(), SIGTERM);
  EXPECT_EQ(kova.Wait(10), 0) << kova.Err();
  const int64_t took = NowMs() - sent;
  std::printf("3D outro: ended %lld ms after the signal\n", static_cast<long long>(took));
  EXPECT_LT(took, kSignalEndBoundMs);
}

TEST(DesktopXvfb, ALostDisplayEndsTheProgramWithOneLine) {
  Reader r(1024, 768);
  ASSERT_TRUE(r.Start()) << r.Err();
  XServer* x = &r.x;
  const unsigned long win = r.win;
  Child& kova = *r.kova;
  // In the title's hold the reader waits on the connection.
  ASSERT_TRUE(Shows(*x, win, 20, 20, kTitle));
  x->Kill();
  const int64_t lost = NowMs();
  int status = kova.Wait(10);
  const int64_t took = NowMs() - lost;
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "still running";
  EXPECT_LT(took, 2000);
  EXPECT_EQ(Messages(kova.Err()), "kova: lost the connection to the display\n");
}

}  // namespace
}  // namespace kova::e2e
