// Shared set-up of the screen tests: a working folder of their own, the headless platform at one
// tick a pump, an open display, the pages, the build tree's fonts and solid interface pictures.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "e2e/harness.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "reset_globals.h"
#include "screens/clock.h"
#include "screens/menu.h"
#include "screens/test_pages.h"
#include "text/glyph.h"
#include "text/text.h"
#include "ui/interface_pictures.h"

namespace kova {

constexpr uint32_t kFullColour = 0x404040, kHelp1Colour = 0x008000;

inline Picture SolidPicture(int w, int h, uint32_t colour) {
  Picture p;
  p.pixels = AllocatePicturePixels(w, h);
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.pixels[i] = colour;
  return p;
}

class ScreenTest : public ::testing::Test {
 protected:
  // Environment of the headless backend for this test (before it starts).
  virtual void Environment() {}

  void SetUp() override {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    previous_ = previous;
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    test::ResetThroughScreens();
    platform::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
    setenv("KOVA_HEADLESS_STEP_MS", step_, 1);
    setenv("KOVA_LOCALTIME", "12:34", 1);
    Environment();
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    WindowsFolderPath = KOVA_BINARY_DIR;
    InitGlyphRenderer();
    ASSERT_TRUE(test::MakeTestPages());
    InterfacePictures.full = SolidPicture(640, 480, kFullColour);
    InterfacePictures.help1 = SolidPicture(640, 80, kHelp1Colour);
  }
  void TearDown() override {
    test::ResetThroughScreens();
    platform::ResetPlatform();
    unsetenv("KOVA_HEADLESS_STEP_MS");
    unsetenv("KOVA_LOCALTIME");
    if (!previous_.empty()) (void)chdir(previous_.c_str());
  }

  // Adds "section key value" lines to the table as LoadConfig would.
  static void ConfigLines(const std::string& text) {
    std::string path = "kova.cfg";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_EQ(LoadConfig(), 1);
  }
  void WritePicture(const std::string& name, int w, int h, uint32_t colour) {
    e2e::Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w) * h, colour);
    ASSERT_TRUE(e2e::WritePng(folder_.Path(name), image));
  }
  static std::string Reports() {
    std::string all;
    for (const std::string& t : ReportTexts()) all += t;
    return all;
  }

  e2e::TempFolder folder_;
  std::string previous_;
  const char* step_ = "20";  // virtual milliseconds a pump
};

}  // namespace kova
