// The span fillers against their plain reference, their row rules, the packed byte
// arithmetic, the sprite blit and the anti-aliased line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics3d/spans.h"

namespace kova {
namespace {

TEST(PackedBytes, SaturatingAddAndSubtractMatchPerByteArithmetic) {
  // Every pair of byte values, in each of the four lanes, with random neighbours.
  std::mt19937 rng(7);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      int lane = (a + b) & 3;
      uint32_t noiseA = rng(), noiseB = rng();
      uint32_t x = (noiseA & ~(0xFFu << (8 * lane))) | (static_cast<uint32_t>(a) << (8 * lane));
      uint32_t y = (noiseB & ~(0xFFu << (8 * lane))) | (static_cast<uint32_t>(b) << (8 * lane));
      uint32_t add = AddSat8x4(x, y), sub = SubSat8x4(x, y);
      for (int c = 0; c < 4; ++c) {
        int xa = (x >> (8 * c)) & 255, yb = (y >> (8 * c)) & 255;
        ASSERT_EQ(static_cast<int>((add >> (8 * c)) & 255), std::min(255, xa + yb))
            << std::hex << x << " " << y;
        ASSERT_EQ(static_cast<int>((sub >> (8 * c)) & 255), std::max(0, xa - yb))
            << std::hex << x << " " << y;
      }
    }
  }
}

TEST(Floors, RoundDownAndWrap) {
  EXPECT_EQ(FloorInt(-0.5), -1);
  EXPECT_EQ(FloorInt(2.0), 2);
  EXPECT_EQ(FloorInt(-3.0), -3);
  EXPECT_EQ(FloorWrap(4294967296.0 + 5.5), 5u);  // wraps modulo 2^32
  EXPECT_EQ(FloorWrap(-1.25), 0xFFFFFFFEu);
  EXPECT_EQ(FloorWrap(NAN), 0x80000000u);
  EXPECT_EQ(FloorInt(1e20), INT32_MIN);
}

// A small target with a row of room around the drawn rows.
struct Target {
  static constexpr int kWidth = 64, kHeight = 8;
  std::vector<uint32_t> screen = std::vector<uint32_t>(kWidth * kHeight);
  std::vector<uint16_t> z = std::vector<uint16_t>(kWidth * kHeight);
  SpanSetup Setup() {
    SpanSetup s;
    s.screen = screen.data();
    s.zBuffer = z.data();
    s.width = kWidth;
    s.centre = (kHeight / 2) * kWidth + kWidth / 2;
    s.colMin = -kWidth / 2;
    s.colMax = kWidth / 2 - 1;
    return s;
  }
};

TEST(SpanRows, ColumnsAreLeftOpenRightClosed) {
  std::vector<uint32_t> tex(4, 0x00ABCDEF);
  struct Case {
    float left, right;
    int first, count;
  };
  // left is the stored value (left X + 1).
  const Case cases[] = {
      {11.2f, 10.8f, 0, 0}, {11.2f, 11.0f, 11, 1}, {-4.0f, 12.99f, -4, 17}, {11.0f, 10.0f, 0, 0}};
  for (const Case& c : cases) {
    for (SpanFiller f : {kSpanPerspCopy1, kSpanAffCopy}) {
      Target t;
      SpanSetup s = t.Setup();
      s.tex[0] = s.tex[1] = tex.data();
      s.lw[0] = s.lh[0] = s.lw[1] = s.lh[1] = 1;
      SpanRow r;
      r.left = c.left;
      r.right = c.right;
      r.row = 0;
      r.edge[kAttrQ] = f == kSpanPerspCopy1 ? 0.1f : 17179869184.0f / 10;
      FillSpan(f, s, r);
      int count = 0, first = 99;
      for (int x = -32; x < 32; ++x)
        if (t.screen[s.centre + x]) {
          ++count;
          first = std::min(first, x);
        }
      EXPECT_EQ(count, c.count) << c.left << " " << c.right;
      if (c.count) {
        EXPECT_EQ(first, c.first);
      }
    }
  }
}

