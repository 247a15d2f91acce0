// The ui layer's drawing: the article backdrop from the interface pictures, the notice
// envelope and its blend over a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "platform/platform.h"
#include "reset_globals.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"

namespace kova {
namespace {

using Pixels = std::vector<uint32_t>;

// ---------------------------------------------------------------- backdrop

class Backdrop : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetThroughUi();
    InterfacePictures.full = Solid(640, 480, 0x00505050);
    InterfacePictures.help2 = Solid(640, 80, 0x00A0A0A0);
    InterfacePictures.topbar = Solid(640, 20, 0x00C0C0C0);
  }
  void TearDown() override { test::ResetThroughUi(); }
  // Gives a w x h picture of one colour, its pixels taken from AllocatePicturePixels as the
  // interface pictures' are here.
  static Picture Solid(int w, int h, uint32_t v) {
    Picture p{AllocatePicturePixels(w, h), w, h};
    std::fill(p.pixels, p.pixels + w * h, v);
    return p;
  }
};

TEST_F(Backdrop, PicturesInOrderAndTheTextAreaDarkened) {
  // The fill has a non-zero top byte, so a pixel that the drawing misses cannot equal an expected
  // colour.
  Pixels f(kFramePixels, 0xDEADBEEF);
  Config.backDarkColor = 0x1E1E1E;
  DrawArticleBackdrop(Frame(f.data(), kFrameWidth, kFrameHeight), true);
  EXPECT_EQ(f[0], 0x00C0C0C0u) << "top bar over the background";
  EXPECT_EQ(f[19 * 640 + 639], 0x00C0C0C0u);
  // The dark colour is subtracted from the background: 0x50 - 0x1E = 0x32 in each channel. The
  // darkened rows run from 20, below the top bar, to 399.
  EXPECT_EQ(f[20 * 640], 0x00323232u) << "text area darkened by 30";
  EXPECT_EQ(f[399 * 640 + 639], 0x00323232u);
  EXPECT_EQ(f[400 * 640], 0x00A0A0A0u) << "help bar";
  EXPECT_EQ(f[479 * 640 + 639], 0x00A0A0A0u);

  Config.backDarkColor = 0x102030;
  DrawArticleBackdrop(Frame(f.data(), kFrameWidth, kFrameHeight), false);
  // Three different amounts show that channels are not mixed up: 0x50 less 0x10, 0x20 and 0x30
  // gives 0x40, 0x30 and 0x20.
  EXPECT_EQ(f[200 * 640], 0x00403020u) << "per channel";
  // The frame still held the help bar of the first drawing, so this also shows that the background
  // is painted over it again.
  EXPECT_EQ(f[400 * 640], 0x00505050u) << "no help bar: the background";

  Config.backDarkColor = 0;
  DrawArticleBackdrop(Frame(f.data(), kFrameWidth, kFrameHeight), false);
  EXPECT_EQ(f[200 * 640], 0x00505050u) << "colour 0 keeps the full brightness";
}

// ---------------------------------------------------------------- notices

TEST(Notice, EnvelopeOverTheTicks) {
  struct Case {
    int strength, t, level;
  };
  // The level climbs until tick 50, holds to 100 and falls to 0 at 150. The two slopes round
  // differently: tick 25 gives 126 but its mirror 125 gives 127, and 49 gives 248 but 101 gives
  // 249. Ticks before the start or past the end give 0.
  const Case cases[] = {
      {100, 0, 0},     {100, 25, 126},  {100, 49, 248}, {100, 50, 254}, {100, 75, 254}, {100, 100, 254},
      {100, 101, 249}, {100, 125, 127}, {100, 149, 5},  {100, 150, 0},  {100, 151, 0},  {100, 10000, 0},
      {100, -5, 0},    {50, 75, 127},   {50, 25, 63},   {0, 75, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoticeLevel(c.strength, c.t), c.level) << c.strength << "% at " << c.t;
  for (int t = 50; t <= 100; ++t) {
    EXPECT_EQ(NoticeLevel(100, t), 254) << t;
    EXPECT_EQ(NoticeLevel(50, t), 127) << t;
  }
}

class NoticeBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Init();
    ASSERT_TRUE(menu_.Allocate());
    ASSERT_TRUE(StartNoticeLayer(menu_.frame()));
    // A black layer makes the first blend depend on the frame's share alone.
    std::fill(Layer(), Layer() + kFramePixels, 0);
    Notice = NoticeState{};
  }
  void TearDown() override {
    Notice = NoticeState{};
    EndNoticeLayer();
  }
  static uint32_t* Layer() { return NoticeFrame().pixels; }
  FramePage menu_;
  // A tick is 20 units of the platform clock, so Ticks(25) moves it on by 500. Calls add up within
  // a test.
  static void Ticks(int n) { platform::AdvanceClock(static_cast<uint32_t>(n) * 20); }
};

TEST_F(NoticeBlend, BlendsWhileRunningAndEndsAfter150Ticks) {
  Pixels f(kFramePixels, 0x00FFFFFF);
  BlendNotice(Frame(f.data(), kFrameWidth, kFrameHeight));
  EXPECT_EQ(f[0], 0x00FFFFFFu) << "no notice: nothing";
  EXPECT_EQ(NoticeActive(), 0);

  Notice.kind = NoticeKind::Message;
  Notice.strength = 100;
  // Levels go by the ticks since this moment, so it has to be set before the clock is moved.
  Notice.startTime = GetTicks();
  Ticks(25);
  BlendNotice(Frame(f.data(), kFrameWidth, kFrameHeight));
  // level 126 of black over white: 255 x 129 >> 8
  EXPECT_EQ(f[0], 0x00808080u);
  EXPECT_EQ(f[kFramePixels - 1], 0x00808080u);
  EXPECT_EQ(NoticeActive(), 1);

  Ticks(50);  // tick 75: full level 254 leaves 255 x 1 >> 8 = 0 of the frame
  std::fill(f.begin(), f.end(), 0x00FFFFFF);
  std::fill(Layer(), Layer() + kFramePixels, 0x00FFFFFF);
  BlendNotice(Frame(f.data(), kFrameWidth, kFrameHeight));
  // White over white still loses one step, as 255 x 255 >> 8 = 254.
  EXPECT_EQ(f[12345], 0x00FEFEFEu);

  Ticks(76);  // tick 151: over; one more "active" answer, then none
  std::fill(f.begin(), f.end(), 0x00123456);
  BlendNotice(Frame(f.data(), kFrameWidth, kFrameHeight));
  // With level 0 the frame is still scaled by 255 / 256, so 0x123456 becomes 0x113355.
  EXPECT_EQ(f[0], (0x12u * 255 >> 8) << 16 | (0x34u * 255 >> 8) << 8 | (0x56u * 255 >> 8))
      << "level 0 still runs the cross-fade";
  // The order matters: asking changes the state, so the first call after the end answers 1 and the
  // next 0. Another call in between would use up that last 1.
  EXPECT_EQ(NoticeActive(), 1);
  EXPECT_EQ(Notice.startTime, 0);
  EXPECT_EQ(NoticeActive(), 0);
  std::fill(f.begin(), f.end(), 0x00123456);
  BlendNotice(Frame(f.data(), kFrameWidth, kFrameHeight));
  // Once the notice is over the frame stays exactly as it was, without the small darkening of a
  // level 0 blend.
  EXPECT_EQ(f[0], 0x00123456u);
}

}  // namespace
}  // namespace kova
