// Pixel operations: the given cases, and both paths against a plain reference over sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/pixelops_paths.h"

namespace kova {
namespace {

using Pixels = std::vector<uint32_t>;

// ---------------------------------------------------------------- plain reference

uint8_t Chan(uint32_t p, int i) { return static_cast<uint8_t>(p >> (8 * i)); }
// The inverse of Chan: c[0] is the lowest byte, so {1, 2, 3, 4} gives 0x04030201. Values must lie
// in 0..255, because a larger one would spill into the next channel; the callers clamp first.
uint32_t Pack(const int c[4]) {
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
         static_cast<uint32_t>(c[3]) << 24;
}

// States the expected result channel by channel, the fourth byte treated like the others. HalfMix,
// Darken, Brighten and Subtractive work on whole pairs of pixels and leave an odd last one alone,
// while Cross covers the full count.
struct Reference {
  static void HalfMix(uint32_t* d, const uint32_t* s, int n) {
    // With n = 5 the pairs 0-1 and 2-3 are done and pixel 4 stays; with n = 1 nothing happens.
    for (int i = 0; i + 1 < n; i += 2)
      for (int k = i; k < i + 2; ++k) {
        int c[4];
        // Both sides are halved before adding, so the low bits are lost: 255 with 255 gives 127 +
        // 127 = 254. No clamp is needed.
        for (int j = 0; j < 4; ++j) c[j] = (Chan(d[k], j) >> 1) + (Chan(s[k], j) >> 1);
        d[k] = Pack(c);
      }
  }
  static void Darken(uint32_t* p, int n, int amount) {
    if (amount <= 0) return;
    // Amounts past 255 act like 255, which already clears every channel of the paired pixels; zero
    // and negative amounts have returned above.
    amount = std::min(amount, 255);
    for (int i = 0; i + 1 < n; i += 2)
      for (int k = i; k < i + 2; ++k) {
        int c[4];
        // Chan's byte is promoted to int, so 1 - 63 is -62 and is clamped to 0 instead of wrapping
        // around.
        for (int j = 0; j < 4; ++j) c[j] = std::max(Chan(p[k], j) - amount, 0);
        p[k] = Pack(c);
      }
  }
  static void Brighten(uint32_t* p, int n, int amount) {
    if (amount <= 0) return;
    amount = std::min(amount, 255);
    for (int i = 0; i + 1 < n; i += 2)
      for (int k = i; k < i + 2; ++k) {
        int c[4];
        for (int j = 0; j < 4; ++j) c[j] = std::min(Chan(p[k], j) + amount, 255);
        p[k] = Pack(c);
      }
  }
  static void Subtractive(uint32_t* d, const uint32_t* s, int f, int n) {
    // Unlike the amounts of Darken and Brighten, a negative level does not return early: -300 is
    // taken as 0, which gives the source.
    f = std::clamp(f, 0, 255);
    for (int i = 0; i + 1 < n; i += 2)
      for (int k = i; k < i + 2; ++k) {
        int c[4];
        // The source loses f and the destination loses 255 - f, each stopping at 0. At f = 128,
        // white over black gives 127 + 0 = 127, and white over white gives 127 + 128 = 255.
        for (int j = 0; j < 4; ++j)
          c[j] = std::min(255, std::max(Chan(s[k], j) - f, 0) + std::max(Chan(d[k], j) - (255 - f), 0));
        d[k] = Pack(c);
      }
  }
  static void Cross(uint32_t* d, const uint32_t* a, const uint32_t* b, int f, int n) {
    f = std::clamp(f, 0, 255);
    for (int k = 0; k < n; ++k) {
      int c[4];
      // The weights add up to 255 but the shift divides by 256, so two channels of 255 give 65025
      // >> 8 = 254. Full white is therefore not reached at any level.
      for (int j = 0; j < 4; ++j) c[j] = std::min(Chan(a[k], j) * (255 - f) + Chan(b[k], j) * f, 65535) >> 8;
      d[k] = Pack(c);
    }
  }
  // The copies, pixel by pixel: a frame pixel is touched iff it lies under the picture.
  template <typename Op>
  static void Copy(uint32_t* frame, int W, int H, int x, int y, const uint32_t* pic, int w, int h, Op op) {
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        // The sum is made in 64 bits because x may be INT32_MAX, where adding px would overflow an
        // int.
        const int64_t fx = int64_t{x} + px, fy = int64_t{y} + py;
        if (fx < 0 || fy < 0 || fx >= W || fy >= H) continue;
        uint32_t& d = frame[fy * W + fx];
        // The operation gets the frame's pixel first and the picture's second. The frame is
        // stepped by W and the picture by w, so clipping does not shift the rows.
        d = op(d, pic[py * w + px]);
      }
  }
};

// Channels are summed as ints and capped one by one, so 0x80 + 0x80 gives 0xFF and nothing carries
// into the neighbouring channel.
uint32_t AddSat(uint32_t d, uint32_t s) {
  int c[4];
  for (int j = 0; j < 4; ++j) c[j] = std::min(Chan(d, j) + Chan(s, j), 255);
  return Pack(c);
}

// ---------------------------------------------------------------- the paths under test

struct Path {
  // The name ends up in the test's name, so it must be unique and made of characters GoogleTest
  // accepts. Mind the order of the ints below: darken and brighten take the count before the
  // amount, subtractive and cross take the level before the count, and a swap would still compile.
  std::string name;
  void (*halfMix)(uint32_t*, const uint32_t*, int);
  void (*darken)(uint32_t*, int, int);
  void (*brighten)(uint32_t*, int, int);
  void (*subtractive)(uint32_t*, const uint32_t*, int, int);
  void (*cross)(uint32_t*, const uint32_t*, const uint32_t*, int, int);
  void (*copy)(uint32_t*, int, int, int, int, const uint32_t*, int, int);
  void (*add)(uint32_t*, int, int, int, int, const uint32_t*, int, int);
  void (*keyed)(uint32_t*, int, int, int, int, const uint32_t*, int, int);
};

// A position in this list is the test parameter. The initialisers must follow the member order of
// Path: copy, add and keyed share one signature, so the compiler would not notice if they were
// exchanged.
std::vector<Path> Paths() {
  std::vector<Path> paths;
  paths.push_back({"public", HalfMix, DarkenPixels, BrightenPixels, SubtractiveFade, CrossFade, CopyPicture,
                   AddPicture, CopyPictureKeyed});
  paths.push_back({"portable", portable::HalfMix, portable::DarkenPixels, portable::BrightenPixels,
                   portable::SubtractiveFade, portable::CrossFade, portable::CopyPicture,
                   portable::AddPicture, portable::CopyPictureKeyed});
#if defined(KOVA_HAVE_SSE2_PIXELOPS)
  paths.push_back({"sse2", sse2::HalfMix, sse2::DarkenPixels, sse2::BrightenPixels, sse2::SubtractiveFade,
                   sse2::CrossFade, sse2::CopyPicture, sse2::AddPicture, sse2::CopyPictureKeyed});
#endif
#if defined(KOVA_HAVE_SSE2_PIXELOPS) && defined(KOVA_HAVE_AVX2_PIXELOPS)
  // Being compiled in is not enough: on a processor without AVX2 these functions would stop on an
  // illegal instruction, so the path is listed after a check at run time.
  if (Avx2Available()) {
    paths.push_back({"avx2", avx2::HalfMix, avx2::DarkenPixels, avx2::BrightenPixels, avx2::SubtractiveFade,
                     avx2::CrossFade, avx2::CopyPicture, avx2::AddPicture, avx2::CopyPictureKeyed});
  }
#endif
  return paths;
}

// Random pixels with plenty of 0x00 and 0xFF bytes, so the saturation edges are hit.
Pixels RandomPixels(std::mt19937& rng, size_t n) {
  Pixels p(n);
  for (auto& v : p) {
    uint32_t x = 0;
    for (int j = 0; j < 4; ++j) {
      const uint32_t r = rng() % 8;
      // One byte in eight is forced to 0 and one in eight to 255; the rest are drawn again over
      // the full range.
      const uint32_t byte = r == 0 ? 0 : r == 1 ? 255 : rng() & 0xFF;
      x |= byte << (8 * j);
    }
    v = x;
  }
  return p;
}

// A guard zone after each run catches writes past the count.
constexpr size_t kGuard = 8;

class PixelOpsPaths : public ::testing::TestWithParam<int> {
 protected:
  // The list is rebuilt on each call, so the path is returned by value. The index stays valid
  // because the build and the processor do not change during a run.
  Path path() const { return Paths()[GetParam()]; }
};

TEST_P(PixelOpsPaths, RunsMatchReferenceOverCountsAndLevels) {
  const Path p = path();
  std::mt19937 rng(1234);
  // SSE2 registers hold 4 pixels and AVX2 registers 8, so the counts sit on and around those
  // multiples to reach the leftover pixels: 79 is 9 x 8 + 7. 0 and 1 must change nothing in the
  // paired operations.
  const int counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 33, 79};
  // Values below 0 and above 255 test the clamping; 127 to 129 surround the point where a byte's
  // top bit changes.
  const int levels[] = {-300, -1, 0, 1, 2, 63, 127, 128, 129, 200, 254, 255, 256, 1000};
  for (int n : counts) {
    for (int level : levels) {
      SCOPED_TRACE("count " + std::to_string(n) + " level " + std::to_string(level));
      // The extra pixels keep data() valid even for a count of 0. The comparisons cover the whole
      // vectors, so a write into the guard zone fails as a mismatch.
      const Pixels a = RandomPixels(rng, n + kGuard), b = RandomPixels(rng, n + kGuard);
      Pixels got = a, want = a;
      p.halfMix(got.data(), b.data(), n);
      Reference::HalfMix(want.data(), b.data(), n);
      EXPECT_EQ(got, want) << "HalfMix";
      got = a, want = a;
      p.darken(got.data(), n, level);
      Reference::Darken(want.data(), n, level);
      EXPECT_EQ(got, want) << "DarkenPixels";
      got = a, want = a;
      p.brighten(got.data(), n, level);
      Reference::Brighten(want.data(), n, level);
      EXPECT_EQ(got, want) << "BrightenPixels";
      got = a, want = a;
      p.subtractive(got.data(), b.data(), level, n);
      Reference::Subtractive(want.data(), b.data(), level, n);
      EXPECT_EQ(got, want) << "SubtractiveFade";
      // CrossFade writes to a third run with contents of its own, so a pixel that should have been
      // written but was not still holds an unrelated value.
      const Pixels c = RandomPixels(rng, n + kGuard);
      got = c, want = c;
      p.cross(got.data(), a.data(), b.data(), level, n);
      Reference::Cross(want.data(), a.data(), b.data(), level, n);
      EXPECT_EQ(got, want) << "CrossFade";
    }
  }
}

