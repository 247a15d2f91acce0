// Whole scenes at 640 x 380 compared with checked-in images (a person looked at each one),
// and the pixel-exact seam test of two meshes that share edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "golden.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "scene_util.h"

namespace kova {
namespace {

constexpr int kW = 640, kH = 380;

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphics3d();
    // As the program makes it: the frame size and flipSides; blocks are 640 x 380 bands.
    engine = std::make_unique<tz3Dsoftware>(640, 480, 1);
    tile = engine->DirectNewTexture("tile", tileTexels.data(), 64, 64, 0);
    light = engine->DirectNewTexture("light", lightTexels.data(), 64, 64, 0);
    alpha = engine->DirectNewTexture("alpha", alphaTexels.data(), 64, 64, 2);
    ASSERT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  }
  void TearDown() override {
    engine.reset();
    ResetGraphics3d();
  }
  void Begin() { ASSERT_EQ(engine->StartRender(screen.data(), back.data(), kW, kH), 1); }
  void End() {
    ASSERT_EQ(engine->EndRender(), 1);
    EXPECT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  }
  void Check(const char* name) {
    std::string diff = CompareGolden(name, screen.data(), kW, kH);
    EXPECT_EQ(diff, "");
  }

  std::unique_ptr<tz3Dsoftware> engine;
  std::vector<uint32_t> tileTexels = scene::TileTexture();
  std::vector<uint32_t> lightTexels = scene::LightTexture();
  std::vector<uint32_t> alphaTexels = scene::AlphaTexture();
  std::vector<uint32_t> back = scene::Background(kW, kH);
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  std::vector<scene::Tri> cube = scene::Cube();
  int tile = 0, light = 0, alpha = 0;
};

// Six cubes: copy, average, additive / cmultiadd, cmultisubb, cmultialpha.
void BlendGrid(tz3D& e, const std::vector<scene::Tri>& cube, int tile, int light, int alpha, float distance) {
  const int flags[6] = {0, TRI_AVERAGE, TRI_ADDITIVE, TRI_CMULTIADD, TRI_CMULTISUBB, TRI_CMULTIALPHA};
  // Positions and sizes stay; a farther grid is shown with a larger zoom.
  for (int i = 0; i < 6; ++i) {
    float x = (i % 3 - 1) * 6.0f, y = (i / 3 == 0 ? -2.6f : 2.6f);
    scene::World(e, 1.3f, 0.5f + i * 0.3f, 0.6f + i * 0.45f, x, y, distance);
    scene::DrawCube(e, cube, tile, i == 5 ? alpha : light, flags[i]);
  }
}

TEST_F(GoldenTest, CubesInEveryBlendPerspective) {
  Begin();
  BlendGrid(*engine, cube, tile, light, alpha, 10);
  End();
  Check("blends_perspective.png");
}

TEST_F(GoldenTest, CubesInEveryBlendAffine) {
  // Far away and zoomed in: every face spans under 5 % of its depth and fills affine.
  engine->SetZoom(20);
  Begin();
  BlendGrid(*engine, cube, tile, light, alpha, 200);
  // (this grid is the perspective one seen from twenty times as far with twenty times the zoom)
  End();
  Check("blends_affine.png");
}

TEST_F(GoldenTest, TwoSidedAndBackFaces) {
  std::vector<scene::Tri> open = scene::Cube(4);  // the top stays open
  Begin();
  scene::World(*engine, 1.6f, 0.9f, 0.5f, -6, 0, 10);
  scene::DrawCube(*engine, open, tile, 0, 0);  // outside only: the inside is not drawn
  scene::World(*engine, 1.6f, 0.9f, 0.5f, 0, 0, 10);
  scene::DrawCube(*engine, open, tile, 0, TRI_TWOSIDED);
  scene::World(*engine, 1.6f, 0.9f, 0.5f, 6, 0, 10);
  scene::DrawCube(*engine, cube, tile, 0, TRI_BACKSIDE);  // the far inner faces only
  End();
  Check("sides.png");
}

TEST_F(GoldenTest, WireMode) {
  Begin();
  scene::World(*engine, 1.6f, 0.7f, 0.4f, -6, 0, 10);
  scene::DrawCube(*engine, cube, tile, 0, TRI_WIRE);
  scene::World(*engine, 1.6f, 0.7f, 0.4f, 0, 0, 10);
  scene::DrawCube(*engine, cube, 0, 0, TRI_WIRE | TRI_TWOSIDED);
  scene::World(*engine, 1.6f, 0.7f, 0.4f, 6, 0, 10);
  scene::DrawCube(*engine, cube, tile, 0, 0);
  scene::DrawCube(*engine, cube, light, 0, TRI_WIRE);  // overlay on the textured cube
  End();
  Check("wire.png");
}

TEST_F(GoldenTest, Sprites) {
  Begin();
  scene::World(*engine, 1.8f, 0.6f, 0.7f, 0, 0, 10);
  scene::DrawCube(*engine, cube, tile, 0, 0);
  float id[16];
  engine->CreateIdentityMatrix(id);
  engine->SetWorldMatrix(id);
  const float spots[][4] = {{0, 0, 14, 6},       // behind the cube's centre: hidden entirely
                            {2.2f, 1.5f, 9, 3},  // in front, over the cube's corner
                            {-6, -2, 12, 4},
                            {6, 2.5f, 20, 8},
                            {-7, 3, 8, 1.5f}};
  for (auto& s : spots) engine->Sprite3D(s, s[3], s[3], 0, SPRITE_ADDITIVE);
  End();
  Check("sprites.png");
}

