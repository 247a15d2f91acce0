// Benchmark: one frame of the demo issue's 3D outro as the screen draws it (SetFrame,
// ApplyMorph, camera, RenderScene into the 640 x 360 band, scroller text), against the 5 ms
// goal; and SetFrame alone against lib3ds evaluating the same file (lib3ds_file_eval).
#include <benchmark/benchmark.h>
#include <lib3ds/file.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../report.h"
#include "graphics3d/engine.h"
#include "graphics3d/reader3ds.h"
#include "graphics3d/scene.h"
#include "platform/platform.h"
#include "screens/outro3d.h"
#include "text/glyph.h"
#include "text/text.h"

namespace {

using namespace kova;

// Everything both sides need is loaded once. The constructor returns at the first step that fails,
// so ok becomes true only after the scene, its settings and lib3ds's own copy of the file have all
// loaded; OutroScene and peer may be used only after testing it.
struct Demo {
  tz3Dsoftware* engine = nullptr;
  tzTextureManager* tm = nullptr;
  std::vector<uint32_t> work, band, page;
  ScrollerText scroller;
  Lib3dsFile* peer = nullptr;
  bool ok = false;

  Demo() {
    // This moves the whole process, because the scene, settings and credits below are opened by
    // relative name.
    std::filesystem::current_path(std::string(KOVA_BINARY_DIR) + "/demo/content");
    std::vector<unsigned char> scene;
    kova::platform::ReadHostFile("outro.3ds", kMax3dsFileBytes, &scene);
    engine = new tz3Dsoftware(640, 480, 1);
    tm = engine->CreateTextureManager();
    work.assign(524288 / 4, 0);
    band.assign(640 * 360, 0);
    page.assign(640 * 480, 0x00336699);
    if (!CreateOutroScene(engine, tm, work.data())) return;
    if (!LoadOutroScene(scene.data(), scene.size(), "outro.3ds")) return;
    if (!LoadOutroSettings("outro.3vs")) return;
    UpdateScreenTexture(work.data(), page.data());
    InitGlyphRenderer();
    scroller = LoadScrollerText("credits.txt");
    // Frame sets only the text target, so it draws and measures with the font, size and colour
    // chosen here.
    ResetText(kova::Frame(band.data(), 640, 360));
    SelectFont("verdana", 0, 0, 0);
    SetTextSize(10);
    SetTextColor(255, 255, 255);
    peer = lib3ds_file_load("outro.3ds");
    ok = peer != nullptr;
  }

  // t is in seconds and the scene runs at 30 frames a second, so 2.5 becomes scene frame 75. The
  // morph and the camera both read the reader's state, so SetFrame comes first.
  void Frame(float t) {
    float flip[16];
    engine->CreateIdentityMatrix(flip);
    // Element 5 is the y scale on the matrix diagonal; -1 mirrors the vertical axis.
    flip[5] = -1;
    engine->StartRenderColorBack(band.data(), 0, 640, 360);
    OutroScene.reader->SetFrame(t * 30);
    OutroScene.reader->ApplyMorph();
    OutroScene.renderer->SetSceneCamera(engine, OutroScene.reader, 0, 1.0f, flip);
    OutroScene.renderer->RenderScene(engine, OutroScene.reader, OutroScene.materials->Materials(),
                                     OutroScene.materials->Count(), OutroScene.settings,
                                     OutroScene.settingsCount);
    engine->EndRender();
    // The scroller as the screen writes it, placed so that every line is on the band.
    SetTextTarget(kova::Frame(band.data(), 640, 360));
    int y = 20;
    for (int i = 0; i < scroller.count && y < 360; ++i, y += 20)
      Write(scroller.lines[i], 640 - TextWidth(scroller.lines[i]) - 20, y);
  }
};

// The first call does all the loading. The benchmarks call this ahead of their loops, which keeps
// that cost out of the timings.
Demo& TheDemo() {
  static Demo demo;
  return demo;
}

// Seconds per call of f, over enough calls for about 0.3 s.
template <typename F>
double Time(F f) {
  using clock = std::chrono::steady_clock;
  // At least one call is made, so the division by n is defined. f receives the call's index, which
  // the callers turn into a frame number.
  int n = 0;
  auto start = clock::now();
  double elapsed = 0;
  while (elapsed < 0.3) {
    f(n++);
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  }
  return elapsed / n;
}

void BM_OutroFrame(benchmark::State& state) {
  Demo& d = TheDemo();
  if (!d.ok) {
    state.SkipWithError("demo scene did not load");
    return;
  }
  int i = 0;
  // Cycles through scene frames 0 to 299, just under ten seconds of animation.
  for (auto _ : state) d.Frame((i++ % 300) / 30.0f);
}
BENCHMARK(BM_OutroFrame)->Unit(benchmark::kMillisecond);

void BM_SetFrameOurs(benchmark::State& state) {
  Demo& d = TheDemo();
  int i = 0;
  for (auto _ : state) d.ok ? (void)OutroScene.reader->SetFrame(static_cast<float>(i++ % 300)) : void();
}
BENCHMARK(BM_SetFrameOurs)->Unit(benchmark::kMicrosecond);

void BM_SetFrameLib3ds(benchmark::State& state) {
  Demo& d = TheDemo();
  int i = 0;
  for (auto _ : state)
    if (d.ok) lib3ds_file_eval(d.peer, static_cast<float>(i++ % 300));
}
BENCHMARK(BM_SetFrameLib3ds)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Demo& d = TheDemo();
  if (!d.ok) return 1;
  // The table rows, both sides measured here in the same run.
  double frame = Time([&](int n) { d.Frame((n % 300) / 30.0f); });
  kova::bench::ReportRow("graphics3d/outro frame (demo scene, vs 5 ms goal)", frame, 0.005, 1.0);
  // Both sides step through the same frames, starting from 0.
  double ours = Time([&](int n) { OutroScene.reader->SetFrame(static_cast<float>(n % 300)); });
  double peer = Time([&](int n) { lib3ds_file_eval(d.peer, static_cast<float>(n % 300)); });
  kova::bench::ReportRow("graphics3d/SetFrame (demo scene, vs lib3ds_file_eval)", ours, peer, 1.0);
  benchmark::Shutdown();
  return 0;
}