TEST_P(PixelOpsPaths, EveryLevelOfTheFadesMatchesReference) {
  const Path p = path();
  std::mt19937 rng(99);
  // A multiple of both 4 and 8, so no pixels are left over here; the counts in the test above take
  // care of those.
  const int n = 64;
  const Pixels a = RandomPixels(rng, n), b = RandomPixels(rng, n);
  for (int level = 0; level <= 255; ++level) {
    Pixels got = a, want = a;
    p.subtractive(got.data(), b.data(), level, n);
    Reference::Subtractive(want.data(), b.data(), level, n);
    ASSERT_EQ(got, want) << "SubtractiveFade level " << level;
    // The old contents of got do not matter, since CrossFade overwrites all n pixels from a and b.
    p.cross(got.data(), a.data(), b.data(), level, n);
    Reference::Cross(want.data(), a.data(), b.data(), level, n);
    ASSERT_EQ(got, want) << "CrossFade level " << level;
    got = a, want = a;
    p.darken(got.data(), n, level);
    Reference::Darken(want.data(), n, level);
    ASSERT_EQ(got, want) << "DarkenPixels amount " << level;
    got = a, want = a;
    p.brighten(got.data(), n, level);
    Reference::Brighten(want.data(), n, level);
    ASSERT_EQ(got, want) << "BrightenPixels amount " << level;
  }
}