TEST(SpanRows, SeventeenPixelsAreOneBlockAndOneMore) {
  // The coded texture names the column it came from; t/z grows by one texel per pixel.
  std::vector<uint32_t> tex(64);
  for (int i = 0; i < 64; ++i) tex[i] = 0x00100000u | i;
  Target t;
  SpanSetup s = t.Setup();
  s.tex[0] = tex.data();
  s.lw[0] = 6;
  s.lh[0] = 1;
  const float q = 1.0f / 16;
  s.grad[kAttrB1] = 65536.0f * q;  // one texel per pixel at constant depth
  SpanRow r;
  r.left = 0.5f;  // first column 0, sampled 0.5 to the right of the stored edge
  r.right = 16.0f;
  r.edge[kAttrB1] = 0;
  r.edge[kAttrQ] = q;
  FillSpan(kSpanPerspCopy1, s, r);
  for (int x = 0; x <= 16; ++x) EXPECT_EQ(t.screen[s.centre + x] & 63, static_cast<uint32_t>(x)) << x;
  EXPECT_EQ(t.screen[s.centre + 17], 0u);
}

// The optimised fillers must equal the reference for every filler over random rows.
TEST(SpanRows, FillersMatchReferenceOverSweeps) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> unit(0, 1);
  // Textures are windows into one pool of random texels.
  std::vector<uint32_t> pool(size_t(1) << 20);
  for (auto& v : pool) v = rng();
  for (int f = 0; f < kSpanFillerCount; ++f) {
    const bool persp = f < kSpanAffCopy;
    for (int trial = 0; trial < 300; ++trial) {
      int lw[2] = {1 + static_cast<int>(rng() % 10), 1 + static_cast<int>(rng() % 10)};
      int lh[2] = {1 + static_cast<int>(rng() % 10), 1 + static_cast<int>(rng() % 10)};
      if (trial % 2) {  // square textures of one size take the fixed-shift loops
        lh[0] = lw[1] = lh[1] = lw[0];
      }
      const uint32_t* tex[2];
      for (int k = 0; k < 2; ++k)
        tex[k] = pool.data() + (rng() % 1024) * 1024 % (pool.size() - (size_t(1) << (lw[k] + lh[k])) + 1);
      Target a;
      for (auto& p : a.screen) p = rng();
      for (auto& z : a.z) z = static_cast<uint16_t>(rng() % 30000 + (trial % 3 == 0 ? 30000 : 0));
      Target b = a;
      SpanSetup sa = a.Setup(), sb = b.Setup();
      SpanRow r;
      r.row = static_cast<int>(rng() % 7) - 4;
      r.left = -40 + 80 * unit(rng);
      r.right = r.left - 3 + 70 * unit(rng);
      float z0 = 5 + 200 * unit(rng);
      for (SpanSetup* s : {&sa, &sb}) {
        for (int k = 0; k < 2; ++k) {
          s->lw[k] = lw[k];
          s->lh[k] = lh[k];
        }
        s->tex[0] = tex[0];
        s->tex[1] = tex[1];
      }
      float g[kAttrCount], e[kAttrCount];
      for (int k : {kAttrA1, kAttrB1, kAttrA2, kAttrB2}) {
        float texels = 2000 * (unit(rng) - 0.5f);
        e[k] = (persp ? texels / z0 : texels) * 65536.0f;
        g[k] = (unit(rng) - 0.5f) * (persp ? 65536.0f * 8 / z0 : 65536.0f * 8);
      }
      if (persp) {
        e[kAttrQ] = 1 / z0;
        g[kAttrQ] = (unit(rng) - 0.5f) * 0.002f / z0;
      } else {
        e[kAttrQ] = 17179869184.0f / z0;
        g[kAttrQ] = (unit(rng) - 0.5f) * 1e6f;
      }
      for (SpanSetup* s : {&sa, &sb}) {
        std::memcpy(s->grad, g, sizeof g);
        s->depthStep = persp ? FloorInt(17179869184.0 * g[kAttrQ]) : FloorInt(g[kAttrQ]);
        for (int k = 0; k < 2; ++k) {
          s->stepS[k] = FloorWrap(g[kAttrS[k]]) << (16 - lh[k]);
          s->stepT[k] = FloorWrap(g[kAttrT[k]]) << (16 - lw[k]);
        }
      }
      std::memcpy(r.edge, e, sizeof e);
      FillSpan(static_cast<SpanFiller>(f), sa, r);
      FillSpanReference(static_cast<SpanFiller>(f), sb, r);
      for (size_t i = 0; i < a.screen.size(); ++i) {
        ASSERT_EQ(a.screen[i], b.screen[i]) << "filler " << f << " trial " << trial << " pixel " << i;
        ASSERT_EQ(a.z[i], b.z[i]) << "filler " << f << " trial " << trial << " depth " << i;
      }
    }
  }
}

