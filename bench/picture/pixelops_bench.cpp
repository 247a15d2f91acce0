// Whole-frame pixel operations against their nearest pixman operation and memcpy, with ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/pixelops_paths.h"
#include "report.h"

#if defined(KOVA_BENCH_PRESENT)
#include <cstdlib>
#include "display/display.h"
#endif

namespace {

// 307,200 pixels, or 1,228,800 bytes at 4 bytes each.
constexpr int kW = 640, kH = 480, kN = kW * kH;

// The fixed seed gives the same pixels in each run. dst is shared by all the benchmarks and not
// refilled, so one starts with what the previous one left there.
struct Frames {
  std::vector<uint32_t> a, b, dst;
  Frames() : a(kN), b(kN), dst(kN) {
    std::mt19937 rng(5);
    for (int i = 0; i < kN; ++i) {
      a[i] = rng();
      // About one pixel in eight is 0, for the keyed copy.
      b[i] = (rng() % 8 == 0) ? 0 : rng();
      dst[i] = rng();
    }
  }
};
Frames& F() {
  static Frames f;
  return f;
}

// The image borrows the vector's pixels without copying them, so the vector must outlive it and
// keep its size. The last argument is the row stride in bytes, 640 * 4 = 2560. The caller releases
// the image.
pixman_image_t* Wrap(std::vector<uint32_t>& v, pixman_format_code_t format) {
  return pixman_image_create_bits(format, kW, kH, v.data(), kW * 4);
}

// ---------------------------------------------------------------- baseline

void BM_memcpy(benchmark::State& s) {
  for (auto _ : s) {
    // The copy is the same in each iteration; ClobberMemory makes its writes count as observed, so
    // the compiler can't drop the repeats.
    std::memcpy(F().dst.data(), F().a.data(), kN * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_memcpy);

// ---------------------------------------------------------------- ours

#define KOVA_OURS(name, call)           \
  void BM_##name(benchmark::State& s) { \
    auto& f = F();                      \
    for (auto _ : s) {                  \
      call;                             \
      benchmark::ClobberMemory();       \
    }                                   \
  }                                     \
  BENCHMARK(BM_##name);

// The call's commas sit inside its parentheses, so the macro takes it as one argument, and f in it
// is the reference declared in the macro's body. DarkenPixels and BrightenPixels have no source
// picture: they work on dst in place, so each iteration starts from the last one's result.
KOVA_OURS(CopyPicture, kova::CopyPicture(f.dst.data(), kW, kH, 0, 0, f.a.data(), kW, kH))
KOVA_OURS(AddPicture, kova::AddPicture(f.dst.data(), kW, kH, 0, 0, f.a.data(), kW, kH))
KOVA_OURS(CopyPictureKeyed, kova::CopyPictureKeyed(f.dst.data(), kW, kH, 0, 0, f.b.data(), kW, kH))
KOVA_OURS(CrossFade, kova::CrossFade(f.dst.data(), f.a.data(), f.b.data(), 100, kN))
KOVA_OURS(HalfMix, kova::HalfMix(f.dst.data(), f.a.data(), kN))
KOVA_OURS(SubtractiveFade, kova::SubtractiveFade(f.dst.data(), f.a.data(), 100, kN))
KOVA_OURS(DarkenPixels, kova::DarkenPixels(f.dst.data(), kN, 3))
KOVA_OURS(BrightenPixels, kova::BrightenPixels(f.dst.data(), kN, 3))
KOVA_OURS(portable_AddPicture, kova::portable::AddPicture(f.dst.data(), kW, kH, 0, 0, f.a.data(), kW, kH))
KOVA_OURS(portable_CrossFade, kova::portable::CrossFade(f.dst.data(), f.a.data(), f.b.data(), 100, kN))
#if defined(KOVA_HAVE_SSE2_PIXELOPS)
// The SSE2 path on its own, for the processors without AVX2.
KOVA_OURS(sse2_AddPicture, kova::sse2::AddPicture(f.dst.data(), kW, kH, 0, 0, f.a.data(), kW, kH))
KOVA_OURS(sse2_SubtractiveFade, kova::sse2::SubtractiveFade(f.dst.data(), f.a.data(), 100, kN))
#endif

// ---------------------------------------------------------------- pixman peers

// Composites src (with an optional mask) onto dst over the whole frame.
void Pixman(benchmark::State& s, pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
  // Only the destination is made and released here; src and mask stay the caller's to release. A
  // null mask means none is applied.
  pixman_image_t* dst = Wrap(F().dst, PIXMAN_a8r8g8b8);
  for (auto _ : s) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(dst);
}

// Only the alpha of a mask matters here, so the colour channels are left at 0. pixman's colour
// channels are 16 bits wide.
pixman_image_t* SolidMask(uint16_t alpha) {
  pixman_color_t c = {0, 0, 0, alpha};
  return pixman_image_create_solid_fill(&c);
}
// With alpha 0, an ADD of this colour raises red, green and blue and leaves the destination's
// alpha as it was.
pixman_image_t* Solid(uint16_t grey) {
  pixman_color_t c = {grey, grey, grey, 0};
  return pixman_image_create_solid_fill(&c);
}

void BM_pixman_SRC(benchmark::State& s) {
  pixman_image_t* src = Wrap(F().a, PIXMAN_a8r8g8b8);
  Pixman(s, PIXMAN_OP_SRC, src, nullptr);
  pixman_image_unref(src);
}
BENCHMARK(BM_pixman_SRC);

void BM_pixman_ADD(benchmark::State& s) {
  pixman_image_t* src = Wrap(F().a, PIXMAN_a8r8g8b8);
  Pixman(s, PIXMAN_OP_ADD, src, nullptr);
  pixman_image_unref(src);
}
BENCHMARK(BM_pixman_ADD);

// The zero pixels in b are fully transparent as well as black, so OVER leaves the destination
// unchanged there, much as a keyed copy skips them.
void BM_pixman_OVER(benchmark::State& s) {
  pixman_image_t* src = Wrap(F().b, PIXMAN_a8r8g8b8);
  Pixman(s, PIXMAN_OP_OVER, src, nullptr);
  pixman_image_unref(src);
}
BENCHMARK(BM_pixman_OVER);

void BM_pixman_OVER_constant_mask(benchmark::State& s) {
  // The x8 format ignores the random top byte and treats each source pixel as opaque, so the mask
  // alone sets the blend weight.
  pixman_image_t* src = Wrap(F().b, PIXMAN_x8r8g8b8);
  // Multiplying by 257 repeats an 8-bit value in both bytes: 100 becomes 25700, or 0x6464, which
  // is 100/255 of full scale, about 39%.
  pixman_image_t* mask = SolidMask(100 * 257);
  Pixman(s, PIXMAN_OP_OVER, src, mask);
  pixman_image_unref(mask);
  pixman_image_unref(src);
}
BENCHMARK(BM_pixman_OVER_constant_mask);

void BM_pixman_ADD_solid(benchmark::State& s) {
  // 3 * 257 = 0x0303, the 16-bit form of 3, the same step that DarkenPixels and BrightenPixels are
  // given.
  pixman_image_t* src = Solid(3 * 257);
  Pixman(s, PIXMAN_OP_ADD, src, nullptr);
  pixman_image_unref(src);
}
BENCHMARK(BM_pixman_ADD_solid);

#if defined(KOVA_BENCH_PRESENT)
// A cross-fade frame and its Present, as every fading screen does it (the back buffer's
// depth is the desktop's: KOVA_HEADLESS_DEPTH in headless runs).
void BM_CrossFade_Present(benchmark::State& s) {
  // Present needs the display that main opens before it runs the benchmarks.
  auto& f = F();
  for (auto _ : s) {
    kova::CrossFade(f.dst.data(), f.a.data(), f.b.data(), 100, kN);
    kova::Present(f.dst.data(), kN);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrossFade_Present);
#endif

// Keeps each benchmark's time per iteration for the ratio table: the median when repeated,
// else the single run.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Times are in nanoseconds, the library's default unit, since no benchmark here sets another;
  // the divisions by 1000 and the 1e-9 factors in main depend on that.
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      // With repetitions the first run is stored, later runs are ignored, and the median then
      // replaces it. Runs of 230, 200 and 210 store 230 first and end with 210. Other aggregates,
      // such as the mean, are not kept.
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") ns[name] = r.GetAdjustedRealTime();
      } else if (!ns.count(name)) {
        ns[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
#if defined(KOVA_BENCH_PRESENT)
  // The final 0 keeps a platform already set in the environment.
  setenv("KOVA_PLATFORM", "headless", 0);
  if (!kova::OpenDisplay(kW, kH, 32, 1, "KOVA")) std::fprintf(stderr, "no display for Present\n");
#endif
  benchmark::Initialize(&argc, argv);
  Collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  // Gives 0 for a benchmark that did not run, whether filtered out on the command line or not
  // built, as the SSE2 ones may be.
  auto t = [&](const char* n) { return c.ns.count(n) ? c.ns[n] : 0.0; };
  const double copy = t("BM_memcpy");
  struct Pair {
    const char* ours;
    const char* peer;
  };
  const Pair pairs[] = {
      {"BM_CopyPicture", "BM_pixman_SRC"},
      {"BM_AddPicture", "BM_pixman_ADD"},
      {"BM_CrossFade", "BM_pixman_OVER_constant_mask"},
      {"BM_HalfMix", "BM_pixman_OVER_constant_mask"},
      {"BM_SubtractiveFade", "BM_pixman_ADD"},
      {"BM_CopyPictureKeyed", "BM_pixman_OVER"},
      {"BM_DarkenPixels", "BM_pixman_ADD_solid"},
      {"BM_BrightenPixels", "BM_pixman_ADD_solid"},
      {"BM_portable_AddPicture", "BM_pixman_ADD"},
      {"BM_portable_CrossFade", "BM_pixman_OVER_constant_mask"},
      {"BM_sse2_AddPicture", "BM_pixman_ADD"},
      {"BM_sse2_SubtractiveFade", "BM_pixman_ADD"},
  };
  std::printf("\n640x480 frame                  ours us   peer us  peer/ours  memcpy/ours  peer\n");
  for (const Pair& p : pairs) {
    const double o = t(p.ours), q = t(p.peer);
    // Drops pairs with a side that did not run, which also keeps the divisions below from dividing
    // by zero.
    if (o <= 0 || q <= 0) continue;
    // The ratio is peer time over our time: 150 us against 100 us prints 1.50x, and above 1 we are
    // faster. The + 3 skips "BM_".
    std::printf("%-28s %9.1f %9.1f %9.2fx %10.2fx   %s\n", p.ours + 3, o / 1000, q / 1000, q / o, copy / o,
                p.peer + 3);
    // The portable and SSE2 variants appear in the printed table but get no report row. The + 10
    // below skips "BM_pixman_", so a row is named like picture/AddPicture_vs_pixman_ADD.
    if (std::strncmp(p.ours, "BM_portable_", 12) != 0 && std::strncmp(p.ours, "BM_sse2_", 8) != 0)
      kova::bench::ReportRow(("picture/" + std::string(p.ours + 3) + "_vs_pixman_" + (p.peer + 10)).c_str(),
                             o * 1e-9, q * 1e-9, 1.0);
  }
#if defined(KOVA_BENCH_PRESENT)
  // The peer here is the limit itself, 0.001 s, so a ratio of 1 or more means the frame fits in
  // it.
  if (t("BM_CrossFade_Present") > 0) {
    std::printf("CrossFade + Present (%d-bit back buffer): %.1f us a frame (goal: under 1000 us)\n",
                kova::PixelDepth, t("BM_CrossFade_Present") / 1000);
    kova::bench::ReportRow("picture/CrossFade_and_Present_vs_1ms", t("BM_CrossFade_Present") * 1e-9, 0.001,
                           1.0);
  }
#endif
  benchmark::Shutdown();
  return 0;
}