TEST_P(PixelOpsPaths, CrossFadeInPlaceOverEitherInput) {
  const Path p = path();
  std::mt19937 rng(7);
  // 13 is 8 + 4 + 1, so full groups and a leftover pixel are both blended in place.
  const int n = 13;
  const Pixels a = RandomPixels(rng, n), b = RandomPixels(rng, n);
  Pixels want(n);
  // The expected run is made in a buffer apart from both inputs. Writing over a or over b must
  // give the same result, which fails if a path reads an input pixel again after storing its
  // result.
  Reference::Cross(want.data(), a.data(), b.data(), 77, n);
  Pixels da = a;
  p.cross(da.data(), da.data(), b.data(), 77, n);
  EXPECT_EQ(da, want);
  Pixels db = b;
  p.cross(db.data(), a.data(), db.data(), 77, n);
  EXPECT_EQ(db, want);
}

TEST_P(PixelOpsPaths, CopiesMatchReferenceOverPlacements) {
  const Path p = path();
  std::mt19937 rng(42);
  struct Size {
    int w, h;
  };
  const Size frames[] = {{16, 9}, {7, 5}, {1, 1}};
  // The 20-wide picture is wider than every frame and the 12-high one is taller, so both opposite
  // edges can be clipped at once.
  const Size pictures[] = {{5, 4}, {1, 1}, {16, 9}, {20, 3}, {3, 12}, {9, 2}};
  for (Size f : frames) {
    for (Size s : pictures) {
      const Pixels pic = RandomPixels(rng, s.w * s.h);
      // Starts one row beyond the last position where the picture is fully above the frame and
      // ends one row below it. For height 4 in a frame of 9 that is -5 to 10; the columns run
      // likewise.
      for (int y = -s.h - 1; y <= f.h + 1; ++y) {
        for (int x = -s.w - 1; x <= f.w + 1; ++x) {
          SCOPED_TRACE("frame " + std::to_string(f.w) + "x" + std::to_string(f.h) + " picture " +
                       std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(x) + "," +
                       std::to_string(y));
          // The frame is new for each placement. Comparing it whole catches writes to the guard
          // zone and also to frame pixels that do not lie under the picture.
          const Pixels frame = RandomPixels(rng, f.w * f.h + kGuard);
          Pixels got = frame, want = frame;
          p.copy(got.data(), f.w, f.h, x, y, pic.data(), s.w, s.h);
          Reference::Copy(want.data(), f.w, f.h, x, y, pic.data(), s.w, s.h,
                          [](uint32_t, uint32_t s) { return s; });
          ASSERT_EQ(got, want) << "CopyPicture";
          got = frame, want = frame;
          p.add(got.data(), f.w, f.h, x, y, pic.data(), s.w, s.h);
          Reference::Copy(want.data(), f.w, f.h, x, y, pic.data(), s.w, s.h, AddSat);
          ASSERT_EQ(got, want) << "AddPicture";
          got = frame, want = frame;
          p.keyed(got.data(), f.w, f.h, x, y, pic.data(), s.w, s.h);
          // The test is on the full 32 bits, so a pixel with nothing but its fourth byte set is
          // still copied.
          Reference::Copy(want.data(), f.w, f.h, x, y, pic.data(), s.w, s.h,
                          [](uint32_t d, uint32_t s) { return s != 0 ? s : d; });
          ASSERT_EQ(got, want) << "CopyPictureKeyed";
        }
      }
    }
  }
}

