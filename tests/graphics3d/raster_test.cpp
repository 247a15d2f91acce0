// The polygon pipeline through TexturedTri and UV_Tex_Poly: clipping, sides, fill choice,
// shared edges, texel mapping, sprites, wire lines and fog.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics3d/engine.h"
#include "graphics3d/rasteriser.h"
#include "graphics3d/scene.h"
#include "graphics3d/spans.h"

namespace kova {
namespace {

// Draws small scenes into a 128 by 96 picture and judges the rasteriser by which pixels changed
// and to what colour. Triangles go through the engine's TexturedTri, which picks side, clipping
// and fill type, or straight to UV_Tex_Poly with the type given, and several tests demand that
// both routes agree. The textures are chosen so that a pixel tells its origin: one encodes row and
// column, another adds one unit per layer. Drawing happens between Begin, which clears the
// picture, and End; the engine and the global state are renewed for each test.
constexpr int kW = 128, kH = 96;

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphics3d();
    MakeEngine(1);
  }
  void TearDown() override {
    // A failed fatal assertion can leave a test in the middle of a block, so the block is closed
    // before the engine goes.
    if (engine && engine->IsRendering()) engine->EndRender();
    engine.reset();
    ResetGraphics3d();
  }
  // Also called by tests that need the other flip value, which is fixed at construction. Textures
  // belong to the engine, so both are made again and their handles refreshed; handles a test got
  // from the previous engine are no longer valid.
  void MakeEngine(int flip) {
    if (engine && engine->IsRendering()) engine->EndRender();
    engine.reset();
    engine = std::make_unique<tz3Dsoftware>(kW, kH, flip);
    // A texture whose texel names its own row and column.
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) coded[r * 64 + c] = 0x00010000u | (r << 8) | c;
    codedTex = engine->DirectNewTexture("coded", coded.data(), 64, 64, 0);
    flat = engine->DirectNewTexture("flat", flatTexels.data(), 2, 2, 0);
    ASSERT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  }
  void Begin(uint32_t back = 0) {
    std::fill(screen.begin(), screen.end(), back);
    ASSERT_EQ(engine->StartRenderColorBack(screen.data(), back, kW, kH), 1);
  }
  void End() { ASSERT_EQ(engine->EndRender(), 1); }
  int Count(uint32_t v) const { return static_cast<int>(std::count(screen.begin(), screen.end(), v)); }
  // Meaningful only on a background of 0 and with texels other than 0, as a drawn black pixel
  // would not be counted.
  int NonZero() const { return kW * kH - Count(0); }
  tzSoftContext* Ctx() { return &engine->Context(); }

  std::unique_ptr<tz3Dsoftware> engine;
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  // The red byte of 1 keeps even texel (0, 0) apart from an empty pixel. Row 6, column 61 reads
  // 0x0001063D.
  std::vector<uint32_t> coded = std::vector<uint32_t>(64 * 64);
  // One unit in each channel: under additive fill the pixel value counts the layers, so 0x00020202
  // means filled twice.
  std::vector<uint32_t> flatTexels = std::vector<uint32_t>(4, 0x00010101);
  int codedTex = 0, flat = 0;
};

// Camera-space polygon through UV_Tex_Poly with zero texel coordinates.
std::vector<tzPolyVertex> Poly(std::initializer_list<std::array<float, 3>> pts) {
  std::vector<tzPolyVertex> v;
  // After x, y, z come the texel row and then the texel column, both in texels and not in the 0 to
  // 1 range of uv arrays.
  for (auto& p : pts) v.push_back({p[0], p[1], p[2], 0, 0, 0, 0});
  return v;
}

// The triangle flags choose the polygon type: the first blend flag set, in its affine or
// perspective form.
TEST(PolygonTypes, TheFlagsChooseTheType) {
  struct Case {
    int flags;
    int perspective, affine;
  } cases[] = {
      {0, kPolyCopy, kPolyCopyAff},
      {TRI_TWOSIDED | TRI_ENVMAP1, kPolyCopy, kPolyCopyAff},
      {TRI_AVERAGE, kPolyAverage, kPolyAverageAff},
      {TRI_ADDITIVE, kPolyAdditive, kPolyAdditiveAff},
      {TRI_CMULTIADD, kPolyCMultiAdd, kPolyCMultiAddAff},
      {TRI_CMULTISUBB, kPolyCMultiSubb, kPolyCMultiSubbAff},
      {TRI_CMULTIALPHA, kPolyCMultiAlpha, kPolyCMultiAlphaAff},
      {TRI_AVERAGE | TRI_ADDITIVE | TRI_CMULTIALPHA, kPolyAverage, kPolyAverageAff},
      {TRI_CMULTISUBB | TRI_CMULTIALPHA, kPolyCMultiSubb, kPolyCMultiSubbAff},
  };
  // With several blend flags set the order of precedence decides: average wins over additive and
  // cmultialpha, and cmultisubb over cmultialpha. The two-sided and envmap flags do not influence
  // the type.
  for (const Case& c : cases) {
    EXPECT_EQ(PolyTypeFor(c.flags, false), c.perspective) << std::hex << c.flags;
    EXPECT_EQ(PolyTypeFor(c.flags, true), c.affine) << std::hex << c.flags;
  }
}

