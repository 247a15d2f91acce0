// The clock: digits cut from the strip, the local time as four digits and a colon, the fit rule.
#include <gtest/gtest.h>

#include <cstring>

#include "screens_support.h"

namespace kova {
namespace {

// Digit d of the synthetic fonts is a solid block of blue (d + 1) * 16.
uint32_t DigitColour(int d) { return static_cast<uint32_t>((d + 1) * 16); }

void SyntheticFont(int dw, int dh) {
  FreeClockFont();
  ClockFont.digitWidth = dw;
  ClockFont.digitHeight = dh;
  for (int d = 0; d < 10; ++d) ClockFont.digits[d] = SolidPicture(dw, dh, DigitColour(d));
}

class ClockTest : public ScreenTest {
 protected:
  void Environment() override { setenv("KOVA_LOCALTIME", time_, 1); }
  // Restarts the headless backend at another local time.
  void SetTime(const char* time) {
    time_ = time;
    platform::Shutdown();
    setenv("KOVA_LOCALTIME", time, 1);
    ASSERT_TRUE(platform::Init());
  }
  const char* time_ = "09:05";
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(kFramePixels, 0);
  uint32_t At(int x, int y) const { return frame_[static_cast<size_t>(y) * kFrameWidth + x]; }
};

TEST_F(ClockTest, LoadsTheStripAsTenDigits) {
  // A 24-bit BMP of 100 x 16: column x has blue x.
  const int w = 100, h = 16;
  std::string bmp = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    bmp.push_back(static_cast<char>(v));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  u32(54 + w * h * 3);
  u32(0);
  u32(54);
  u32(40);
  u32(w);
  u32(h);
  u16(1);
  u16(24);
  for (int i = 0; i < 6; ++i) u32(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bmp.push_back(static_cast<char>(x));
      bmp.push_back(0);
      bmp.push_back(0);
    }
  folder_.Write("_clkfont.bmp", bmp);
  ASSERT_TRUE(LoadClockFont());
  EXPECT_EQ(ClockFont.digitWidth, 10);
  EXPECT_EQ(ClockFont.digitHeight, 16);
  EXPECT_EQ(ClockFont.digits[7].pixels[0] & 0xFF, 70u);
  EXPECT_EQ(ClockFont.digits[7].pixels[15 * 10 + 9] & 0xFF, 79u);
  FreeClockFont();
  EXPECT_EQ(ClockFont.digits[7].pixels, nullptr);

  folder_.Write("_clkfont.bmp", "BM not a bitmap");
  EXPECT_FALSE(LoadClockFont());
  std::remove("_clkfont.bmp");
  EXPECT_FALSE(LoadClockFont());
}

TEST_F(ClockTest, AtNineOFiveDrawsZeroNineZeroFiveAndTheColon) {
  SyntheticFont(10, 16);
  DrawClock(Frame(frame_.data(), kFrameWidth, kFrameHeight), 100, 50, nullptr);
  const int columns[4] = {100, 111, 123, 134};
  const int digits[4] = {0, 9, 0, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(columns[i], 50), DigitColour(digits[i])) << i;
    EXPECT_EQ(At(columns[i] + 9, 65), DigitColour(digits[i])) << i;
  }
  EXPECT_EQ(At(110, 50), 0u);  // the gaps stay
  EXPECT_EQ(At(122, 50), 0u);
  EXPECT_EQ(At(121, 54), 0xFFFFFFu);  // colon at x + 2 dw + 1, rows y + dh/4 and y + dh - dh/4
  EXPECT_EQ(At(121, 62), 0xFFFFFFu);
  EXPECT_EQ(At(121, 55), 0u);
}

TEST_F(ClockTest, DrawsOnlyWhereItFits) {
  struct Case {
    int dw, x, y;
    bool drawn;
  } cases[] = {
      {10, 611, 427, false},                      // 611 + 45 is not below 640
      {5, 611, 427, true},                        // 611 + 25 is
      {10, 594, 427, true},                       // 594 + 45 = 639
      {10, 595, 427, false}, {10, 0, 462, true},  // 462 + 17 = 479
      {10, 0, 463, false},   {10, -1, 0, false},
  };
  for (const Case& c : cases) {
    SyntheticFont(c.dw, 16);
    std::fill(frame_.begin(), frame_.end(), 0u);
    DrawClock(Frame(frame_.data(), kFrameWidth, kFrameHeight), c.x, c.y, nullptr);
    bool any = std::any_of(frame_.begin(), frame_.end(), [](uint32_t p) { return p != 0; });
    EXPECT_EQ(any, c.drawn) << c.dw << " at " << c.x << "," << c.y;
  }
}

TEST_F(ClockTest, WithABackgroundTheNextMinuteLeavesNoTraceOfThePrevious) {
  SyntheticFont(10, 16);
  std::vector<uint32_t> background(kFramePixels, 0x202020);
  frame_ = background;
  const size_t corner = 50 * kFrameWidth + 100;
  DrawClock(Frame(frame_.data(), kFrameWidth, kFrameHeight), 100, 50, background.data() + corner);
  EXPECT_EQ(At(134, 50), 0x202020u + DigitColour(5));
  SetTime("09:06");
  DrawClock(Frame(frame_.data(), kFrameWidth, kFrameHeight), 100, 50, background.data() + corner);
  EXPECT_EQ(At(134, 50), 0x202020u + DigitColour(6));
  // Without a background the digits add up, each channel capped.
  DrawClock(Frame(frame_.data(), kFrameWidth, kFrameHeight), 100, 50, nullptr);
  EXPECT_EQ(At(134, 50), 0x2020FFu);
}

}  // namespace
}  // namespace kova