TEST_P(PixelOpsPaths, CopiesIgnoreEmptyAndFarAwayPlacements) {
  const Path p = path();
  Pixels frame(16 * 8, 0x11111111u);
  // All bits set makes a stray write visible in each operation: the copy stores it, the add
  // saturates to it, and the keyed copy does not skip it.
  const Pixels pic(4 * 4, 0xFFFFFFFFu);
  const Pixels before = frame;
  // First come empty or negative sizes, then pictures that just touch an edge from outside, such
  // as x = -4 with width 4. The last three sit near the limits of int, where x + w or -x would
  // overflow if worked out in 32 bits.
  const int cases[][4] = {// x, y, w, h
                          {0, 0, 0, 4},
                          {0, 0, 4, 0},
                          {0, 0, -3, 4},
                          {-4, 0, 4, 4},
                          {0, -4, 4, 4},
                          {16, 0, 4, 4},
                          {0, 8, 4, 4},
                          {INT32_MIN, 0, 4, 4},
                          {INT32_MAX, INT32_MAX, 4, 4},
                          {INT32_MIN + 2, INT32_MIN + 2, 4, 4}};
  for (const auto& c : cases) {
    p.copy(frame.data(), 16, 8, c[0], c[1], pic.data(), c[2], c[3]);
    p.add(frame.data(), 16, 8, c[0], c[1], pic.data(), c[2], c[3]);
    p.keyed(frame.data(), 16, 8, c[0], c[1], pic.data(), c[2], c[3]);
    EXPECT_EQ(frame, before) << c[0] << "," << c[1] << " " << c[2] << "x" << c[3];
  }
}