// A triangle wholly nearer than z = 5 vanishes, and one crossing that plane is cut there. The
// result is compared with the same shape clipped by hand.
TEST_F(RasterTest, NearPlaneClipsIntoAQuadrilateral) {
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  Begin();
  const float behind[9] = {-5, -5, 4, 5, -5, 4, 0, 5, 4};
  engine->TexturedTri(behind, uv, nullptr, flat, 0, TRI_TWOSIDED);
  EXPECT_EQ(NonZero(), 0);
  // One vertex at z = 4, two at z = 10: the part beyond z = 5 is a quadrilateral whose two new
  // corners lie at a sixth of the way to the far vertices.
  const float tri[9] = {0, -2, 4, -4, 4, 10, 4, 4, 10};
  engine->TexturedTri(tri, uv, nullptr, flat, 0, TRI_TWOSIDED);
  End();
  std::vector<uint32_t> clipped = screen;
  EXPECT_GT(NonZero(), 100);

  Begin();
  // The cut lies at (5 - 4) / (10 - 4) = 1/6 of each edge from the near vertex, which gives the
  // corners (-0.67, -1, 5) and (0.67, -1, 5).
  auto quad = Poly(
      {{0 + (-4 - 0) / 6.0f, -2 + 6 / 6.0f, 5}, {-4, 4, 10}, {4, 4, 10}, {0 + 4 / 6.0f, -2 + 6 / 6.0f, 5}});
  // UV_Tex_Poly draws just one winding. Submitting both orders covers the shape without having to
  // know which one that is.
  std::vector<tzPolyVertex> rev(quad.rbegin(), quad.rend());
  UV_Tex_Poly(Ctx(), 4, quad.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyCopy);
  UV_Tex_Poly(Ctx(), 4, rev.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyCopy);
  End();
  int differ = 0;
  for (int i = 0; i < kW * kH; ++i) differ += clipped[i] != screen[i];
  // Two pixels of tolerance allow for rounding in the hand-computed corners.
  EXPECT_LE(differ, 2) << "the clipped triangle should cover the hand-clipped quadrilateral";
}

// TexturedTri uses the cheaper affine fill when the depths of a triangle are close together. With
// the near depth at 100, a far depth of 104 must still be affine and 106 must be perspective, so
// the switch lies between these ratios.
TEST_F(RasterTest, AffineOrPerspectiveByDepthSpread) {
  // A checkerboard of single texels makes the two fills differ visibly.
  std::vector<uint32_t> checker(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) checker[i] = ((i / 64 + i % 64) & 1) ? 0x00FFFFFF : 0x00000080;
  // With flip 0 a triangle without side flags is drawn in the same winding as UV_Tex_Poly accepts,
  // so the two routes can be compared with equal vertex order.
  MakeEngine(0);
  int tex = engine->DirectNewTexture("checker", checker.data(), 64, 64, 0);
  struct Case {
    float zFar;
    int expectType, otherType;
  };
  const Case cases[] = {{104, kPolyCopyAff, kPolyCopy}, {106, kPolyCopy, kPolyCopyAff}};
  for (const Case& c : cases) {
    // Camera-space corners of a large triangle tilted in depth from 100 to zFar.
    const float tri[9] = {-150, -100, 100, -150, 140, c.zFar, 150, -100, c.zFar};
    // Coordinates up to 3 repeat the texture three times, which makes small differences between
    // the fills move whole checker squares.
    const float uv[6] = {0, 0, 0, 3, 3, 0};
    Begin();
    engine->TexturedTri(tri, uv, nullptr, tex, 0, 0);
    End();
    std::vector<uint32_t> viaTri = screen;
    std::vector<uint32_t> byType[2];
    for (int k = 0; k < 2; ++k) {
      Begin();
      std::vector<tzPolyVertex> v(3);
      // The uv pair is swapped and scaled to texels: vertex 1 has u = 0, v = 3 and becomes row
      // 192, column 0.
      for (int i = 0; i < 3; ++i)
        v[i] = {tri[3 * i], tri[3 * i + 1], tri[3 * i + 2], uv[2 * i + 1] * 64, uv[2 * i] * 64, 0, 0};
      UV_Tex_Poly(Ctx(), 3, v.data(), checker.data(), 64, 64, nullptr, 0, 0,
                  k == 0 ? c.expectType : c.otherType);
      End();
      byType[k] = screen;
    }
    // The picture must equal the expected fill exactly; the check after it guards against a scene
    // in which both fills happen to look alike.
    EXPECT_EQ(viaTri, byType[0]) << "far z " << c.zFar;
    EXPECT_NE(byType[0], byType[1]) << "the two fills must differ for this test to mean anything";
  }
}

