// Scene materials, texture generation, the scene renderer's scale and lists, and the 3VS loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/report.h"
#include "chunks.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"

using namespace kova;

namespace {

int R(uint32_t c) { return (c >> 16) & 0xFF; }
int G(uint32_t c) { return (c >> 8) & 0xFF; }
int B(uint32_t c) { return c & 0xFF; }

TEST(Pow2, Values) {
  const struct {
    int n, nearest, up;
  } cases[] = {{0, 2, 2},       {1, 2, 2},          {3, 4, 4},         {300, 256, 512},
               {400, 512, 512}, {1500, 1024, 1024}, {1025, 1024, 1024}};
  for (const auto& c : cases) {
    EXPECT_EQ(NearestPow2(c.n), c.nearest) << c.n;
    EXPECT_EQ(Pow2Up(c.n), c.up) << c.n;
  }
}

// A scene of named materials and meshes; each mesh one triangle scaled by size along x, with
// its faces on the given material.
std::vector<uint8_t> SceneFile(const std::vector<std::string>& materials,
                               const std::vector<std::pair<float, std::string>>& meshes,
                               const std::vector<int>& materialFlags = {}) {
  ChunkWriter w;
  w.Start();
  for (size_t i = 0; i < materials.size(); ++i) {
    w.Begin(0xAFFF);
    w.Begin(0xA000);
    w.Str(materials[i]);
    w.End();
    w.Begin(0xA030);  // specular colour
    w.Begin(0x0011);
    w.U8(255);
    w.U8(128);
    w.U8(0);
    w.End();
    w.End();
    int flags = i < materialFlags.size() ? materialFlags[i] : 0;
    if (flags & 1) {
      w.Begin(0xA200);
      w.Begin(0xA300);
      w.Str("metal.jpg");
      w.End();
      w.End();
    }
    if (flags & 2) {
      w.Begin(0xA050);
      w.Begin(0x0030);
      w.U16(10);
      w.End();
      w.End();
    }
    w.End();
  }
  for (size_t i = 0; i < meshes.size(); ++i) {
    w.Begin(0x4000);
    w.Str("m" + std::to_string(i));
    w.Begin(0x4100);
    w.Begin(0x4110);
    w.U16(3);
    float s = meshes[i].first;
    const float p[9] = {0, 0, 0, s, 0, 0, 0, 1, 0};
    for (float x : p) w.F(x);
    w.End();
    w.Begin(0x4120);
    w.U16(1);
    w.U16(0);
    w.U16(1);
    w.U16(2);
    w.U16(0);
    if (!meshes[i].second.empty()) {
      w.Begin(0x4130);
      w.Str(meshes[i].second);
      w.U16(1);
      w.U16(0);
      w.End();
    }
    w.End();
    w.End();
    w.End();
  }
  w.End();
  w.End();
  return w.b;
}

TEST(Rend3ds, AutomaticScaleFromTheLargestExtent) {
  tz3Dsoftware engine(640, 480, 1);
  const struct {
    float size;
    int visible;
    float scale;
  } cases[] = {{400, 1, 5.0f}, {3000, 1, 0.666f}, {400, 0, 1.0f}};
  for (const auto& c : cases) {
    std::vector<uint8_t> b = SceneFile({}, {{c.size, ""}});
    Reader3DS reader;
    ASSERT_EQ(reader.load3ds(b.data(), b.size(), "x"), 1);
    ObjectSettings s;
    s.visible = c.visible;
    rend3ds r;
    ASSERT_EQ(r.ImportScene(&engine, &reader, &s, 1), 1);
    EXPECT_NEAR(r.SetSceneScale(0), c.scale, 1e-6f) << c.size;
    EXPECT_NEAR(r.SetSceneScale(2.5f), 2.5f, 1e-6f);
  }
  // A count that is not the scene's: nothing drawn.
  std::vector<uint8_t> b = SceneFile({}, {{1, ""}});
  Reader3DS reader;
  ASSERT_EQ(reader.load3ds(b.data(), b.size(), "x"), 1);
  rend3ds r;
  ObjectSettings s[2];
  r.ImportScene(&engine, &reader, s, 1);
  EXPECT_EQ(r.RenderScene(&engine, &reader, nullptr, 0, s, 1), 0);
  EXPECT_EQ(r.RenderScene(&engine, &reader, nullptr, reader.materialCount, s, 2), 0);
}

TEST(MaterialFrom3DS, TextureMapGetsALightMapSecondTexture) {
  // Materials: a textured opaque one with a specular colour, a plain one, a transparent one.
  std::vector<uint8_t> b = SceneFile({"tex", "plain", "glass"}, {}, {1, 0, 2});
  Reader3DS reader;
  ASSERT_EQ(reader.load3ds(b.data(), b.size(), "x"), 1);
  ASSERT_EQ(reader.materialCount, 4);
  SceneMaterial tex = MaterialSet::MaterialFrom3DS(reader, 1);
  EXPECT_EQ(tex.useSecondTexture, 1);
  EXPECT_EQ(tex.secondType, 0);  // added: TRI_CMULTIADD
  EXPECT_EQ(tex.trans, -1);
  EXPECT_STREQ(tex.tex[1].bitmapName, "");  // a generated light map, no picture
  EXPECT_EQ(tex.tex[1].specColour, 0xFF8000);
  EXPECT_EQ(tex.tex[1].baseColour, 0x606060);
  EXPECT_EQ(tex.tex[0].baseColour, 0x808080);
  EXPECT_STREQ(tex.tex[0].bitmapName, ".\\metal.jpg");
  // Plain: base colour from ambient (0 here) and the flat colour 0: 0 / 2 + 128.
  SceneMaterial plain = MaterialSet::MaterialFrom3DS(reader, 2);
  EXPECT_EQ(plain.tex[0].baseColour, 0x808080);
  EXPECT_EQ(plain.useSecondTexture, 0);
  // The default material: ambient 1 and flat 0xF0: min(255, 255 / 2 + 128).
  EXPECT_EQ(MaterialSet::MaterialFrom3DS(reader, 0).tex[0].baseColour, 0xFFFFFF);
  // A transparency of 10 % counts as see-through.
  EXPECT_EQ(MaterialSet::MaterialFrom3DS(reader, 3).trans, 0);
}

TEST(Textures, FlatBmpAndLightingCases) {
  // Flat 10/20/30: 256 x 256 after AutoSizeTextures, every texel that colour.
  tz3Dsoftware engine(640, 480, 1);
  tzTextureManager* tm = engine.CreateTextureManager();
  ASSERT_NE(tm, nullptr);
  MaterialSet set;
  set.SetTextureManager(tm);
  ASSERT_EQ(set.ResizeMaterials(&engine, 2), 1);
  SceneMaterial flat = DefaultSceneMaterial();
  flat.tex[0].texmode = 0;
  flat.tex[0].baseColour = (10 << 16) | (20 << 8) | 30;
  MaterialSet::AutoSizeTextures(flat);
  EXPECT_EQ(flat.tex[0].width, 256);
  EXPECT_EQ(flat.tex[0].height, 256);
  ASSERT_EQ(set.BuildMaterialTextures(&engine, 0, flat), 1);
  SceneMaterial built = set.GetMaterial(0);
  ASSERT_NE(built.tex[0].handle, 0);
  for (int i = 0; i < 256 * 256; i += 997) EXPECT_EQ(built.tex[0].pixels[i], 0x0A141Eu);
  EXPECT_EQ(built.tex[1].handle, 0);

  // A BMP name passes the extension test but does not decode: black, then lit to 2l - 256.
  MaterialTexture t = DefaultSceneMaterial().tex[0];
  std::snprintf(t.bitmapName, sizeof t.bitmapName, "%s", "nothere.bmp");
  t.baseColour = 0xC08040;
  t.diffColour = t.specColour = 0;
  int w = 0, h = 0;
  uint32_t* unlit = LoadMaterialTexture(t, 8, 8, 0, &w, &h);
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(w, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(unlit[i], 0u);
  std::free(unlit);
  uint32_t* lit = LoadMaterialTexture(t, 8, 8, 1, &w, &h);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(R(lit[0]), 2 * 0xC0 - 256);
  EXPECT_EQ(G(lit[0]), 0);
  EXPECT_EQ(B(lit[0]), 0);
  std::free(lit);
  int pw, ph;
  EXPECT_EQ(ProbePicture("nothere.bmp", &pw, &ph), 0);
  EXPECT_EQ(ProbePicture("file.txt", &pw, &ph), 0);

  // Base 128 with black maps leaves a picture unchanged.
  uint32_t pic[16];
  for (int i = 0; i < 16; ++i) pic[i] = 0x123456u + i;
  MaterialTexture neutral = t;
  neutral.baseColour = 0x808080;
  LightTexture(pic, 4, 4, 4, neutral);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pic[i], 0x123456u + i);

  // The diffuse sphere: black outside the disc, brightest where it faces the light (0, 0, 1):
  // the centre texel gets the full colour.
  uint32_t* d = DiffuseMap(64, 64, 0xFFFFFF, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], 0u);
  EXPECT_GE(R(d[32 * 64 + 32]), 250);
  std::free(d);
  // A huge power (from a damaged file) gives what any power past the squaring's end gives.
  for (bool specular : {false, true}) {
    auto map = [&](int power) {
      uint32_t* m = specular ? SpecularMap(32, 32, 0xFFFFFF, power, 0.3f, -0.2f)
                             : DiffuseMap(32, 32, 0xFFFFFF, power, 0.3f, -0.2f);
      std::vector<uint32_t> v(m, m + 32 * 32);
      std::free(m);
      return v;
    };
    EXPECT_EQ(map(std::numeric_limits<int>::max()), map(200)) << specular;
    EXPECT_NE(map(3), map(200)) << specular;
  }
  // A light direction of undefined or infinite size (from a damaged file) lights nothing.
  for (float lx : {std::nanf(""), std::numeric_limits<float>::infinity()})
    for (bool specular : {false, true}) {
      uint32_t* m =
          specular ? SpecularMap(16, 16, 0xFFFFFF, 1, lx, 0) : DiffuseMap(16, 16, 0xFFFFFF, 1, lx, 0);
      ASSERT_NE(m, nullptr);
      for (int i = 0; i < 256; ++i) EXPECT_EQ(m[i], 0u) << lx << " " << specular << " " << i;
      std::free(m);
    }

