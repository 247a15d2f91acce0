// The SDL backend under a virtual X server: a real window, typed keys, clicks, resize, close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

// Reads lines until one starts with `prefix`; the line, or "" after the timeout.
std::string Expect(Child& child, const std::string& prefix, int seconds = 30) {
  std::string line;
  while (child.ReadLine(&line, seconds))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

TEST(ProbeXvfb, WindowKeysClicksResizeAndClose) {
  XServer x(2560, 1600, 24);  // the window opens at three times the frame
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  RunOptions o;
  o.program = BuildPath("tests/e2e/display_probe");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.args = {"--seconds", "120"};
  Child probe(o);
  ASSERT_TRUE(probe.Started());
  std::string open = Expect(probe, "open ");
  ASSERT_EQ(open, "open 32 1920x1440") << probe.Err();

  unsigned long win = x.FindWindow("KOVA", 30);
  ASSERT_NE(win, 0u);
  EXPECT_EQ(std::strtoul(x.Xdo({"xdotool", "search", "--class", "^DDExEngine$"}).c_str(), nullptr, 10), win)
      << "the main window's class";
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(win, &wx, &wy, &ww, &wh));
  EXPECT_EQ(ww, 1920);
  EXPECT_EQ(wh, 1440);
  EXPECT_EQ(wx, 1280 - 960) << "centred";

  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  x.Xdo({"xdotool", "key", "a"});
  EXPECT_EQ(Expect(probe, "key "), "key 65") << probe.Err();
  x.Xdo({"xdotool", "key", "Return"});
  EXPECT_EQ(Expect(probe, "key "), "key 13");
  // Punctuation has the codes Windows gives it; a key without one is still a key.
  x.Xdo({"xdotool", "key", "minus"});
  EXPECT_EQ(Expect(probe, "key "), "key 189");
  x.Xdo({"xdotool", "key", "period"});
  EXPECT_EQ(Expect(probe, "key "), "key 190");
  x.Xdo({"xdotool", "key", "XF86AudioPlay"});
  EXPECT_EQ(Expect(probe, "key "), "key 255");

  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 300), std::to_string(wy + 600), "click", "1"});
  EXPECT_EQ(Expect(probe, "click "), "click 100 200");

  // Resized to 1280 x 960 the bottom right client pixel is the frame's last.
  x.Xdo({"xdotool", "windowsize", "--sync", std::to_string(win), "1280", "960"});
  ASSERT_TRUE(x.Geometry(win, &wx, &wy, &ww, &wh));
  ASSERT_EQ(ww, 1280);
  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 1279), std::to_string(wy + 959), "click", "1"});
  EXPECT_EQ(Expect(probe, "click "), "click 639 479");

  ASSERT_TRUE(x.SendCloseRequest(win));
  EXPECT_EQ(Expect(probe, "quit"), "quit");
  EXPECT_EQ(probe.Wait(30), 0) << probe.Err();
}

TEST(ProbeXvfb, IdleLoopDoesNotBurnACore) {
  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  RunOptions o;
  o.program = BuildPath("tests/e2e/display_probe");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.args = {"--seconds", "2"};
  RunResult r = RunProgram(o);
  ASSERT_EQ(r.exitCode, 2) << r.err;  // ran its two seconds
  size_t at = r.out.find("cpu ");
  ASSERT_NE(at, std::string::npos) << r.out;
  long cpu = 0, wall = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "cpu %ld wall %ld", &cpu, &wall), 2);
  EXPECT_GE(wall, 2000);
  // A loop that only pumps waits for input between pumps; spinning would use all of it.
  EXPECT_LT(cpu, wall / 3) << r.out;
}

}  // namespace
}  // namespace kova::e2e

