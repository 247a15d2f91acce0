// Benchmark: 20,000 textured, z-buffered triangles at 640 x 380 through tz3Dsoftware, and the
// same triangles with the same textures (nearest filtering, depth test) through Mesa's
// software renderer on one thread. Prints ms per frame for both and the ratio.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics3d/engine.h"
#include "report.h"
#include "scene_util.h"

namespace {

using namespace kova;

constexpr int kW = 640, kH = 380;
constexpr int kLayers = 10, kCols = 40, kRows = 25;  // 10 x 40 x 25 x 2 = 20,000 triangles
constexpr float kFocal = kW * 0.5f;                  // zoom 1

struct Scene {
  // Camera-space triangles: positions, uv; one texture per layer.
  std::vector<float> pos, uv;
  std::vector<int> layerTex;
  std::vector<std::vector<uint32_t>> textures;
};

// Wavy, tilted sheets from far to near, each a grid of small triangles. The far scene's
// triangles span little depth (affine fills); the near one's waves are deep (perspective).
Scene MakeScene(bool near) {
  Scene s;
  for (int t = 0; t < 4; ++t) {
    std::vector<uint32_t> tex = t % 2 ? scene::LightTexture() : scene::TileTexture();
    for (auto& p : tex) p ^= 0x00102030u * t;
    s.textures.push_back(tex);
  }
  for (int l = 0; l < kLayers; ++l) {
    s.layerTex.push_back(l % 4);
    float z0 = near ? 12 - l * 0.6f : 30 - l * 2.2f;
    const float wave = near ? 3.0f : 0.8f;
    auto vertex = [&](int i, int j, float* p, float* uv) {
      float u = float(i) / kCols, v = float(j) / kRows;
      p[0] = (u - 0.5f) * z0 * 1.7f + std::sin(v * 6 + l) * 0.3f;
      p[1] = (v - 0.5f) * z0 * 1.0f;
      p[2] = z0 + std::sin(u * 9 + l) * wave + v * 3;
      uv[0] = u * 4;
      uv[1] = v * 3;
    };
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kCols; ++i) {
        float p[4][3], q[4][2];
        vertex(i, j, p[0], q[0]);
        vertex(i + 1, j, p[1], q[1]);
        vertex(i + 1, j + 1, p[2], q[2]);
        vertex(i, j + 1, p[3], q[3]);
        const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (auto& k : tri)
          for (int c : k) {
            s.pos.insert(s.pos.end(), p[c], p[c] + 3);
            s.uv.insert(s.uv.end(), q[c], q[c] + 2);
          }
      }
  }
  return s;
}

bool gNear = false;  // which scene the frames draw
const Scene& TheScene() {
  static Scene far = MakeScene(false), near = MakeScene(true);
  return gNear ? near : far;
}

// ---- ours ----
struct Kova {
  std::unique_ptr<tz3Dsoftware> engine = std::make_unique<tz3Dsoftware>(640, 480, 1);
  std::vector<int> handles;
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  Kova() {
    for (auto& t : const_cast<Scene&>(TheScene()).textures)  // both scenes share textures
      handles.push_back(engine->DirectNewTexture("t", t.data(), 64, 64, 0));
  }
  void Frame() {
    const Scene& s = TheScene();
    engine->StartRenderColorBack(screen.data(), 0, kW, kH);
    const int perLayer = kCols * kRows * 2;
    for (int t = 0; t < kLayers * perLayer; ++t)
      engine->TexturedTri(&s.pos[9 * t], &s.uv[6 * t], nullptr, nullptr, handles[s.layerTex[t / perLayer]], 0,
                          TRI_TWOSIDED);
    engine->EndRender();
  }
};

