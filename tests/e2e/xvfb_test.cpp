// The SDL backend under a virtual X server: a real window, typed keys, clicks, resize, close.
#include <gtest/gtest.h>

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
  XServer x(2560, 1600, 24);  // room for the window stretched to 1280 x 960
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  RunOptions o;
  o.program = BuildPath("tests/e2e/display_probe");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.args = {"--seconds", "120"};
  Child probe(o);
  ASSERT_TRUE(probe.Started());
  std::string open = Expect(probe, "open ");
  ASSERT_EQ(open, "open 32 640x480") << probe.Err();

  unsigned long win = x.FindWindow("KOVA", 30);
  ASSERT_NE(win, 0u);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(win, &wx, &wy, &ww, &wh));
  EXPECT_EQ(ww, 640);
  EXPECT_EQ(wh, 480);

  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  x.Xdo({"xdotool", "key", "a"});
  EXPECT_EQ(Expect(probe, "key "), "key 65") << probe.Err();
  x.Xdo({"xdotool", "key", "Return"});
  EXPECT_EQ(Expect(probe, "key "), "key 13");

  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 100), std::to_string(wy + 200), "click", "1"});
  EXPECT_EQ(Expect(probe, "click "), "click 100 200");

  // Stretched to 1280 x 960 the bottom right client pixel is the frame's last.
  x.Xdo({"xdotool", "windowsize", "--sync", std::to_string(win), "1280", "960"});
  ASSERT_TRUE(x.Geometry(win, &wx, &wy, &ww, &wh));
  ASSERT_EQ(ww, 1280);
  x.Xdo({"xdotool", "mousemove", std::to_string(wx + 1279), std::to_string(wy + 959), "click", "1"});
  EXPECT_EQ(Expect(probe, "click "), "click 639 479");

  ASSERT_TRUE(x.SendCloseRequest(win));
  EXPECT_EQ(Expect(probe, "quit"), "quit");
  EXPECT_EQ(probe.Wait(30), 0) << probe.Err();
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
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("KOVA error: EXCEPTION: 'Datafile (kova.dat) not found!\nPlease reinstall KOVA.'\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kova::e2e
