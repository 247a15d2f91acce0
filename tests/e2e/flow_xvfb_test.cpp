// The magazine under a virtual X server on the SDL backend: the setup dialog driven with
// xdotool, the splash window, the main window, a topic opened and left by keys, exit 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

// The pixel at (x, y) of a window as the X server shows it, or 0xDEADBEEF.
uint32_t ScreenPixel(const XServer& x, unsigned long window, int px, int py) {
  Image image;
  if (!x.Capture(window, &image) || px >= image.width || py >= image.height) return 0xDEADBEEF;
  return image.At(px, py);
}

bool Near(uint32_t a, uint32_t b) { return NearColour(a, b, 4); }

TEST(FlowXvfb, DialogSplashMainWindowTopicAndExit) {
  XServer x(1024, 768, 24);
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  TestIssue issue;
  issue.settings = "";  // first start: the dialog
  issue.config =
      "!splash file splash.jpg\n!splash pause 2\n!titlepic file title.jpg\n!titlepic pause 1\n"
      "!titlepic fade 0.2\n!outro pic outro.jpg\n!outro pause 1\n!outro fade 0.2\n"
      "topic news The News\nnews one.aua First\n";
  issue.Build();
  RunOptions o = issue.Run("");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  Child kova(o);
  ASSERT_TRUE(kova.Started());

  // The setup dialog: "In a window" by a click, "Enable Sound" unticked by Tab and Space, Enter.
  unsigned long dialog = x.FindWindow("KOVA Config", 30);
  ASSERT_NE(dialog, 0u) << kova.Err();
  int dx = 0, dy = 0, dw = 0, dh = 0;
  ASSERT_TRUE(x.Geometry(dialog, &dx, &dy, &dw, &dh));
  EXPECT_EQ(dw, 340);
  EXPECT_EQ(dh, 128);
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(dialog)});
  x.Xdo({"xdotool", "mousemove", std::to_string(dx + 30), std::to_string(dy + 50), "click", "1"});
  // The focus is on "In a window"; with the depths greyed, Tab goes on to "Enable Sound",
  // Shift+Tab back and Tab again (a Shift that was lost would leave the focus on "Enable SFX").
  x.Xdo({"xdotool", "key", "Tab", "shift+Tab", "Tab", "space", "Return"});

  // The splash: 200 x 100, centred on the 1024 x 768 desktop.
  std::string tree;
  bool splash = WaitFor(
      [&] {
        tree = x.Xdo({"xwininfo", "-root", "-tree"});
        return tree.find("200x100+412+334") != std::string::npos;
      },
      20);
  EXPECT_TRUE(splash) << tree << kova.Err();

  unsigned long main = x.FindWindow("KOVA", 30);
  ASSERT_NE(main, 0u) << kova.Err();
  int mx = 0, my = 0, mw = 0, mh = 0;
  ASSERT_TRUE(x.Geometry(main, &mx, &my, &mw, &mh));
  EXPECT_EQ(mw, 640);
  EXPECT_EQ(mh, 480);
  EXPECT_EQ(x.Xdo({"xwininfo", "-root", "-tree"}).find("200x100+412+334"), std::string::npos)
      << "splash closed";

  auto inMenu = [&] { return Near(ScreenPixel(x, main, 10, 450), kHelp1); };
  ASSERT_TRUE(WaitFor(inMenu, 20)) << std::hex << ScreenPixel(x, main, 10, 450);
  // The last frames of the title's cross-fade already look like the menu: a key then would
  // end the cross-fade instead of opening the topic. The cross-fade lasts 0.2 s.
  usleep(1000000);
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(main)});
  x.Xdo({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(x, main, 5, 5), kTopBar); }, 20)) << "the topic opened";
  x.Xdo({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitFor(inMenu, 20)) << "back in the menu";
  usleep(500000);
  x.Xdo({"xdotool", "key", "Escape"});
  EXPECT_EQ(kova.Wait(30), 0) << kova.Err();
  EXPECT_EQ(Messages(kova.Err()), "");

  const std::string stored = ReadAll(issue.SettingsPath());
  for (const char* line : {"Show setup=1\n", "windowed=1\n", "sound=0\n", "soundfx=1\n"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << " in\n" << stored;
}

}  // namespace
}  // namespace kova::e2e