// A triangle just short of z = 10000 is drawn and one just beyond it is not. The corners at 5000
// units still project 5000 * 64 / 10000 = 32 pixels from the centre, so only the depth can make it
// disappear.
TEST_F(RasterTest, FarLimit) {
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  for (float z : {9999.0f, 10001.0f}) {
    Begin();
    const float tri[9] = {-5000, -5000, z, 5000, -5000, z, -5000, 5000, z};
    engine->TexturedTri(tri, uv, nullptr, flat, 0, TRI_TWOSIDED);
    End();
    EXPECT_EQ(NonZero() > 0, z < 10000) << z;
  }
}

// Two triangles share the diagonal from a to c. No pixel may show two layers, and the picture must
// equal that of the whole quadrilateral, which rules out gaps along the diagonal.
TEST_F(RasterTest, SharedSlantedEdgeIsFilledOnceAndLeavesNoGap) {
  // Additive texel 1: a pixel filled twice shows 2. Edges at non-integer rows.
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  for (int trial = 0; trial < 20; ++trial) {
    // The offsets shift the shape by fractions of a pixel in each of the 20 trials, so that the
    // edges meet the pixel grid in different ways.
    float ox = -7.3f + trial * 0.37f, oy = -5.1f + trial * 0.23f;
    const float a[3] = {ox - 20, oy - 15.5f, 50}, b[3] = {ox + 23.7f, oy - 12.2f, 50},
                c[3] = {ox + 18.1f, oy + 17.3f, 50}, d[3] = {ox - 16.6f, oy + 14.9f, 50};
    Begin();
    const float t1[9] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    const float t2[9] = {a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]};
    engine->TexturedTri(t1, uv, nullptr, flat, 0, TRI_ADDITIVE | TRI_TWOSIDED);
    engine->TexturedTri(t2, uv, nullptr, flat, 0, TRI_ADDITIVE | TRI_TWOSIDED);
    End();
    EXPECT_EQ(Count(0x00020202), 0) << trial;
    std::vector<uint32_t> pair = screen;
    Begin();
    std::vector<tzPolyVertex> quad =
        Poly({{a[0], a[1], 50}, {b[0], b[1], 50}, {c[0], c[1], 50}, {d[0], d[1], 50}});
    // As only one of the two windings is drawn, additive fill still adds a single layer here.
    std::vector<tzPolyVertex> rev(quad.rbegin(), quad.rend());
    UV_Tex_Poly(Ctx(), 4, quad.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
    UV_Tex_Poly(Ctx(), 4, rev.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
    End();
    EXPECT_EQ(pair, screen) << "two triangles must cover exactly their quadrilateral, trial " << trial;
  }
}

// The counterpart of the slanted case: an edge lying exactly on a pixel row belongs to both
// polygons. The upper one covers rows 38 to 48 and the lower one rows 48 to 58, so row 48 receives
// two layers.
TEST_F(RasterTest, SharedHorizontalEdgeOnAnIntegerRowIsFilledByBoth) {
  // Rows run from ceil(top) to floor(bottom) inclusive. Focal 64 at z = 64: camera units are pixels.
  Begin();
  auto upper = Poly({{-10, -10, 64}, {-10, 0, 64}, {10, 0, 64}});
  auto lower = Poly({{-10, 0, 64}, {-10, 10, 64}, {10, 0, 64}});
  UV_Tex_Poly(Ctx(), 3, upper.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
  UV_Tex_Poly(Ctx(), 3, lower.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
  End();
  const int row = kH / 2;  // camera y = 0
  int doubled = 0;
  for (int x = 0; x < kW; ++x) doubled += screen[row * kW + x] == 0x00020202;
  EXPECT_GT(doubled, 5);
  // The total over the picture equals the count in that row, so no pixel elsewhere was filled
  // twice.
  EXPECT_EQ(Count(0x00020202), doubled);
}

// The flip value chooses which winding counts as visible, TRI_BACKSIDE inverts that choice and
// TRI_TWOSIDED drops the test. The second triangle is the first with its vertices reversed.
TEST_F(RasterTest, SidesWithFlipSides) {
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  // D as given: for (0,-10),(−10,10),(10,10) on screen D >= 0 (front for the polygon drawer).
  const float front[9] = {0, -10, 20, -10, 10, 20, 10, 10, 20};
  const float back[9] = {10, 10, 20, -10, 10, 20, 0, -10, 20};
  struct Case {
    int flip, flags;
    bool frontDrawn, backDrawn;
  };
  const Case cases[] = {
      {1, 0, false, true},
      {0, 0, true, false},
      {1, TRI_TWOSIDED, true, true},
      {0, TRI_BACKSIDE, false, true},
      {1, TRI_BACKSIDE, true, false},
  };
  for (const Case& c : cases) {
    // The flip value is a constructor argument, so each case needs its own engine.
    MakeEngine(c.flip);
    for (int which = 0; which < 2; ++which) {
      Begin();
      engine->TexturedTri(which ? back : front, uv, nullptr, flat, 0, c.flags);
      End();
      EXPECT_EQ(NonZero() > 0, which ? c.backDrawn : c.frontDrawn)
          << "flip " << c.flip << " flags " << c.flags << (which ? " back" : " front");
    }
  }
}

// Environment mapping derives the texel from the normal, which is why uv1 may be null. A normal
// pointing straight back at the camera has no x or y part and lands in the middle of the 64 by 64
// texture, so all drawn pixels must be texel (32, 32), 0x00012020.
TEST_F(RasterTest, EnvmapNormalAtCameraPicksCentreTexel) {
  const float tri[9] = {-10, -10, 20, 10, -10, 20, 0, 10, 20};
  const float norm[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
  Begin();
  engine->TexturedTri(tri, nullptr, nullptr, norm, codedTex, 0, TRI_ENVMAP1 | TRI_TWOSIDED);
  End();
  int n = NonZero();
  EXPECT_GT(n, 50);
  EXPECT_EQ(Count(coded[32 * 64 + 32]), n);
}

TEST_F(RasterTest, HotRegionMapsIntoThePartOfTheTexture) {
  engine->DirectSetHotRegion(codedTex, 0.25f, 0.25f, 0.75f, 0.75f);
  // Camera units are pixels at z = 64; the triangle spans u and v from 0 to 1.
  const float tri[9] = {-40, -40, 64, 40, -40, 64, -40, 40, 64};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  Begin();
  engine->TexturedTri(tri, uv, nullptr, codedTex, 0, TRI_TWOSIDED);
  End();
  // The starting values lie outside the texel range 0 to 63, so the first drawn pixel replaces all
  // four.
  int maxRow = -1, maxCol = -1, minRow = 99, minCol = 99;
  for (uint32_t p : screen) {
    // Texels of this texture are never 0, so a zero pixel is background and carries no row or
    // column.
    if (!p) continue;
    int r = (p >> 8) & 255, c = p & 255;
    maxRow = std::max(maxRow, r);
    maxCol = std::max(maxCol, c);
    minRow = std::min(minRow, r);
    minCol = std::min(minCol, c);
  }
  // s and t run from 0.25 to 32.25 texels instead of 0 to 64.
  EXPECT_EQ(minRow, 0);
  EXPECT_EQ(minCol, 0);
  // The region is half the texture wide, 32 texels, spread over 80 pixels. The pixels nearest the
  // far corner may sample a little short of the end, hence a lower bound of 30.
  EXPECT_GE(maxRow, 30);
  EXPECT_LE(maxRow, 32);
  EXPECT_LE(maxCol, 32);
  EXPECT_GE(maxCol, 30);
}

// Coordinates outside the texture repeat it in both directions: 70 - 64 = 6 and -3 + 64 = 61.
TEST_F(RasterTest, TexelCoordinatesWrap) {
  // (s, t) = (70, -3) on a 64 x 64 texture: row 6, column 61, over the whole polygon.
  Begin();
  // z = 16 keeps 1/z exact, so the perspective fill recovers the texel pair exactly.
  std::vector<tzPolyVertex> v = {
      {-10, -10, 16, 70, -3, 0, 0}, {-10, 10, 16, 70, -3, 0, 0}, {10, 10, 16, 70, -3, 0, 0}};
  for (int type : {kPolyCopy, kPolyCopyAff}) {
    // Both fill types run inside one render block, so the picture is cleared by hand to keep
    // pixels of the first fill out of the second count.
    std::fill(screen.begin(), screen.end(), 0);
    tz3DsoftStart(Ctx());
    UV_Tex_Poly(Ctx(), 3, v.data(), coded.data(), 64, 64, nullptr, 0, 0, type);
    EXPECT_GT(NonZero(), 20);
    EXPECT_EQ(Count(coded[6 * 64 + 61]), NonZero()) << type;
  }
  End();
}

// Bad arguments make UV_Tex_Poly return 0 and log a reason. The separate context has been
// initialised but never given a picture, which provokes the missing-screen message.
TEST_F(RasterTest, UVTexPolyMessages) {
  auto v = Poly({{0, 0, 10}, {0, 1, 10}, {1, 1, 10}});
  tzSoftContext lonely;
  Init_tz3DsoftRender(&lonely, nullptr, 8, 8, 1);
  struct Case {
    int result;
    const char* message;
  };
  tz3DResetErrors();
  // The calls run while this table is being built, in the order written. Both messages therefore
  // collect in one log, and each is searched for instead of comparing the last line.
  const Case cases[] = {
      {UV_Tex_Poly(Ctx(), 3, v.data(), nullptr, 2, 2, nullptr, 0, 0, 0), "tex1 was null in UV_Tex_Poly"},
      {UV_Tex_Poly(&lonely, 3, v.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, 0),
       "tz3dsoft_screen was null in UV_Tex_Poly"},
  };
  tz3DsoftDone(&lonely);
  std::string log = tz3DGetErrorLog();
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0);
    EXPECT_NE(log.find(c.message), std::string::npos) << c.message;
  }
  Begin();
  tz3DResetErrors();
  // The cmultialpha type reads a second texture, so a null tex2 is an error here, while the plain
  // copies above pass null without complaint.
  EXPECT_EQ(UV_Tex_Poly(Ctx(), 3, v.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, kPolyCMultiAlpha), 0);
  EXPECT_NE(std::string(tz3DGetErrorLog()).find("tex2 was null in UV_Tex_Poly"), std::string::npos);
  EXPECT_EQ(UV_Tex_Poly(Ctx(), 3, v.data(), flatTexels.data(), 2, 2, nullptr, 0, 0, 12), 0);
  EXPECT_NE(std::string(tz3DGetErrorLog()).find("8: operation not supported | wrong type in UV_Tex_Poly"),
            std::string::npos);
  End();
}

// Each row of the table breaks one requirement and leaves the others satisfied, so the message can
// be tied to its check. Handle 0 serves as a valid texture of the standard format.
TEST_F(RasterTest, TexturedTriMessages) {
  const float tri[9] = {0, 0, 10, 1, 0, 10, 0, 1, 10}, uv[6] = {0, 0, 1, 0, 0, 1};
  std::vector<uint32_t> alpha(4, 0xFF);
  // The last argument, 2, makes this an alpha texture, which is refused wherever a standard one is
  // expected.
  int alphaTex = engine->DirectNewTexture("alpha", alpha.data(), 2, 2, 2);
  struct Case {
    const float* poly;
    const float* uv1;
    const float* uv2;
    const float* norm;
    int tex1, tex2, flags;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, uv, uv, nullptr, 0, 0, 0, "param poly is NULL tz3Dgl::TexturedTri"},
      {tri, nullptr, uv, nullptr, 0, 0, 0, "param uv1 is NULL tz3Dgl::TexturedTri"},
      {tri, uv, nullptr, nullptr, 0, 0, TRI_CMULTIADD, "param uv2 is NULL tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, 0, 0, TRI_ENVMAP2, "param norm is NULL tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, 99, 0, 0, "illegal texture1 handle in tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, 0, -1, TRI_CMULTISUBB, "illegal texture2 handle in tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, alphaTex, 0, 0,
       "texture format TEXFORMAT_STANDARD expected for texture1 in tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, 0, 0, TRI_CMULTIALPHA,
       "texture format TEXFORMAT_ALPHA expected for texture2 (cmultialpha) in tz3Dgl::TexturedTri"},
      {tri, uv, uv, nullptr, 0, alphaTex, TRI_CMULTIADD,
       "texture format TEXFORMAT_STANDARD expected for texture2 (cmultiadd/subb) in tz3Dgl::TexturedTri"},
  };
  EXPECT_EQ(engine->TexturedTri(tri, uv, uv, nullptr, 0, 0, 0), 0);
  EXPECT_NE(std::string(tz3DGetErrorLog())
                .find("illegal call to tz3Dsoftware::TexturedTri outside StartRender-EndRender block"),
            std::string::npos);
  Begin();
  for (const Case& c : cases) {
    // The log is emptied per case, otherwise a message from an earlier row could satisfy the
    // search.
    tz3DResetErrors();
    EXPECT_EQ(engine->TexturedTri(c.poly, c.uv1, c.uv2, c.norm, c.tex1, c.tex2, c.flags), 0);
    EXPECT_NE(std::string(tz3DGetErrorLog()).find(c.message), std::string::npos) << c.message;
  }
  // Wire and envmap triangles need no uv1; texture 2 is ignored when unused.
  tz3DResetErrors();
  // Handle 77 does not exist, but this triangle has no two-texture flag, so it is not looked at.
  EXPECT_EQ(engine->TexturedTri(tri, nullptr, nullptr, nullptr, 0, 77, TRI_WIRE), 1);
  const float inf[9] = {0, 0, INFINITY, 1, 0, 10, 0, 1, 10};
  // An infinite depth is not treated as a caller's error: the call succeeds and logs nothing.
  EXPECT_EQ(engine->TexturedTri(inf, uv, nullptr, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(tz3DGetLastError(), 0);
  End();
  EXPECT_EQ(NonZero(), 0);
}

// RenderModel checks the block, the model, its uv1 and its texture handles before drawing, yet a
// face with a vertex index out of range is passed over without failing the call.
TEST_F(RasterTest, RenderModelMessagesAndFaces) {
  std::unique_ptr<tzModel> model(engine->CreateModel(3, 2));
  const float v[9] = {-10, -10, 20, 10, -10, 20, 0, 10, 20};
  std::copy(v, v + 9, model->vertices);
  const uint32_t faces[6] = {0, 1, 2, 0, 1, 7};  // the second face names a missing vertex
  std::copy(faces, faces + 6, model->faces);
  model->vertexCount = 3;
  model->faceCount = 2;
  model->tex1 = flat;
  model->flags = TRI_TWOSIDED;
  EXPECT_EQ(engine->RenderModel(model.get()), 0);
  EXPECT_NE(std::string(tz3DGetErrorLog())
                .find("illegal call to tz3Dsoftware::RenderModel outside StartRender-EndRender block"),
            std::string::npos);
  Begin();
  struct Case {
    int tex1, flags;
    bool dropUv;
    const char* message;
  };
  const Case cases[] = {
      {flat, TRI_TWOSIDED, true, "uv1 is NULL in tz3Dsoftware::RenderModel"},
      {42, TRI_TWOSIDED, false, "illegal texture1 handle in tz3Dsoftware::RenderModel"},
      {flat, TRI_CMULTIADD, false, "illegal texture2 handle in tz3Dsoftware::RenderModel"},
  };
  for (const Case& c : cases) {
    tz3DResetErrors();
    model->tex1 = c.tex1;
    // Handle 9 is illegal, but only the cmultiadd case uses a second texture and complains. The
    // value stays in place for the successful render at the end.
    model->tex2 = 9;
    model->flags = c.flags;
    // The pointer is put back straight after the call, so that the later cases and the final
    // render have their coordinates again.
    float* uv = model->uv1;
    if (c.dropUv) model->uv1 = nullptr;
    EXPECT_EQ(engine->RenderModel(model.get()), 0);
    model->uv1 = uv;
    EXPECT_NE(std::string(tz3DGetErrorLog()).find(c.message), std::string::npos) << c.message;
  }
  EXPECT_EQ(engine->RenderModel(nullptr), 0);
  EXPECT_NE(std::string(tz3DGetErrorLog()).find("v is NULL in tz3Dsoftware::RenderModel"), std::string::npos);
  tz3DResetErrors();
  model->tex1 = flat;
  model->flags = TRI_TWOSIDED;
  EXPECT_EQ(engine->RenderModel(model.get()), 1);
  End();
  EXPECT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  EXPECT_GT(Count(flatTexels[0]), 100);  // the good face is drawn, the broken one skipped
}

// Additive pixels are tested against the depth of opaque ones but leave no depth of their own, so
// an opaque surface drawn later and farther away replaces them. The order of drawing therefore
// matters.
TEST_F(RasterTest, AdditiveDoesNotWriteDepth) {
  // Opaque near square (z 20), additive behind it (z 40), then opaque far square (z 60).
  std::vector<uint32_t> red(4, 0x00400000), green(4, 0x00004000), blue(4, 0x00000040);
  int r = engine->DirectNewTexture("r", red.data(), 2, 2, 0);
  int g = engine->DirectNewTexture("g", green.data(), 2, 2, 0);
  int b = engine->DirectNewTexture("b", blue.data(), 2, 2, 0);
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  auto square = [&](float z, float half, int tex, int flags) {
    // The conversion undoes the projection: 10 pixels at z = 20 need 10 * 20 / 64 = 3.125 units.
    float s = half * z / 64.0f;  // half size in pixels
    const float t1[9] = {-s, -s, z, s, -s, z, s, s, z}, t2[9] = {-s, -s, z, s, s, z, -s, s, z};
    engine->TexturedTri(t1, uv, nullptr, tex, 0, flags | TRI_TWOSIDED);
    engine->TexturedTri(t2, uv, nullptr, tex, 0, flags | TRI_TWOSIDED);
  };
  Begin();
  square(20, 10, r, 0);
  square(40, 20, g, TRI_ADDITIVE);
  square(60, 30, b, 0);
  End();
  // The squares reach 10, 20 and 30 pixels from this centre. An offset of 15 is outside the red
  // one but inside green and blue, and 25 is inside blue alone.
  const int c = (kH / 2) * kW + kW / 2;
  EXPECT_EQ(screen[c], 0x00400000u);       // opaque near hides the additive
  EXPECT_EQ(screen[c + 15], 0x00000040u);  // the far opaque square is not hidden by it
  EXPECT_EQ(screen[c + 25], 0x00000040u);
  Begin();
  square(60, 30, b, 0);
  square(40, 20, g, TRI_ADDITIVE);
  End();
  // With the far square drawn first, green is added to blue: 0x4000 + 0x40.
  EXPECT_EQ(screen[c + 15], 0x00004040u);  // added onto what is behind
}

// Full alpha must give texture 1 exactly and zero alpha must leave the background exactly, in both
// fill types. The far vertex at 40 against 20 is spread enough in depth to force the perspective
// one.
TEST_F(RasterTest, CMultiAlphaShowsTexture1ByAlpha) {
  std::vector<uint32_t> tex1(4, 0x00C08040), alphaFull(4, 0xFF), alphaNone(4, 0x00);
  int t1 = engine->DirectNewTexture("t1", tex1.data(), 2, 2, 0);
  int aFull = engine->DirectNewTexture("af", alphaFull.data(), 2, 2, 2);
  int aNone = engine->DirectNewTexture("an", alphaNone.data(), 2, 2, 2);
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  for (float zFar : {20.0f, 40.0f}) {  // affine (one pass) and perspective (two passes)
    for (int which = 0; which < 2; ++which) {
      Begin(0x00102030);
      const float tri[9] = {-10, -10, 20, 10, -10, 20, 0, 10, zFar};
      engine->TexturedTri(tri, uv, uv, nullptr, t1, which ? aNone : aFull, TRI_CMULTIALPHA | TRI_TWOSIDED);
      End();
      uint32_t p = screen[(kH / 2) * kW + kW / 2] & 0xFFFFFF;
      EXPECT_EQ(p, which ? 0x00102030u : 0x00C08040u) << zFar << " " << which;
    }
  }
}

// A sprite is shown or hidden as a whole by the depth at its centre. The nearer triangle is only
// about 13 pixels wide, yet it suppresses the full 32 pixel sprite.
TEST_F(RasterTest, SpriteHiddenAtItsCentreAndSizes) {
  std::vector<uint32_t> spr(16 * 16);
  for (int i = 0; i < 16 * 16; ++i) spr[i] = 0x00010000u * (i / 16 + 1);  // red = texel row + 1
  int s = engine->DirectNewTexture("spr", spr.data(), 16, 16, 0);
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  // At z = 64 a sprite of 32 units is 32 pixels.
  const float centre[3] = {0, 0, 64};
  Begin();
  const float tri[9] = {-3, -3, 30, 3, -3, 30, 0, 3, 30};  // small, nearer, over the centre
  engine->TexturedTri(tri, uv, nullptr, flat, 0, TRI_TWOSIDED);
  int before = NonZero();
  engine->Sprite3D(centre, 32, 32, s, SPRITE_ADDITIVE);
  EXPECT_EQ(NonZero(), before);
  const float aside[3] = {30, 0, 64};
  engine->Sprite3D(aside, 32, 32, s, SPRITE_ADDITIVE);
  // The shifted sprite is centred 30 pixels to the right and clear of the triangle. It covers
  // about 32 * 32 = 1024 pixels, so 500 is a loose bound.
  EXPECT_GT(NonZero(), before + 500);
  End();

  Begin();
  engine->Sprite3D(centre, 0.5f, 0.5f, s, SPRITE_ADDITIVE);  // half a pixel
  engine->Sprite3D(centre, 32, 32, s, 1);                    // not the additive mode
  EXPECT_EQ(NonZero(), 0);
  // Partly above the picture: the first row shows the first visible texel row.
  const float top[3] = {0, -48 - 8, 64};  // centre 8 pixels above the top edge
  engine->Sprite3D(top, 32, 32, s, SPRITE_ADDITIVE);
  End();
  // Rows 24..31 of the 32 lie inside; at 2 pixels a texel they show texel rows 12..15.
  EXPECT_EQ(screen[kW / 2] >> 16, 13u);
  // Sprite row 31 shows texel row 15, whose red is 16; the picture row after it is already outside
  // the sprite.
  EXPECT_EQ(screen[7 * kW + kW / 2] >> 16, 16u);
  EXPECT_EQ(screen[8 * kW + kW / 2], 0u);
}

// Wire triangles take no coordinates and use the texture's first texel as line colour, here
// 0x00010000.
TEST_F(RasterTest, WireDrawsEdgesInTexelZeroColour) {
  Begin();
  const float tri[9] = {-20, -20, 64, 20, -20, 64, 0, 20, 64};
  engine->TexturedTri(tri, nullptr, nullptr, nullptr, codedTex, 0, TRI_WIRE | TRI_TWOSIDED);
  End();
  // Pixels blended with the background do not match the colour exactly, so the bound stays well
  // below the outline's length of about 130 pixels.
  EXPECT_GT(Count(coded[0]), 60);
  // Only the edge colour and its blends with black appear; the inside stays empty.
  EXPECT_EQ(screen[(kH / 2) * kW + kW / 2], 0u);
}

// Enabling fog with unchanged settings reuses the table, and a changed end distance rebuilds it.
TEST_F(RasterTest, FogTableBuiltOnceAndFogsFarPixels) {
  EXPECT_EQ(tz3DsoftFogTableBuilds(), 0);
  engine->EnableFog(10, 50, 0x00FF0000);
  engine->EnableFog(10, 50, 0x00FF0000);
  EXPECT_EQ(tz3DsoftFogTableBuilds(), 1);
  engine->EnableFog(10, 60, 0x00FF0000);
  EXPECT_EQ(tz3DsoftFogTableBuilds(), 2);
  // Returns to the range 10 to 50, since the previous call left the table built for 60.
  engine->EnableFog(10, 50, 0x00FF0000);
  const uint16_t* table = tz3DsoftFogTable();
  // The index is 262144 / z, so nearer depths have larger indices. An entry packs two weights, fog
  // in the high byte and surface colour in the low byte; 256 * 255 is fog alone and 255 is colour
  // alone.
  EXPECT_EQ(table[262144 / 100], 256 * 255);  // z = 100 beyond the end: all fog
  EXPECT_EQ(table[262144 / 8], 255);          // z = 8 before the start: no fog
  const float uv[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint32_t> grey(4, 0x00808080);
  int g = engine->DirectNewTexture("grey", grey.data(), 2, 2, 0);
  for (float z : {8.0f, 100.0f}) {
    Begin();
    // The corners grow with z and so project to the same pixels at both depths; only the fog can
    // change the colour at the centre.
    const float tri[9] = {-z, -z, z, z, -z, z, 0, z, z};
    engine->TexturedTri(tri, uv, nullptr, g, 0, TRI_TWOSIDED);
    End();
    // No fog keeps 255/256 of the colour; full fog gives 255/256 of the fog colour.
    EXPECT_EQ(screen[(kH / 2) * kW + kW / 2], z < 10 ? 0x007F7F7Fu : 0x00FE0000u) << z;
  }
  engine->DisableFog();
  EXPECT_FALSE(tz3DsoftFogEnabled());
}

}  // namespace
}  // namespace kova
