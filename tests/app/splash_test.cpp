// The splash window: its picture, its outline mask, the skip flag, the missing-picture message.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "app/splash.h"
#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "e2e/harness.h"
#include "platform/platform.h"
#include "reset_globals.h"

namespace kova {
namespace {

// Each test runs inside its own temporary folder because Config.splashFile is a relative name.
// TearDown changes back to the previous folder before the member folder_ is destroyed, so the
// process does not stay in a folder that is going away.
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    previous_ = previous;
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    test::ResetAll();
    setenv("KOVA_PLATFORM", "headless", 1);
    ASSERT_TRUE(platform::Init());
    e2e::Image image;
    image.width = 200;
    image.height = 200;
    image.pixels.assign(40000, 0xFF0000);
    image.pixels[0] = 0x00FF00;  // the top left pixel tells the row order
    // The bytes are a PNG under a .jpg name, so loading must go by the content and not by the
    // ending.
    ASSERT_TRUE(e2e::WritePng(folder_.Path("splash.jpg"), image));
  }
  void TearDown() override {
    test::ResetAll();
    if (!previous_.empty()) (void)chdir(previous_.c_str());
  }
  e2e::TempFolder folder_;
  std::string previous_;
};

// A pump, and the splash's events to its window procedure, as its screen takes them.
void PumpSplash() {
  PumpMessages();
  for (const platform::Event& e : TakeWindowEvents()) SplashWindowProc(e);
}

TEST_F(SplashTest, ShowsThePictureShapedByTheOutlineAndAKeyOrButtonSetsTheSkipFlag) {
  std::strcpy(Config.splashFile, "splash.jpg");
  std::strcpy(Config.splashShape, "0,0,100,0,100,100,-1,0");
  ASSERT_TRUE(ShowSplash());
  platform::WindowRecord splash = platform::SplashRecord();
  ASSERT_TRUE(splash.exists);
  EXPECT_EQ(splash.width, 200);
  EXPECT_EQ(splash.height, 200);
  ASSERT_EQ(splash.pixels.size(), 40000u);
  EXPECT_EQ(splash.pixels[0] & 0xFFFFFF, 0x00FF00u);
  // Only checks that the window gets the mask FillShapeMask makes from the configured outline;
  // whether that mask is right is a matter for the ShapeRegion tests.
  EXPECT_EQ(splash.mask, FillShapeMask(BuildShapeRegion(Config.splashShape), 200, 200));

  for (platform::EventType type : {platform::EventType::KeyDown, platform::EventType::ButtonDown}) {
    // The flag stays set once raised, so each round clears it. The mouse move comes first to show
    // that an event of the splash window alone is not enough.
    SplashSkip = 0;
    platform::Event e;
    e.type = platform::EventType::MouseMove;
    e.window = platform::kSplashWindow;
    platform::InjectEvent(e);
    PumpSplash();
    EXPECT_EQ(SplashSkip, 0);
    e.type = type;
    e.buttons = platform::kButtonRight;
    platform::InjectEvent(e);
    PumpSplash();
    EXPECT_EQ(SplashSkip, 1);
  }
  CloseSplash();
  EXPECT_FALSE(platform::SplashWindowExists());
}

// An outline without a -1 marker yields no polygon. The splash is then shown without a mask
// instead of being cut away entirely.
TEST_F(SplashTest, WithoutMarkersTheSplashStaysRectangular) {
  std::strcpy(Config.splashFile, "splash.jpg");
  std::strcpy(Config.splashShape, "0,0,10,0,10,10");
  ASSERT_TRUE(ShowSplash());
  EXPECT_TRUE(platform::SplashRecord().mask.empty());
}

TEST_F(SplashTest, ARectangularSplashHasAThinBorderAndAnOutlineTakesItAway) {
  std::strcpy(Config.splashFile, "splash.jpg");
  ASSERT_TRUE(ShowSplash());
  platform::WindowRecord framed = platform::SplashRecord();
  ASSERT_EQ(framed.pixels.size(), 40000u);
  // A one-pixel black frame; inside it the picture from its top left corner.
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(framed.pixels[i] & 0xFFFFFF, 0u) << "top " << i;
    EXPECT_EQ(framed.pixels[199 * 200 + i] & 0xFFFFFF, 0u) << "bottom " << i;
    EXPECT_EQ(framed.pixels[i * 200] & 0xFFFFFF, 0u) << "left " << i;
    EXPECT_EQ(framed.pixels[i * 200 + 199] & 0xFFFFFF, 0u) << "right " << i;
  }
  // Index 201 is row 1, column 1 of the 200 wide window. The green corner pixel of the picture
  // appears there, shifted by the frame, and red follows at 202.
  EXPECT_EQ(framed.pixels[201] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(framed.pixels[202] & 0xFFFFFF, 0xFF0000u);
  // This outline has no marker and so gives no mask, but the text is not empty, and that is enough
  // to drop the frame: the green pixel is back at index 0. The second ShowSplash replaces the
  // first without a CloseSplash between.
  std::strcpy(Config.splashShape, "0,0,10,0,10,10");
  ASSERT_TRUE(ShowSplash());
  EXPECT_EQ(platform::SplashRecord().pixels[0] & 0xFFFFFF, 0x00FF00u);
}

TEST_F(SplashTest, NoPictureConfiguredOrFoundIsFatal) {
  // No name, a name without a file, and a file that exists but is no picture all end in the same
  // single message.
  for (const char* file : {"", "missing.jpg", "kova.cfg"}) {
    // Clears the previous round's report, as the count below must be 1 for each file.
    ResetReports();
    folder_.Write("kova.cfg", "not a picture");
    std::strcpy(Config.splashFile, file);
    EXPECT_FALSE(ShowSplash()) << file;
    EXPECT_FALSE(platform::SplashWindowExists());
    ASSERT_EQ(ReportCount(), 1) << file;
    EXPECT_EQ(ReportTexts()[0], "EXCEPTION: 'No splash pic defined in kova.cfg or file not found!'\n");
  }
}

}  // namespace
}  // namespace kova