  // BlurPass keeps the border and smooths the inside; a blur of 0.2 makes three passes.
  uint32_t img[25] = {};
  img[12] = 0xFF0000;
  BlurPass(img, 5, 5, 5);
  EXPECT_EQ(R(img[12]), 255 * 4 / 16);
  EXPECT_EQ(R(img[7]), 255 * 2 / 16);
  EXPECT_EQ(img[0], 0u);
  engine.DestroyTextureManager(tm);
}

// ---- 3VS ----

class Vs3 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kova_vs3_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    ResetReports();
    engine_ = new tz3Dsoftware(640, 480, 1);
    tm_ = engine_->CreateTextureManager();
    work_.assign(524288 / 4, 0);
    ASSERT_EQ(CreateOutroScene(engine_, tm_, work_.data()), 1);
    // Three materials in the scene ("default", "kova", "metal"), two meshes.
    scene_ = SceneFile({"KOVA", "metal"}, {{1, "KOVA"}, {2, "metal"}});
    ASSERT_EQ(LoadOutroScene(scene_.data(), scene_.size(), "s.3ds"), 1);
  }
  void TearDown() override {
    FreeOutroScene();
    engine_->DestroyTextureManager(tm_);
    delete engine_;
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Writes NUL-separated key/value pairs.
  void Write(const char* name, const std::vector<std::pair<std::string, std::string>>& kv) {
    std::ofstream out(name, std::ios::binary);
    for (const auto& p : kv) {
      out << '@' << p.first;
      out.put('\0');
      out << p.second;
      out.put('\0');
    }
  }
  static std::vector<std::pair<std::string, std::string>> Version1(int nMat, int nObj) {
    std::vector<std::pair<std::string, std::string>> kv = {
        {"n_mat", std::to_string(nMat)}, {"n_obj", std::to_string(nObj)}, {"version", "1"}, {"scale", "2.5"}};
    for (int m = 0; m < nMat; ++m) {
      std::string p = "mat" + std::to_string(m);
      kv.insert(kv.end(), {{p + "name", m == 1 ? "KOVA" : "m" + std::to_string(m)},
                           {p + "trans", "-1"},
                           {p + "wire", "0"},
                           {p + "usesectex", "1"},
                           {p + "sectype", "0"},
                           {p + "invert_tex2", "0"},
                           {p + "twosided", "0"}});
      for (int t = 0; t < 2; ++t) {
        std::string q = p + "tex" + std::to_string(t);
        kv.insert(kv.end(), {{q + "texmode", "0"},
                             {q + "bitmapname", "C:\\pics\\metal.jpg"},
                             {q + "blur", "0"},
                             {q + "base_clr", "0x102030"},
                             {q + "spec_clr", "0"},
                             {q + "spec", "4"},
                             {q + "diff_clr", "0"},
                             {q + "diff", "2"},
                             {q + "l_x", "0"},
                             {q + "l_y", "0"},
                             {q + "freeze", "0"},
                             {q + "w", "16"},
                             {q + "h", "8"}});
      }
    }
    for (int o = 0; o < nObj; ++o) {
      std::string p = "obj" + std::to_string(o);
      kv.insert(kv.end(), {{p + "visible", o == 0 ? "0" : "1"},
                           {p + "sprite", "0"},
                           {p + "sprite_w", "4"},
                           {p + "sprite_h", "4"},
                           {p + "sprite_vtx", "2"},
                           {p + "flags", "3"}});
    }
    return kv;
  }
  std::filesystem::path dir_, old_;
  tz3Dsoftware* engine_ = nullptr;
  tzTextureManager* tm_ = nullptr;
  std::vector<uint32_t> work_;
  std::vector<uint8_t> scene_;
};