// Makes one instance of each test per listed path and names it after the path, so a failure shows
// which implementation is at fault.
INSTANTIATE_TEST_SUITE_P(All, PixelOpsPaths, ::testing::Range(0, static_cast<int>(Paths().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return Paths()[info.param].name; });

// ---------------------------------------------------------------- the given cases

TEST(PixelOps, FadesAtTheirEdges) {
  Pixels white(4, 0x00FFFFFFu), black(4, 0);
  Pixels d = black;
  // 255 - 128 = 127 = 0x7F from the source, while black minus 127 stops at 0. The fourth byte is 0
  // on both sides and stays so.
  SubtractiveFade(d.data(), white.data(), 128, 4);
  EXPECT_EQ(d, Pixels(4, 0x007F7F7Fu)) << "white over black at 128";
  d = black;
  SubtractiveFade(d.data(), white.data(), 0, 4);
  EXPECT_EQ(d, white) << "level 0 gives the source";
  d = black;
  SubtractiveFade(d.data(), white.data(), 255, 4);
  EXPECT_EQ(d, black) << "level 255 leaves the destination";
  // Equal inputs make the level cancel out: 255 x (255 - f) + 255 x f is 65025 for any f, and
  // 65025 >> 8 is 0xFE.
  for (int level : {0, 1, 128, 254, 255}) {
    CrossFade(d.data(), white.data(), white.data(), level, 4);
    EXPECT_EQ(d, Pixels(4, 0x00FEFEFEu)) << "equal white runs at " << level;
  }
  const Pixels full(2, 0xFFFFFFFFu);
  CrossFade(d.data(), full.data(), black.data(), 0, 2);
  EXPECT_EQ(d[0], 0xFEFEFEFEu) << "level 0 gives a x 255/256, fourth byte included";
  CrossFade(d.data(), black.data(), full.data(), 255, 2);
  EXPECT_EQ(d[0], 0xFEFEFEFEu) << "level 255 gives b x 255/256";
}

TEST(PixelOps, DarkenBrightenAndHalfMixSaturate) {
  Pixels p = {0x80FF4001u, 0x00000000u, 0x12345678u};
  DarkenPixels(p.data(), 3, 300);
  EXPECT_EQ(p, (Pixels{0, 0, 0x12345678u})) << "amount 300 clears; the odd last pixel stays";
  p = {0x80FF4001u, 0x7F7F7F7Fu};
  DarkenPixels(p.data(), 2, -5);
  BrightenPixels(p.data(), 2, 0);
  EXPECT_EQ(p, (Pixels{0x80FF4001u, 0x7F7F7F7Fu})) << "amounts <= 0 change nothing";
  BrightenPixels(p.data(), 2, 0x80);
  // By channel, 0x80 + 0x80 and 0xFF + 0x80 are capped at 0xFF, 0x40 gives 0xC0 and 0x01 gives
  // 0x81. In the second pixel 0x7F + 0x80 is exactly 0xFF, without the cap.
  EXPECT_EQ(p, (Pixels{0xFFFFC081u, 0xFFFFFFFFu}));
  p = {0xFF65FF65u, 0x01020304u};
  // Source and destination are the same run here. 0x65 is halved to 0x32 and doubled to 0x64, and
  // 0x01 drops to 0.
  HalfMix(p.data(), p.data(), 2);
  EXPECT_EQ(p, (Pixels{0xFE64FE64u, 0x00020204u})) << "a run with itself clears the lowest bits";
  p = {0xFFFFFFFFu};
  HalfMix(p.data(), p.data(), 1);
  EXPECT_EQ(p[0], 0xFFFFFFFFu) << "a count below 2 changes nothing";
}

TEST(PixelOps, CopiesClipAsPlaced) {
  const int W = 640, H = 480;
  Pixels frame(W * H, 0);
  // A 100 x 100 picture whose pixel tells its own column and row.
  Pixels pic(100 * 100);
  // Adding 1 keeps the top left pixel from being 0, which could not be told from the cleared
  // frame.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) pic[y * 100 + x] = static_cast<uint32_t>(y << 8 | x) + 1;
  // Ten columns and rows fall outside, so picture pixel (10, 10) lands on the frame's corner and
  // 90 x 90 pixels stay visible. Column 90 and row 90 are the first that must remain 0.
  CopyPicture(frame.data(), W, H, -10, -10, pic.data(), 100, 100);
  EXPECT_EQ(frame[0], pic[10 * 100 + 10]);
  EXPECT_EQ(frame[89 * W + 89], pic[99 * 100 + 99]);
  EXPECT_EQ(frame[90], 0u);
  EXPECT_EQ(frame[90 * W], 0u);

  Pixels wide(700 * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 700; ++x) wide[y * 700 + x] = static_cast<uint32_t>(x);
  std::fill(frame.begin(), frame.end(), 0xDEADu);
  // The picture sticks out on both sides: columns 30 to 669 are visible, and 639 + 30 = 669 is the
  // last. It covers rows 2 to 4, so the fill value must survive in rows 1 and 5.
  CopyPicture(frame.data(), W, H, -30, 2, wide.data(), 700, 3);
  for (int y = 2; y < 5; ++y) {
    EXPECT_EQ(frame[y * W], 30u);
    EXPECT_EQ(frame[y * W + 639], 669u);
  }
  EXPECT_EQ(frame[1 * W], 0xDEADu);
  EXPECT_EQ(frame[5 * W], 0xDEADu);

  Pixels f2 = {5, 5, 5};
  const Pixels key = {0, 0x01000000u, 0x00000001u};
  CopyPictureKeyed(f2.data(), 3, 1, 0, 0, key.data(), 3, 1);
  EXPECT_EQ(f2, (Pixels{5, 0x01000000u, 1})) << "only the value 0 is skipped";

  Pixels f3 = {0x01FF8010u, 0x00000000u, 0xFFFFFFFFu};
  const Pixels add = {0x01108010u, 0x12345678u, 0x01010101u};
  // In the first pixel 0xFF + 0x10 and 0x80 + 0x80 both stop at 0xFF, and the top byte is 0x02, so
  // no carry reached it. Adding to 0 gives the source, and a full pixel stays full.
  AddPicture(f3.data(), 3, 1, 0, 0, add.data(), 3, 1);
  EXPECT_EQ(f3, (Pixels{0x02FFFF20u, 0x12345678u, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace kova