// ---- Mesa ----
struct Mesa {
  OSMesaContext ctx = nullptr;
  std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH);
  std::vector<GLuint> tex;
  std::vector<float> verts[2];  // GL eye space (x, -y, -z) of the far and the near scene
  std::string renderer;
  Mesa() {
    ctx = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, screen.data(), GL_UNSIGNED_BYTE, kW, kH)) {
      std::fprintf(stderr, "OSMesa context failed\n");
      std::exit(1);
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const Scene& s = TheScene();
    tex.resize(s.textures.size());
    glGenTextures(static_cast<GLsizei>(tex.size()), tex.data());
    for (size_t i = 0; i < tex.size(); ++i) {
      glBindTexture(GL_TEXTURE_2D, tex[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.textures[i].data());
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The same focal length; rows top down, so y is flipped by the frustum.
    const double n = 5.0, hw = kW / 2.0 / kFocal * n, hh = kH / 2.0 / kFocal * n;
    glFrustum(-hw, hw, -hh, hh, n, 20000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (bool n : {false, true}) {
      gNear = n;
      const Scene& sc = TheScene();
      for (size_t i = 0; i < sc.pos.size(); i += 3) {
        verts[n].push_back(sc.pos[i]);
        verts[n].push_back(-sc.pos[i + 1]);
        verts[n].push_back(-sc.pos[i + 2]);
      }
    }
    gNear = false;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  ~Mesa() { OSMesaDestroyContext(ctx); }
  void Frame() {
    const Scene& s = TheScene();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int perLayer = kCols * kRows * 2 * 3;
    for (int l = 0; l < kLayers; ++l) {
      glBindTexture(GL_TEXTURE_2D, tex[s.layerTex[l]]);
      glVertexPointer(3, GL_FLOAT, 0, &verts[gNear][3 * perLayer * l]);
      glTexCoordPointer(2, GL_FLOAT, 0, &s.uv[2 * perLayer * l]);
      glDrawArrays(GL_TRIANGLES, 0, perLayer);
    }
    glFinish();
  }
};

Kova* gKova = nullptr;
Mesa* gMesa = nullptr;

void BM_Kova(benchmark::State& state) {
  gNear = false;
  for (auto _ : state) gKova->Frame();
}
void BM_Mesa(benchmark::State& state) {
  gNear = false;
  for (auto _ : state) gMesa->Frame();
}
void BM_KovaNear(benchmark::State& state) {
  gNear = true;
  for (auto _ : state) gKova->Frame();
}
void BM_MesaNear(benchmark::State& state) {
  gNear = true;
  for (auto _ : state) gMesa->Frame();
}
BENCHMARK(BM_Kova)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Mesa)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KovaNear)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MesaNear)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> msPerFrame;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0)
        msPerFrame[r.benchmark_name().substr(0, r.benchmark_name().find('/'))] =
            r.real_accumulated_time * 1000.0 / r.iterations;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Mesa on one thread: llvmpipe without worker threads unless the caller chose a driver.
  setenv("LP_NUM_THREADS", "0", 1);
  setenv("GALLIUM_DRIVER", getenv("GALLIUM_DRIVER") ? getenv("GALLIUM_DRIVER") : "llvmpipe", 1);
  benchmark::Initialize(&argc, argv);
  Kova kova;
  Mesa mesa;
  gKova = &kova;
  gMesa = &mesa;
  kova.Frame();
  mesa.Frame();
  // Both draw the same picture: count the pixels that match within a small tolerance (the two
  // rasterisers' rules for edges and texel centres differ a little).
  int covered = 0, close = 0;
  for (int i = 0; i < kW * kH; ++i) {
    uint32_t a = kova.screen[i] & 0xFFFFFF, b = mesa.screen[i] & 0xFFFFFF;
    if (!a && !b) continue;
    ++covered;
    if (a == b) ++close;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("triangles per frame: %d at %dx%d; identical pixels (far scene): %.1f%% of %d covered\n",
              kLayers * kCols * kRows * 2, kW, kH, covered ? 100.0 * close / covered : 0.0, covered);
  for (const char* scene : {"", "Near"}) {
    double ours = reporter.msPerFrame[std::string("BM_Kova") + scene];
    double peer = reporter.msPerFrame[std::string("BM_Mesa") + scene];
    const char* label = *scene ? "near scene (perspective fills)" : "far scene (affine fills)";
    std::printf("%s: tz3Dsoftware %.3f ms/frame, Mesa %s (1 thread) %.3f ms/frame, ratio Mesa/ours %.2fx\n",
                label, ours, mesa.renderer.c_str(), peer, ours > 0 ? peer / ours : 0.0);
    if (ours > 0 && peer > 0)
      kova::bench::ReportRow(*scene ? "graphics3d/20000_triangles_near_vs_mesa_1_thread"
                                    : "graphics3d/20000_triangles_far_vs_mesa_1_thread",
                             ours * 1e-3, peer * 1e-3, 1.0);
  }
  return 0;
}