TEST_F(Vs3, Version1RecordsScreenTextureAndDroppedExtras) {
  // Five materials in the file, three in the scene; three objects, two in the scene.
  auto kv = Version1(5, 3);
  kv[0].first = "N_MAT";  // keys ignore case
  Write("a.3vs", kv);
  ASSERT_EQ(LoadOutroSettings("a.3vs"), 1);
  EXPECT_EQ(ReportCount(), 0);
  EXPECT_FLOAT_EQ(OutroScene.renderer->Scale(), 2.5f);
  MaterialSet& set = *OutroScene.materials;
  ASSERT_EQ(set.Count(), 3);
  SceneMaterial m0 = set.GetMaterial(0);
  EXPECT_STREQ(m0.name, "m0");
  EXPECT_STREQ(m0.tex[0].bitmapName, "metal.jpg");  // after the last backslash
  EXPECT_EQ(m0.tex[0].baseColour, 0x102030);
  EXPECT_EQ(m0.tex[0].width, 16);
  EXPECT_NE(m0.tex[0].handle, 0);
  EXPECT_NE(m0.tex[1].handle, 0);
  // Material 1 is named kova: the screen texture, no second texture.
  SceneMaterial k = set.GetMaterial(1);
  ASSERT_NE(OutroScene.screenTexture, 0);
  EXPECT_EQ(k.tex[0].handle, OutroScene.screenTexture);
  EXPECT_EQ(k.tex[0].pixels, reinterpret_cast<uint32_t*>(work_.data()));
  EXPECT_EQ(k.tex[1].handle, 0);
  int w, h;
  ASSERT_EQ(tm_->GetTextureDim(engine_, OutroScene.screenTexture, &w, &h), 1);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(OutroScene.settings[0].visible, 0);
  EXPECT_EQ(OutroScene.settings[1].flags, 3);
  EXPECT_EQ(OutroScene.settings[1].spriteVertex, 2);
}

