// Pixel conversion: the documented values, the fast paths against the reference, classification.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/display.h"

namespace kova {
namespace {

// Checks pixel conversion from three sides: fixed pixels with known results, random pixels run
// through both the fast converter and ConvertPixelsReference, and ConvertPixels, which takes its
// depth from the last SetConverterMode. The last table checks how bit counts and channel masks are
// classified. The direct conversion tests prefill their output with a marker byte, so a write past
// the expected end shows. Word reads a 16-bit result low byte first.
uint16_t Word(const std::vector<uint8_t>& b, int i) {
  return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

TEST(ConvertPixels, DocumentedValues) {
  struct Case {
    uint32_t pixel;
    uint16_t at15, at16;
    uint8_t at24[3];
  } cases[] = {
      {0x00FFFFFF, 0x7FFF, 0xFFDF, {0xFF, 0xFF, 0xFF}},  // white; bit 5 clear at 16
      {0x00123456, 0x08CA /* r2 g6 b10 at 5-5-5 */, 0x118A, {0x56, 0x34, 0x12}},
      {0xFF000000, 0x0000, 0x0000, {0, 0, 0}},  // the top byte never shows
      {0x00080400, 0x0400, 0x0800, {0x00, 0x04, 0x08}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
    // Four copies: the 24-bit path works on groups of four.
    uint32_t src[4] = {c.pixel, c.pixel, c.pixel, c.pixel};
    std::vector<uint8_t> out(16, 0xAA);
    ConvertPixelsTo(15, out.data(), src, 1);
    EXPECT_EQ(Word(out, 0), c.at15);
    EXPECT_EQ(out[2], 0xAA) << "wrote past one pixel";
    ConvertPixelsTo(16, out.data(), src, 1);
    EXPECT_EQ(Word(out, 0), c.at16);
    // At 16 the five green bits sit at bits 6 to 10: 0x34 >> 3 = 6 and 6 << 6 = 0x180, which
    // leaves bit 5 clear.
    EXPECT_EQ(Word(out, 0) & 0x20, 0);
    // Puts the marker back, so the twelve bytes compared below must come from the 24-bit call.
    std::fill(out.begin(), out.end(), 0xAA);
    ConvertPixelsTo(24, out.data(), src, 4);
    for (int p = 0; p < 4; ++p)
      for (int b = 0; b < 3; ++b) EXPECT_EQ(out[3 * p + b], c.at24[b]);
    EXPECT_EQ(out[12], 0xAA) << "24-bit wrote more than three words";
    ConvertPixelsTo(32, out.data(), src, 1);
    uint32_t w;
    std::memcpy(&w, out.data(), 4);
    EXPECT_EQ(w, c.pixel);  // copied unchanged
  }
}

TEST(ConvertPixels, FastPathsMatchReferenceForEveryLengthAndOffset) {
  // The fixed seed repeats the same pixels on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  // Must hold at least 1027 pixels: the longest count, 1024, read from offset 3.
  std::vector<uint32_t> src(1100);
  for (auto& p : src) p = rng();
  for (int depth : {15, 16, 24, 32}) {
    for (int count : {1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 100, 640, 1024}) {
      if (depth == 24 && count % 4) continue;
      // The offset counts bytes in the output but pixels in the source, so 1 and 3 misalign only
      // the output.
      for (int offset : {0, 1, 3}) {
        std::vector<uint8_t> fast(count * 4 + 16, 0x5A), ref(count * 4 + 16, 0x5A);
        ConvertPixelsTo(depth, fast.data() + offset, src.data() + offset, count);
        ConvertPixelsReference(depth, ref.data() + offset, src.data() + offset, count);
        // Compares the spare bytes too, so a stray write on either side of the run fails.
        ASSERT_EQ(fast, ref) << "depth " << depth << " count " << count << " offset " << offset;
      }
    }
  }
}

TEST(ConvertPixels, FollowsTheConverterMode) {
  uint32_t src[4] = {0x00FFFFFF, 0, 0, 0};
  uint16_t out[4] = {};
  SetConverterMode(640, 480, 16);
  ConvertPixels(out, src, 1);
  EXPECT_EQ(out[0], 0xFFDF);
  SetConverterMode(640, 480, 15);
  ConvertPixels(out, src, 1);
  EXPECT_EQ(out[0], 0x7FFF);
  // The mode outlives the test, so it is not left at 15.
  SetConverterMode(640, 480, 32);
}

TEST(ClassifyPixelFormat, Table) {
  struct Case {
    int bits;
    uint32_t r, g, b;
    int depth;
  } cases[] = {
      {16, 0x7C00, 0x03E0, 0x001F, 15},
      {15, 0x7C00, 0x03E0, 0x001F, 15},
      {16, 0xF800, 0x07E0, 0x001F, 16},
      {15, 0xF800, 0x07E0, 0x001F, 16},
      {16, 0x001F, 0x03E0, 0x7C00, 16},  // 5-5-5 in the other order is not 15
      {24, 0xFF0000, 0xFF00, 0xFF, 24},
      {32, 0xFF0000, 0xFF00, 0xFF, 32},
      {32, 0xFF, 0xFF00, 0xFF0000, 32},
      {8, 0, 0, 0, 0},
      {0, 0, 0, 0, 0},
      {64, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyPixelFormat(c.bits, c.r, c.g, c.b), c.depth) << c.bits << " " << c.r;
}

}  // namespace
}  // namespace kova
