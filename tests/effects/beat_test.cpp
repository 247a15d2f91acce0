// The hidden beat effect: the still background, its phases by beat count, and the flashes.
#include <gtest/gtest.h>

#include <vector>

#include "aua/aua_test_support.h"
#include "base/frame.h"
#include "base/report.h"
#include "effects/beat.h"
#include "effects/effects.h"
#include "platform/platform.h"

namespace kova {
namespace {

class BeatTest : public AuaTest {
 protected:
  void SetUp() override {
    AuaTest::SetUp();
    // d0 (the sprite field) is black, so that it adds nothing; the ring sprites and tiles are white.
    WriteBmp("d0.bmp", 4, 4, [](int, int) { return 0u; });
    for (const char* name : {"d1.bmp", "d2.bmp", "d3.bmp", "d4.bmp"})
      WriteBmp(name, 6, 6, [](int, int) { return 0xFFFFFFu; });
    LoadBeatPictures(kFrameWidth, kFrameHeight);
    ASSERT_EQ(BeatPictures.ready, 1);
  }
  // Starts the effect on `background` and moves the beat clock to `beats`.
  void StartAt(const std::vector<uint32_t>& background, double beats) {
    RestartBeatEffect();
    ResetBeatClock();
    std::vector<uint32_t> first = background;
    DrawBeatEffect(first.data());
    platform::AdvanceClock(static_cast<uint32_t>(beats * 447.7612 + 0.5));
  }
  static int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int y1, int y2) {
    int n = 0;
    for (int i = y1 * kFrameWidth; i < y2 * kFrameWidth; ++i) n += a[i] != b[i];
    return n;
  }
};

TEST_F(BeatTest, TheFirstPassCapturesTheBackgroundAndLaterPassesKeepIt) {
  std::vector<uint32_t> page(kFramePixels, 0x203040);
  StartAt(page, 3);
  std::vector<uint32_t> other(kFramePixels, 0x000000);
  DrawBeatEffect(other.data());
  EXPECT_EQ(Changed(other, page, 0, kFrameHeight), 0)
      << "before beat 12 only the (black) sprite field is drawn";
}

TEST_F(BeatTest, PhasesFollowTheBeatCount) {
  const std::vector<uint32_t> black(kFramePixels, 0);
  struct Case {
    double beats;
    bool tiles, rings;
  } cases[] = {{11.5, false, false}, {20.5, true, false}, {43.5, true, false}, {50.5, true, true}};
  for (const Case& c : cases) {
    StartAt(black, c.beats);
    std::vector<uint32_t> frame(kFramePixels, 0);
    DrawBeatEffect(frame.data());
    // From beat 16 the tiles stand in rows 400 and below; rings may pass anywhere above them.
    EXPECT_EQ(Changed(frame, black, 400, kFrameHeight) > 0, c.tiles) << "beat " << c.beats;
    EXPECT_EQ(Changed(frame, black, 0, 380) > 0, c.rings) << "beat " << c.beats;
  }
}

TEST_F(BeatTest, FlashesOncePerBeatFromBeat76) {
  const std::vector<uint32_t> black(kFramePixels, 0);
  auto flashed = [&](double beats) {
    StartAt(black, beats);
    std::vector<uint32_t> frame(kFramePixels, 0);
    DrawBeatEffect(frame.data());
    int n = 0;
    for (uint32_t p : frame) n += (p & 0xFFFFFF) == 0x7F7F7Fu;
    return n;
  };
  // At beat 80.25 sin(2 pi B) is 1: the frame is brightened by 0.5 x 255 = 127, no more.
  EXPECT_GT(flashed(80.25), kFramePixels / 2);
  EXPECT_EQ(flashed(80.75), 0);
  EXPECT_EQ(flashed(72.25), 0) << "no flashes before beat 76";
  // Every eighth group of four beats flashes four times a beat, above a lower threshold.
  EXPECT_GT(flashed(104.0625), kFramePixels / 2);
  EXPECT_EQ(flashed(104.25), 0);
}

TEST_F(BeatTest, WithoutItsPicturesNothingIsDrawn) {
  FreeBeatPictures();
  std::vector<uint32_t> frame(kFramePixels, 0x123456);
  RestartBeatEffect();
  EXPECT_EQ(BeatRestartPending, 0);
  platform::AdvanceClock(60000);
  DrawBeatEffect(frame.data());
  EXPECT_EQ(Changed(frame, std::vector<uint32_t>(kFramePixels, 0x123456), 0, kFrameHeight), 0);
}

}  // namespace
}  // namespace kova