TEST(SpriteBlit, ClipsAndSkipsTexels) {
  const int w = 16, h = 8;
  std::vector<uint32_t> tex(4 * 4);
  for (int i = 0; i < 16; ++i) tex[i] = 0x01000000u * (i + 1);  // top byte names the texel
  struct Case {
    int x0, y0;
    float sx, sy;
    int drawn;
    uint32_t at00;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 16, 0x01000000u},   // one pixel a texel
      {-2, -2, 1, 1, 4, 0x0B000000u},  // starts at texel row 2, column 2 -> index 10
      {14, 6, 2, 2, 4, 0},             // clipped at the right and bottom
      {0, 0, 0.2f, 0.2f, 0, 0},        // smaller than a pixel
      {16, 0, 1, 1, 0, 0},             // right of the picture
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> screen(w * h, 0);
    SpriteBlit(screen.data(), w, h, c.x0, c.y0, tex.data(), 4, 4, c.sx, c.sy);
    int drawn = 0;
    for (uint32_t p : screen) drawn += p != 0;
    EXPECT_EQ(drawn, c.drawn) << c.x0 << "," << c.y0;
    EXPECT_EQ(screen[0], c.at00) << c.x0 << "," << c.y0;
  }
  // Saturating add on all four bytes.
  std::vector<uint32_t> screen(w * h, 0xF0F0F0F0u);
  std::vector<uint32_t> bright(1, 0x20202020u);
  SpriteBlit(screen.data(), w, h, 0, 0, bright.data(), 1, 1, 1, 1);
  EXPECT_EQ(screen[0], 0xFFFFFFFFu);
  EXPECT_EQ(screen[1], 0xF0F0F0F0u);
}

TEST(AALine, SinglePixelAndStepCounts) {
  const int w = 32, h = 16;
  std::vector<uint32_t> screen(w * h, 0);
  std::vector<uint16_t> z(w * h, 0);
  AALine(screen.data(), z.data(), w, h, 4.2f, 5.3f, 100, 4.7f, 5.9f, 100, 0x00FFFFFF);
  int lit = 0;
  for (uint32_t p : screen) lit += p != 0;
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(screen[6 * w + 5], 0x00FFFFFFu);  // ends moved by one pixel
  EXPECT_EQ(z[6 * w + 5], 100);

  // Horizontal from x = 10 to 20 on an exact row: ten main pixels, no blended neighbours.
  std::fill(screen.begin(), screen.end(), 0);
  std::fill(z.begin(), z.end(), 0);
  AALine(screen.data(), z.data(), w, h, 9, 7, 50, 19, 7, 50, 0x00123456);
  lit = 0;
  for (uint32_t p : screen) lit += p != 0;
  EXPECT_EQ(lit, 20);  // f = 0 < 17: each main pixel also paints its neighbour above
  for (int x = 10; x < 20; ++x) EXPECT_EQ(screen[8 * w + x], 0x00123456u) << x;
  EXPECT_EQ(screen[8 * w + 20], 0u);

  // A nearer depth in the z-buffer hides the line.
  std::fill(screen.begin(), screen.end(), 0);
  std::fill(z.begin(), z.end(), 60000);
  AALine(screen.data(), z.data(), w, h, 0, 0, 50, 30, 14, 50, 0x00FFFFFF);
  for (uint32_t p : screen) ASSERT_EQ(p, 0u);
}

}  // namespace
}  // namespace kova
