// One 640 x 480 frame converted at each depth by ConvertPixels, by SDL_ConvertPixels into the
// same surface format, and copied with memcpy; prints the ratios at the end of the run.
// (SDL is included here only as the peer being measured.)
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "report.h"

namespace {

// Built on the first call and kept, from a fixed seed, so that the benchmarks all read the same
// pixels. The mask clears the top byte, which the 0x00RRGGBB layout leaves unused.
const std::vector<uint32_t>& Frame() {
  static std::vector<uint32_t> frame = [] {
    std::vector<uint32_t> f(kova::kFramePixels);
    std::mt19937 rng(7);
    for (auto& p : f) p = rng() & 0x00FFFFFF;
    return f;
  }();
  return frame;
}

int BytesPerPixel(int depth) { return depth == 32 ? 4 : depth == 24 ? 3 : 2; }

// RGB888 is SDL's 32-bit format with an unused top byte, the same one BM_SdlConvertPixels names
// for its source, so at depth 32 SDL has no channels to rearrange.
Uint32 SdlFormat(int depth) {
  switch (depth) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

void BM_ConvertPixels(benchmark::State& state) {
  int depth = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(kova::kFramePixels * 4);
  for (auto _ : state) {
    kova::ConvertPixelsTo(depth, out.data(), Frame().data(), kova::kFramePixels);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_SdlConvertPixels(benchmark::State& state) {
  int depth = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(kova::kFramePixels * 4);
  // Rows are packed without padding: at depth 24 a row of 640 pixels takes 1,920 bytes.
  int pitch = kova::kFrameWidth * BytesPerPixel(depth);
  for (auto _ : state) {
    if (SDL_ConvertPixels(kova::kFrameWidth, kova::kFrameHeight, SDL_PIXELFORMAT_RGB888, Frame().data(),
                          kova::kFrameWidth * 4, SdlFormat(depth), out.data(), pitch) != 0) {
      // The loop has to be left by hand after SkipWithError. The run is then marked as failed, the
      // reporter drops it, and main prints no ratio for that depth.
      state.SkipWithError(SDL_GetError());
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> out(kova::kFramePixels * 4);
  for (auto _ : state) {
    std::memcpy(out.data(), Frame().data(), kova::kFramePixels * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The argument becomes part of the name, as in BM_ConvertPixels/16, which main rebuilds to look up
// the times.
BENCHMARK(BM_ConvertPixels)->Arg(15)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_SdlConvertPixels)->Arg(15)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_Memcpy);

// Keeps each run's time per frame so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only plain runs count, not means or other aggregates. Dividing by the unit's multiplier
    // gives seconds, and 1e9 turns them into nanoseconds: 2 ms is 2 * 1e9 / 1e3 = 2,000,000.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        ns[r.benchmark_name()] =
            r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double copy = reporter.ns["BM_Memcpy"];
  for (int depth : {15, 16, 24, 32}) {
    std::string d = std::to_string(depth);
    double ours = reporter.ns["BM_ConvertPixels/" + d];
    double sdl = reporter.ns["BM_SdlConvertPixels/" + d];
    // A filtered or failed benchmark has no entry and reads as 0; skipping the depth keeps zero
    // out of the divisions below.
    if (ours <= 0 || sdl <= 0 || copy <= 0) continue;
    std::printf(
        "depth %2d: ConvertPixels %7.1f us/frame, SDL_ConvertPixels %7.1f us (%.2fx faster), "
        "memcpy %6.1f us (ours takes %.2fx memcpy)\n",
        depth, ours / 1000, sdl / 1000, sdl / ours, copy / 1000, ours / copy);
    kova::bench::ReportRow(("display/convert_" + d + "_vs_sdl").c_str(), ours * 1e-9, sdl * 1e-9, 1.0);
    if (depth == 16 || depth == 32)
      kova::bench::ReportRow(("display/convert_" + d + "_vs_2x_memcpy").c_str(), ours * 1e-9, 2 * copy * 1e-9,
                             1.0);
  }
  benchmark::Shutdown();
  return 0;
}
