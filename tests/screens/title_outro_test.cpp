// The title and outro pictures: their phases in ticks, one key per phase, quitting, bad sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "app/loop.h"
#include "audio/audio_library.h"
#include "screens/music.h"
#include "screens/outro.h"
#include "screens/test_pages.h"
#include "screens/title.h"
#include "screens_support.h"

namespace kova {
namespace {

// What the screen showed at each pump: the tick since the start and the pixel at (10, 10).
struct Sample {
  int32_t tick;
  uint32_t pixel;
};
std::vector<Sample> Samples;
int32_t StartTick = 0;
int SeenPresents = -1;
uint32_t SeenPixel = 0;
void Record() {
  // The frame is read back only when a new one has been presented.
  if (platform::PresentCount() != SeenPresents) {
    SeenPresents = platform::PresentCount();
    SeenPixel = platform::PresentedFrame()[10 * kFrameWidth + 10] & 0xFFFFFF;
  }
  Samples.push_back(Sample{GetTicks() - StartTick, SeenPixel});
}

class PictureScreenTest : public ScreenTest {
 protected:
  PictureScreenTest() { step_ = "40"; }  // two ticks a pump
  // Runs a screen under a script; the tick at which it returned.
  template <typename F>
  int32_t Run(const std::string& script, F screen) {
    Samples.clear();
    SeenPresents = -1;
    EXPECT_TRUE(platform::LoadScript(script)) << platform::LastError();
    SetPumpWatch(Record);
    StartTick = GetTicks();
    screen();
    SetPumpWatch(nullptr);
    return GetTicks() - StartTick;
  }
  // The first and the last tick at which the pixel was `colour`; -1 when never.
  static std::pair<int32_t, int32_t> Span(uint32_t colour) {
    int32_t first = -1, last = -1;
    for (const Sample& s : Samples)
      if (s.pixel == colour) {
        if (first < 0) first = s.tick;
        last = s.tick;
      }
    return {first, last};
  }
};

constexpr uint32_t kTitleBlue = 0x0000FF, kOutroYellow = 0xFFFF00;

TEST_F(PictureScreenTest, TitlePhasesInTicks) {
  WritePicture("title.jpg", 640, 480, kTitleBlue);
  std::strcpy(Config.titleFile, "title.jpg");
  struct Case {
    int pause;
    float fade;
    const char* script;
    int32_t fullFrom, fullUntil, end;  // each within 5 ticks (a pump is 2)
  } cases[] = {
      {5, 2.0f, "", 100, 250, 350},                 // 2 s in, 3 s held, 2 s across
      {1, 1.25f, "", 64, 64, 130},                  // a fade longer than the pause: no hold
      {1, 0.5f, "", 25, 50, 75},                    // fade 0.5: 25 ticks
      {2, 1.0f, "200 key Return\n", 10, 100, 150},  // a key shows the picture at once
      {2, 1.0f, "200 key Return\n1000 key Space\n1500 click 5 5\n", 10, 50, 75},  // one a phase
  };
  for (const Case& c : cases) {
    Config.titlePause = c.pause;
    Config.titleFade = c.fade;
    int32_t end = Run(c.script, [] { RunScreen(TitleScreen(test::Pages())); });
    auto span = Span(kTitleBlue);
    EXPECT_NEAR(span.first, c.fullFrom, 5) << c.script << c.pause << c.fade;
    EXPECT_NEAR(span.second, c.fullUntil, 5) << c.script << c.pause << c.fade;
    EXPECT_NEAR(end, c.end, 5) << c.script << c.pause << c.fade;
    ASSERT_FALSE(Samples.empty());
    if (!std::strchr(c.script, 'c')) {  // ran to its end: the menu image (its backdrop here)
      EXPECT_NEAR(static_cast<int>(Samples.back().pixel & 0xFF), 0x40, 2);
    }
    EXPECT_EQ(InputState.lastKey, 0);
    EXPECT_EQ(InputState.clickX, -1);
  }
  EXPECT_EQ(ReportCount(), 0) << Reports();
  // The menu was drawn into the menu page for the cross-fade.
  EXPECT_EQ(test::Pages().menu.pixels[10 * kFrameWidth + 10] & 0xFFFFFF, kFullColour);
}

TEST_F(PictureScreenTest, TitleSkippedOrRefused) {
  WritePicture("small.jpg", 640, 400, kTitleBlue);
  WritePicture("title.jpg", 640, 480, kTitleBlue);
  struct Case {
    const char* file;
    int pause;
    const char* report;
  } cases[] = {
      {"", 5, ""},
      {"title.jpg", 0, ""},
      {"missing.jpg", 5, ""},
      {"small.jpg", 5, "EXCEPTION: 'Illegal width/height in titlepic!'\n"},
  };
  for (const Case& c : cases) {
    ResetReports();
    std::strcpy(Config.titleFile, c.file);
    Config.titlePause = c.pause;
    int before = platform::PresentCount();
    int32_t end = Run("", [] { RunScreen(TitleScreen(test::Pages())); });
    EXPECT_EQ(end, 0) << c.file;
    EXPECT_EQ(platform::PresentCount(), before) << c.file;
    EXPECT_EQ(Reports(), c.report) << c.file;
  }
}

TEST_F(PictureScreenTest, TitleQuitsWithinOneFrame) {
  WritePicture("title.jpg", 640, 480, kTitleBlue);
  std::strcpy(Config.titleFile, "title.jpg");
  int32_t end = Run("400 close\n", [] { RunScreen(TitleScreen(test::Pages())); });
  EXPECT_NEAR(end, 20, 3);
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_EQ(Run("", [] { RunScreen(TitleScreen(test::Pages())); }), 2);  // already quitting: one pump
}

class OutroTest : public PictureScreenTest {
 protected:
  void SetUp() override {
    PictureScreenTest::SetUp();
    WritePicture("outro.jpg", 640, 480, kOutroYellow);
    std::strcpy(Config.outroPic, "outro.jpg");
    std::fill(test::Pages().article.pixels, test::Pages().article.pixels + kFramePixels, kFullColour);
    ASSERT_EQ(StartOfflineAudio(), 1);
  }
  static int MusicVolume() {
    int music = -1;
    GetGlobalVolumes(&music, nullptr, nullptr);
    return music;
  }
};

TEST_F(OutroTest, WithoutA3DOutroItFadesToBlackWithTheMusic) {
  int32_t end = Run("", [] { RunScreen(OutroPictureScreen(test::Pages(), false)); });
  auto span = Span(kOutroYellow);
  EXPECT_NEAR(span.first, 100, 5);
  EXPECT_NEAR(span.second, 250, 5);
  EXPECT_NEAR(end, 350, 5);
  EXPECT_LE(Samples.back().pixel & 0xFF00, 0x0A00u);  // black at the end, but for the last step
  EXPECT_LE(MusicVolume(), 1);
  EXPECT_EQ(test::Pages().article.pixels[0] & 0xFFFFFF, kFullColour);
  // The cross-fade starts from the menu image.
  EXPECT_NEAR(static_cast<int>(Samples.front().pixel & 0xFF), 0x40, 2);
}

TEST_F(OutroTest, WithA3DOutroThePictureStaysAndGoesToArticlePage) {
  Config.outroPause = 2;
  Config.outroFade = 1.0f;
  int32_t end = Run("", [] { RunScreen(OutroPictureScreen(test::Pages(), true)); });
  EXPECT_NEAR(end, 100, 5);
  EXPECT_EQ(MusicVolume(), 100);
  EXPECT_EQ(test::Pages().article.pixels[12345] & 0xFFFFFF, kOutroYellow);
}

TEST_F(OutroTest, AKeyEndsOnePhaseAndDuringTheFadeOutTheScreen) {
  Config.outroPause = 2;
  Config.outroFade = 1.0f;
  // A key in the cross-fade shows the picture at once; hold and fade-out still follow.
  int32_t end = Run("200 key Return\n", [] { RunScreen(OutroPictureScreen(test::Pages(), false)); });
  EXPECT_NEAR(Span(kOutroYellow).first, 10, 5);
  EXPECT_NEAR(end, 150, 5);
  // A key half-way through the fade-out leaves the frame and the music where they were.
  end = Run("2500 key Return\n", [] { RunScreen(OutroPictureScreen(test::Pages(), false)); });
  EXPECT_NEAR(end, 125, 5);
  int level = static_cast<int>((Samples.back().pixel >> 8) & 0xFF);
  EXPECT_GT(level, 100);
  EXPECT_LT(level, 160);
  EXPECT_NEAR(MusicVolume(), level * 100 / 255, 5);
}

TEST_F(OutroTest, SkippedOrRefused) {
  WritePicture("small.jpg", 320, 480, kOutroYellow);
  struct Case {
    const char* file;
    int pause;
    const char* report;
  } cases[] = {
      {"", 5, ""},
      {"outro.jpg", 0, ""},
      {"missing.jpg", 5, ""},
      {"small.jpg", 5, "EXCEPTION: 'Illegal width/height in outropic!'\n"},
  };
  for (const Case& c : cases) {
    ResetReports();
    std::strcpy(Config.outroPic, c.file);
    Config.outroPause = c.pause;
    int before = platform::PresentCount();
    EXPECT_EQ(Run("", [] { RunScreen(OutroPictureScreen(test::Pages(), false)); }), 0) << c.file;
    EXPECT_EQ(platform::PresentCount(), before) << c.file;
    EXPECT_EQ(Reports(), c.report) << c.file;
  }
}

}  // namespace
}  // namespace kova