TEST_F(Vs3, MissingKeysUnknownVersionAndMissingFile) {
  auto kv = Version1(1, 0);
  // Drop the height of the second texture of material 0.
  for (auto it = kv.begin(); it != kv.end(); ++it)
    if (it->first == "mat0tex1h") {
      kv.erase(it);
      break;
    }
  Write("b.3vs", kv);
  EXPECT_EQ(load3vs("b.3vs"), 0);
  ASSERT_EQ(ReportCount(), 1);
  EXPECT_NE(ReportTexts()[0].find("Illegal 3VS-file"), std::string::npos);
  ResetReports();
  Write("c.3vs", {{"n_mat", "0"}, {"n_obj", "0"}, {"version", "7"}, {"scale", "0"}});
  EXPECT_EQ(load3vs("c.3vs"), 0);
  EXPECT_EQ(ReportCount(), 0);
  EXPECT_EQ(load3vs("none.3vs"), 0);
  EXPECT_EQ(ReportCount(), 0);
}

TEST_F(Vs3, VersionZeroIsConverted) {
  // No "version" key: the old keys and texture numbers 1 and 2.
  std::vector<std::pair<std::string, std::string>> kv = {
      {"n_mat", "1"},         {"n_obj", "1"},    {"scale", "0"},      {"mat0name", "old"},
      {"mat0transtype", "2"}, {"mat0wire", "0"}, {"mat0use_2nd", "1"}};
  for (int t = 1; t <= 2; ++t) {
    std::string q = "mat0tex" + std::to_string(t);
    kv.insert(kv.end(), {{q + "texmode", t == 1 ? "2" : "1"},
                         {q + "bitmapname", "x.bmp"},
                         {q + "blur", "0"},
                         {q + "base_clr", "255"},
                         {q + "spec_clr", "0"},
                         {q + "spec", "1"},
                         {q + "diff_clr", "0"},
                         {q + "diff", "1"},
                         {q + "l_x", "0"},
                         {q + "l_y", "0"},
                         {q + "use_mapping", "1"}});
  }
  kv.insert(kv.end(), {{"obj0visible", "1"},
                       {"obj0sprite", "0"},
                       {"obj0sprite_w", "1"},
                       {"obj0sprite_h", "1"},
                       {"obj0sprite_vtx", "1"},
                       {"obj0flags", "0"}});
  Write("d.3vs", kv);
  ASSERT_EQ(load3vs("d.3vs"), 1);
  SceneMaterial m = OutroScene.materials->GetMaterial(0);
  EXPECT_EQ(m.trans, 1);
  EXPECT_EQ(m.useSecondTexture, 1);
  EXPECT_EQ(m.tex[0].texmode, 0);
  EXPECT_EQ(m.tex[0].freeze, 1);
  EXPECT_EQ(m.tex[0].width, 256);  // flat: AutoSizeTextures
  EXPECT_EQ(m.tex[1].texmode, 1);
  EXPECT_EQ(m.tex[1].width, 64);  // a picture that does not decode
  EXPECT_EQ(m.tex[0].baseColour, 255);
  EXPECT_EQ(OutroScene.settings[0].flags, kObjUseMapping);
  // The 3DS material named KOVA (number 1) is beyond n_mat and keeps its own textures.
  EXPECT_EQ(OutroScene.screenTexture, 0);
}

}  // namespace