namespace kova::e2e {
namespace {

TEST(KovaXvfb, StartsOnTheSdlBackendAndStopsWithTheArchiveMessage) {
  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  TempFolder issue;
  RunOptions o;
  o.program = KovaPath();
  o.workDir = issue.Path();
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  RunResult r = RunProgram(o);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("KOVA error: EXCEPTION: 'Datafile (kova.dat) not found!\nPlease reinstall KOVA.'\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kova::e2e

namespace kova::e2e {
namespace {

TEST(ProbeXvfb, ShapedSplashTakesClicksOnlyInsideItsShape) {
  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  RunOptions o;
  o.program = BuildPath("tests/e2e/display_probe");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.args = {"--splash", "--seconds", "60"};
  Child probe(o);
  ASSERT_EQ(Expect(probe, "splash"), "splash up") << probe.Err();
  std::string ids = x.Xdo({"xdotool", "search", "--sync", "--onlyvisible", "--class", "^kovasplashscreen$"});
  unsigned long win = std::strtoul(ids.c_str(), nullptr, 10);
  ASSERT_NE(win, 0u);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(x.Geometry(win, &sx, &sy, &sw, &sh));
  EXPECT_EQ(sw, 200);
  EXPECT_EQ(sh, 200);
  EXPECT_EQ(sx, 1024 / 2 - 100) << "centred on the desktop";
  // Below the diagonal the window is not there: the click falls through to the desktop.
  x.Xdo({"xdotool", "mousemove", std::to_string(sx + 20), std::to_string(sy + 150), "click", "1"});
  std::string line;
  EXPECT_FALSE(probe.ReadLine(&line, 2)) << line;
  x.Xdo({"xdotool", "mousemove", std::to_string(sx + 150), std::to_string(sy + 20), "click", "1"});
  EXPECT_EQ(Expect(probe, "splash"), "splash skipped");
  EXPECT_EQ(Expect(probe, "open "), "open 32 640x480");
}

}  // namespace
}  // namespace kova::e2e

namespace kova::e2e {
namespace {

TEST(ProbeXvfb, FullScreenCoversTheDesktopAndLetterBoxesThePicture) {
  XServer x(1280, 720, 24);  // wider than 4:3: bars left and right
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  RunOptions o;
  o.program = BuildPath("tests/e2e/display_probe");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.args = {"--fullscreen", "--depth", "16", "--seconds", "60"};
  Child probe(o);
  ASSERT_EQ(Expect(probe, "open "), "open 16 1280x720") << probe.Err();
  unsigned long win = x.FindWindow("KOVA", 30);
  ASSERT_NE(win, 0u);
  int wx = -1, wy = -1, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(win, &wx, &wy, &ww, &wh));
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 0);
  EXPECT_EQ(ww, 1280);
  EXPECT_EQ(wh, 720);
  // The picture is 960 x 720 from x = 160; positions map into it, a click on a bar does
  // nothing (the next line is the next click on the picture).
  struct Case {
    int sx, sy;
    const char* want;
  } cases[] = {{640, 360, "click 320 240"},
               {50, 700, nullptr},
               {1119, 719, "click 639 479"},
               {1200, 10, nullptr},
               {160, 0, "click 0 0"}};
  for (const Case& c : cases) {
    x.Xdo({"xdotool", "mousemove", std::to_string(c.sx), std::to_string(c.sy), "click", "1"});
    if (c.want) EXPECT_EQ(Expect(probe, "click "), c.want);
  }
  x.SendCloseRequest(win);
  EXPECT_EQ(Expect(probe, "quit"), "quit");
}

}  // namespace
}  // namespace kova::e2e

namespace kova::e2e {
namespace {

// The probe's test page at (x, y), as display_probe.cpp draws it.
uint32_t ProbePixel(int x, int y) {
  return (static_cast<uint32_t>(x * 255 / 639) << 16) | (static_cast<uint32_t>(y * 255 / 479) << 8) |
         ((x / 80 + y / 60) % 2 ? 0x80u : 0x20u);
}

TEST(ProbeXvfb, EveryDepthReachesTheScreenInItsColours) {
  // Each depth's back buffer format, read back from the X server: a channel in the wrong
  // place or a wrong field width shows up as a large difference.
  for (const char* depth : {"15", "16", "24", "32"}) {
    SCOPED_TRACE(std::string("depth ") + depth);
    XServer x(640, 480, 24);
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    RunOptions o;
    o.program = BuildPath("tests/e2e/display_probe");
    o.headless = false;
    o.env["DISPLAY"] = x.Display();
    o.args = {"--fullscreen", "--depth", depth, "--seconds", "60"};
    Child probe(o);
    ASSERT_EQ(Expect(probe, "open "), std::string("open ") + depth + " 640x480") << probe.Err();
    TempFolder dir;
    std::string shot = dir.Path("screen.png");
    Image screen;
    // The first present may still be on its way; a few tries with a pause between.
    std::string diff = "no screenshot";
    for (int attempt = 0; attempt < 20 && !diff.empty(); ++attempt) {
      usleep(200000);
      x.Xdo({"import", "-window", "root", shot});
      if (!ReadPng(shot, &screen) || screen.width != 640 || screen.height != 480) continue;
      Image want = screen;
      for (int y = 0; y < 480; ++y)
        for (int px = 0; px < 640; ++px) want.pixels[y * 640 + px] = ProbePixel(px, y);
      // 5-bit fields lose their low three bits.
      diff = CompareImages(screen, want, 9);
    }
    EXPECT_EQ(diff, "");
    unsigned long win = x.FindWindow("KOVA", 10);
    x.SendCloseRequest(win);
    EXPECT_EQ(Expect(probe, "quit"), "quit");
  }
}

}  // namespace
}  // namespace kova::e2e