TEST_F(GoldenTest, Fog) {
  engine->EnableFog(8, 40, 0x00406080);
  Begin();
  for (int i = 0; i < 6; ++i) {
    float z = 7 + i * 7.0f;
    scene::World(*engine, 1.2f, 0.4f + i * 0.5f, 0.3f + i * 0.7f, -5 + i * 2.5f, 1.0f - i * 0.3f, z);
    scene::DrawCube(*engine, cube, tile, 0, i % 2 ? 0 : TRI_AVERAGE);
  }
  scene::World(*engine, 1.5f, 0.3f, 0.9f, 6, -2.5f, 30);
  scene::DrawCube(*engine, cube, light, 0, TRI_WIRE);
  End();
  engine->DisableFog();
  Check("fog.png");
}

// Two meshes of one tilted plane that share their seam, drawn additively: every pixel inside
// their outline is filled exactly once (no crack, no pixel blended twice).
TEST_F(GoldenTest, SharedEdgesLeaveNoCracksAndNoDoubleBlend) {
  std::vector<uint32_t> grey(4, 0x00202020);
  int g = engine->DirectNewTexture("grey", grey.data(), 2, 2, 0);
  const int n = 8;  // vertices per side of each mesh
  auto makeMesh = [&](float x0, float x1) {
    tzModel* m = engine->CreateModel(n * n, 2 * (n - 1) * (n - 1));
    uint32_t seed = 99;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // In-plane jitter of the inner vertices; the outline stays straight.
        seed = seed * 1103515245u + 12345u;
        float jx = (i > 0 && i < n - 1) ? ((seed >> 8) % 1000 / 1000.0f - 0.5f) * 0.5f : 0;
        float jy = (j > 0 && j < n - 1) ? ((seed >> 18) % 1000 / 1000.0f - 0.5f) * 0.5f : 0;
        float u = (i + jx) / (n - 1), v = (j + jy) / (n - 1);
        float* p = m->vertices + 3 * (j * n + i);
        p[0] = x0 + (x1 - x0) * u;
        p[1] = -3.1f + 6.3f * v;
        p[2] = 9 + 4 * (p[0] + 7.3f) / 14.2f + 3 * v;  // one tilted plane: perspective
        m->uv1[2 * (j * n + i)] = u;
        m->uv1[2 * (j * n + i) + 1] = v;
      }
    int f = 0;
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        uint32_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
        const uint32_t faces[6] = {a, b, c, a, c, d};
        std::copy(faces, faces + 6, m->faces + 6 * f);
        ++f;
      }
    m->vertexCount = n * n;
    m->faceCount = 2 * f;
    m->tex1 = g;
    m->flags = TRI_ADDITIVE;
    return m;
  };
  std::unique_ptr<tzModel> left(makeMesh(-7.3f, 0.37f)), right(makeMesh(0.37f, 6.9f));
  std::fill(screen.begin(), screen.end(), 0);
  ASSERT_EQ(engine->StartRenderNoBack(screen.data(), kW, kH), 1);
  engine->RenderModel(left.get());
  engine->RenderModel(right.get());
  End();
  std::vector<uint32_t> meshes = screen;
  int once = static_cast<int>(std::count(meshes.begin(), meshes.end(), 0x00202020u));
  int twice = static_cast<int>(std::count(meshes.begin(), meshes.end(), 0x00404040u));
  EXPECT_GT(once, 40000);
  EXPECT_EQ(twice, 0);

  // The outline as one polygon (drawn as two triangles along a diagonal that none of the
  // mesh edges cross rows with... simply the plane's four corners as a quadrilateral).
  std::fill(screen.begin(), screen.end(), 0);
  ASSERT_EQ(engine->StartRenderNoBack(screen.data(), kW, kH), 1);
  float corners[4][3] = {{-7.3f, -3.1f, 9}, {6.9f, -3.1f, 13}, {6.9f, 3.2f, 16}, {-7.3f, 3.2f, 12}};
  tzPolyVertex q[4];
  for (int k = 0; k < 4; ++k) {
    float cam[3];
    engine->Transform(cam, corners[k]);
    q[k] = {cam[0], cam[1], cam[2], 0, 0, 0, 0};
  }
  tzPolyVertex r[4] = {q[3], q[2], q[1], q[0]};
  UV_Tex_Poly(&engine->Context(), 4, q, grey.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
  UV_Tex_Poly(&engine->Context(), 4, r, grey.data(), 2, 2, nullptr, 0, 0, kPolyAdditive);
  End();
  int outline = static_cast<int>(std::count(screen.begin(), screen.end(), 0x00202020u));
  int mismatched = 0, first = -1;
  for (int i = 0; i < kW * kH; ++i)
    if (meshes[i] != screen[i]) {
      if (first < 0) first = i;
      ++mismatched;
    }
  // Along the outline the meshes' edges and the single polygon's edges are the same lines,
  // computed from different end points, so a pixel lying within float error of them may flip.
  EXPECT_LE(mismatched, 8) << "first at " << first % kW << "," << first / kW;
  EXPECT_NEAR(once, outline, 8);
}

}  // namespace
}  // namespace kova