namespace {

// The real engine, with a record of what the renderer asked it to draw.
class RecordingEngine : public tz3Dsoftware {
 public:
  RecordingEngine() : tz3Dsoftware(640, 480, 1) {}
  struct Call {
    float z;  // camera-space z of the first corner
    int flags, tex1;
    bool sprite;
  };
  std::vector<Call> calls;
  int TexturedTri(const float* poly, const float* uv1, const float* uv2, const float* norm, int tex1,
                  int tex2, int flags) override {
    float p[3];
    Transform(p, poly);
    calls.push_back({p[2], flags, tex1, false});
    return tz3Dsoftware::TexturedTri(poly, uv1, uv2, norm, tex1, tex2, flags);
  }
  int Sprite3D(const float* c, float w, float h, int tex, int mode) override {
    calls.push_back({0, mode, tex, true});
    return tz3Dsoftware::Sprite3D(c, w, h, tex, mode);
  }
};

TEST(Rend3ds, SortedLateAndSpriteOrder) {
  // Materials: default (opaque), "avg" (trans 0), "add" (trans 1). Meshes: m0 add, m1 avg
  // (far), m2 opaque, m3 avg (near), m4 sprites, m5 invisible.
  std::vector<uint8_t> b =
      SceneFile({"avg", "add"}, {{1, "add"}, {1, "avg"}, {1, ""}, {1, "avg"}, {1, ""}, {1, ""}});
  Reader3DS reader;
  ASSERT_EQ(reader.load3ds(b.data(), b.size(), "x"), 1);
  ASSERT_EQ(reader.meshCount, 6);
  // Place the meshes at depths: m1 far (z 300), m3 near (z 100), the rest at 200.
  const float depth[6] = {200, 300, 200, 100, 200, 200};
  RecordingEngine engine;
  std::vector<SceneMaterial> records(3, DefaultSceneMaterial());
  records[1].trans = 0;
  records[2].trans = 1;
  std::vector<SceneMaterial*> materials = {&records[0], &records[1], &records[2]};
  std::vector<ObjectSettings> settings(6);
  settings[4].sprite = 1;
  settings[4].spriteVertex = 2;
  settings[5].visible = 0;
  rend3ds r;
  ASSERT_EQ(r.ImportScene(&engine, &reader, settings.data(), 6), 1);
  std::vector<uint32_t> target(640 * 480);
  for (int spriteVertex : {2, 1}) {
    settings[4].spriteVertex = spriteVertex;
    reader.SetFrame(0);
    for (int i = 0; i < 6; ++i) reader.meshes[i].node[11] = depth[i];
    // The hide track's value is not consulted.
    reader.meshes[2].flags &= ~k3dsMeshHideValue;
    engine.calls.clear();
    ASSERT_EQ(engine.StartRenderColorBack(target.data(), 0, 640, 480), 1);
    ASSERT_EQ(r.RenderScene(&engine, &reader, materials.data(), 3, settings.data(), 6), 1);
    engine.EndRender();
    // Opaque m2 at once; then the averaged far m1 before the near m3; then the additive m0 and
    // the sprites of m4 in scene order; m5 never.
    ASSERT_EQ(engine.calls.size(), 4u + (spriteVertex == 2 ? 3u : 1u)) << spriteVertex;
    EXPECT_EQ(engine.calls[0].flags & (TRI_AVERAGE | TRI_ADDITIVE), 0);
    EXPECT_EQ(engine.calls[0].flags & TRI_BACKSIDE, TRI_BACKSIDE);  // flag 0x04 clear
    EXPECT_EQ(engine.calls[1].flags & TRI_AVERAGE, TRI_AVERAGE);
    EXPECT_GT(engine.calls[1].z, engine.calls[2].z);  // far first
    EXPECT_EQ(engine.calls[3].flags & TRI_ADDITIVE, TRI_ADDITIVE);
    for (size_t k = 4; k < engine.calls.size(); ++k) EXPECT_TRUE(engine.calls[k].sprite);
  }
}

// A stop callback is asked every kStopCheckFaces faces; its first true leaves the rest of the
// frame undrawn.
int gAsked = 0, gStopAt = 0;
bool StopAtAsk() { return ++gAsked == gStopAt; }

TEST(Rend3ds, StopLeavesTheRestOfTheFrameUndrawn) {
  ChunkWriter w;
  w.Start();
  std::vector<uint16_t> corners;
  for (int i = 0; i < 200; ++i) corners.insert(corners.end(), {0, 1, 2});
  w.Mesh("m", {-10, 0, -10, 10, 0, -10, 0, 0, 10}, corners);
  w.End();
  w.End();
  Reader3DS reader;
  ASSERT_EQ(reader.load3ds(w.b.data(), w.b.size(), "x"), 1);
  RecordingEngine engine;
  SceneMaterial record = DefaultSceneMaterial();
  SceneMaterial* materials[1] = {&record};
  ObjectSettings settings;
  rend3ds r;
  ASSERT_EQ(r.ImportScene(&engine, &reader, &settings, 1), 1);
  std::vector<uint32_t> target(640 * 480);
  const struct {
    int stopAt, result, asked;
    size_t drawn;
  } cases[] = {{0, 1, 3, 200}, {1, 2, 1, rend3ds::kStopCheckFaces}, {3, 2, 3, 3 * rend3ds::kStopCheckFaces}};
  for (const auto& c : cases) {
    gAsked = 0;
    gStopAt = c.stopAt;
    engine.calls.clear();
    ASSERT_EQ(engine.StartRenderColorBack(target.data(), 0, 640, 480), 1);
    EXPECT_EQ(r.RenderScene(&engine, &reader, materials, 1, &settings, 1, StopAtAsk), c.result) << c.stopAt;
    engine.EndRender();
    EXPECT_EQ(gAsked, c.asked) << c.stopAt;
    EXPECT_EQ(engine.calls.size(), c.drawn) << c.stopAt;
  }
}

}  // namespace
