// Lzrw3Decompress against LZ4's and zlib's decompressors on the same mixed 8 MiB corpus.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <zlib.h>
#include "report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vfs/lzrw3.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Magazine-like files: article text, interface pictures (24-bit), a tracker module, and
// already-compressed data (JPEG, MP3) standing in as random bytes. 8 MiB in all.
std::vector<Bytes> MakeCorpus() {
  // The seed is fixed, so each run gets the same corpus. All the files draw from this one
  // generator in turn, so a change to one loop also changes the random content of those after it.
  std::mt19937 rng(20261218);
  std::vector<Bytes> files;
  static const char* words[] = {"the",      "magazine", "reader",   "<b>",   "</b>",
                                "page",     "of",       "and",      "KOVA",  "article",
                                "music",    "<p>",      "demo",     "scene", "party",
                                "\r\n",     "with",     "a",        "new",   "<img src=\"pic.jpg\">",
                                "released", "code",     "graphics", "sound"};
  for (int f = 0; f < 8; ++f) {  // 2 MiB of text
    Bytes b;
    while (b.size() < 256 * 1024) {
      const char* w = words[rng() % (sizeof words / sizeof *words)];
      b.insert(b.end(), w, w + std::strlen(w));
      b.push_back(' ');
    }
    // The last word may run past 256 KiB; this trims the file to exactly that size.
    b.resize(256 * 1024);
    files.push_back(b);
  }
  for (int f = 0; f < 6; ++f) {  // 3 MiB of pictures: gradients, flat boxes, a little dither
    Bytes b(512 * 1024);
    for (size_t i = 0; i < b.size(); i += 3) {
      // The data is treated as a picture 640 pixels wide: pixel 1000 lies at x = 360, y = 1.
      size_t px = i / 3, x = px % 640, y = px / 640;
      // The tiles are 80 by 60 pixels, and a third of them are flat boxes, shifted by f from
      // picture to picture. At x = 160, y = 60 and f = 0 the sum is 2 + 1 + 0 = 3, so that tile is
      // a box.
      bool box = (x / 80 + y / 60 + f) % 3 == 0;
      // Both forms fit in a byte: boxes reach 90 at most, and the gradient (639 + 273) / 5 = 182.
      unsigned char g = static_cast<unsigned char>(box ? 40 + f * 10 : (x + y) / 5);
      // Raising about one gradient pixel in eight by 1 breaks up the long exact repeats a smooth
      // gradient would give.
      if (!box && rng() % 8 == 0) g = static_cast<unsigned char>(g + 1);
      b[i] = g;
      // 524,288 is not a multiple of 3, so the last pixel, at 524,286, has room for only two of
      // its three bytes.
      if (i + 1 < b.size()) b[i + 1] = static_cast<unsigned char>(box ? 90 : g / 2);
      if (i + 2 < b.size()) b[i + 2] = static_cast<unsigned char>(box ? 200 : 255 - g);
    }
    files.push_back(b);
  }
  {  // 1 MiB tracker module: sparse pattern rows, then 8-bit samples
    // The buffer starts as zeros and only about a quarter of the 4-byte cells are written, two
    // bytes in each, so the pattern part stays highly repetitive.
    Bytes b(1024 * 1024, 0);
    for (size_t i = 0; i < 256 * 1024; i += 4)
      if (rng() % 4 == 0) {
        b[i] = static_cast<unsigned char>(rng() % 96);
        b[i + 1] = static_cast<unsigned char>(1 + rng() % 16);
      }
    // The samples swing between 28 and 228, so they fit in a byte. The wave's frequency changes
    // every 64 KiB: the first block has i >> 16 = 4 and so five times the base rate, the next 5
    // and so the base rate.
    for (size_t i = 256 * 1024; i < b.size(); ++i)
      b[i] = static_cast<unsigned char>(128 + 100 * std::sin(double(i) * 0.05 * (1 + (i >> 16) % 5)));
    files.push_back(b);
  }
  for (int f = 0; f < 4; ++f) {  // 2 MiB already compressed
    Bytes b(512 * 1024);
    // Random bytes hardly compress at all, which exercises the decoders on data with few or no
    // matches.
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    files.push_back(b);
  }
  return files;
}

// blocks[i] is the packed form of Corpus()[i]. The decoders take the original size from the corpus
// by that index, so the order must match. total counts the unpacked bytes, packed the compressed
// ones.
struct Packed {
  std::vector<Bytes> blocks;
  size_t total = 0, packed = 0;
};

const std::vector<Bytes>& Corpus() {
  static const std::vector<Bytes> corpus = MakeCorpus();
  return corpus;
}

size_t CorpusSize() {
  size_t n = 0;
  for (const Bytes& b : Corpus()) n += b.size();
  return n;
}

const Packed& PackedLzrw3() {
  // The packing runs once, on the first call. The benchmarks make that call before their timed
  // loops, so compression is never part of a decode time.
  static const Packed p = [] {
    Packed p;
    for (const Bytes& f : Corpus()) {
      p.blocks.push_back(kova::Lzrw3Compress(f.data(), f.size()));
      p.total += f.size();
      p.packed += p.blocks.back().size();
    }
    return p;
  }();
  return p;
}

const Packed& PackedLz4() {
  static const Packed p = [] {
    Packed p;
    for (const Bytes& f : Corpus()) {
      // LZ4_compressBound is the worst-case size, so compression can't run out of room; the vector
      // is then cut to the n bytes written. The casts to int are fine at these sizes, 1 MiB at
      // most.
      Bytes out(size_t(LZ4_compressBound(int(f.size()))));
      int n = LZ4_compress_default(reinterpret_cast<const char*>(f.data()),
                                   reinterpret_cast<char*>(out.data()), int(f.size()), int(out.size()));
      out.resize(size_t(n));
      p.blocks.push_back(out);
      p.total += f.size();
      p.packed += out.size();
    }
    return p;
  }();
  return p;
}

const Packed& PackedZlib() {
  static const Packed p = [] {
    Packed p;
    for (const Bytes& f : Corpus()) {
      // n goes in as the buffer's capacity and comes back as the compressed length, which the
      // resize then uses.
      uLongf n = compressBound(uLong(f.size()));
      Bytes out(n);
      compress2(out.data(), &n, f.data(), uLong(f.size()), Z_DEFAULT_COMPRESSION);
      out.resize(n);
      p.blocks.push_back(out);
      p.total += f.size();
      p.packed += out.size();
    }
    return p;
  }();
  return p;
}

void BM_Lzrw3Decompress(benchmark::State& state) {
  const Packed& p = PackedLzrw3();
  const auto& corpus = Corpus();
  for (auto _ : state) {
    for (size_t i = 0; i < p.blocks.size(); ++i) {
      // The decoder returns a buffer that the caller must release with free, so its allocation is
      // part of the measured time. Null means failure, and free accepts it.
      unsigned char* out = kova::Lzrw3Decompress(p.blocks[i].data(), p.blocks[i].size(), corpus[i].size());
      if (!out) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out);
      std::free(out);
    }
  }
  // The rate counts unpacked bytes, so the three decoders can be compared although their packed
  // sizes differ.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.total));
}

void BM_Lz4Decompress(benchmark::State& state) {
  const Packed& p = PackedLz4();
  const auto& corpus = Corpus();
  for (auto _ : state) {
    for (size_t i = 0; i < p.blocks.size(); ++i) {
      // Allocated per file like the archive reader does, to compare like with like.
      char* out = static_cast<char*>(std::malloc(corpus[i].size() + 1));
      // Returns the number of bytes written, or a negative value for malformed input, so one
      // comparison catches both an error and a short result.
      int n = LZ4_decompress_safe(reinterpret_cast<const char*>(p.blocks[i].data()), out,
                                  int(p.blocks[i].size()), int(corpus[i].size()));
      if (n != int(corpus[i].size())) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out);
      std::free(out);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.total));
}

void BM_ZlibInflate(benchmark::State& state) {
  const Packed& p = PackedZlib();
  const auto& corpus = Corpus();
  for (auto _ : state) {
    for (size_t i = 0; i < p.blocks.size(); ++i) {
      auto* out = static_cast<Bytef*>(std::malloc(corpus[i].size() + 1));
      // uncompress overwrites n with the length it produced, so the capacity must be set again for
      // each file.
      uLongf n = uLongf(corpus[i].size());
      if (uncompress(out, &n, p.blocks[i].data(), uLong(p.blocks[i].size())) != Z_OK)
        state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out);
      std::free(out);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.total));
}

BENCHMARK(BM_Lzrw3Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Console output plus the decode rate of each benchmark for the summary lines: the
// median of the repetitions (the machines this runs on are shared and noisy).
class RateReporter : public benchmark::ConsoleReporter {
 public:
  // A second entry, under the name plus "/median", marks that a median has been stored.
  std::map<std::string, double> rate;  // bytes per second
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      // Single runs overwrite one another until the median arrives and replaces them; after that
      // the marker entry keeps single runs out. Without repetitions there is no median, and the
      // one run's rate stands. The other aggregates are passed over.
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (median || (r.run_type == Run::RT_Iteration && !rate.count(r.run_name.function_name + "/median")))
        rate[r.run_name.function_name] = it->second;
      if (median) rate[r.run_name.function_name + "/median"] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Five repetitions unless the caller chooses; the summary uses their medians.
  std::vector<char*> args(argv, argv + argc);
  // A writable array, because the argument list holds char* and not const char*. It is static, so
  // the pointer remains valid throughout.
  static char repetitions[] = "--benchmark_repetitions=5";
  bool chosen = false;
  // Compares only the 23 characters of the flag's name, so any value after it, such as "=3", also
  // counts as chosen.
  for (int i = 1; i < argc; ++i) chosen |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!chosen) args.push_back(repetitions);
  int count = int(args.size());
  // The count is taken first, so the closing null isn't counted as an argument, just as argv[argc]
  // is null in main.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  // Check the round trip before timing anything.
  for (size_t i = 0; i < Corpus().size(); ++i) {
    const Bytes& b = PackedLzrw3().blocks[i];
    unsigned char* out = kova::Lzrw3Decompress(b.data(), b.size(), Corpus()[i].size());
    // A fast decoder with wrong output would make the timings meaningless, so a mismatch ends the
    // program before any benchmark runs.
    if (!out || std::memcmp(out, Corpus()[i].data(), Corpus()[i].size()) != 0) {
      std::fprintf(stderr, "LZRW3 round trip failed on file %zu\n", i);
      return 1;
    }
    std::free(out);
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double mb = 1e6;
  // A benchmark that was filtered out gives 0 here; the checks below keep those zeros out of the
  // divisions.
  double lzrw3 = reporter.rate["BM_Lzrw3Decompress"], lz4 = reporter.rate["BM_Lz4Decompress"],
         zlib = reporter.rate["BM_ZlibInflate"];
  double total = double(CorpusSize());
  std::printf("\ncorpus: %.1f MiB in %zu files\n", total / 1048576.0, Corpus().size());
  // Speeds are in units of 1,000,000 bytes, while the corpus size above is in MiB. The ratio is
  // packed over unpacked size, so 0.400 means 40% of the original and smaller is better.
  std::printf("lzrw3 decode  %8.1f MB/s  ratio %.3f\n", lzrw3 / mb, double(PackedLzrw3().packed) / total);
  std::printf("lz4 decode    %8.1f MB/s  ratio %.3f\n", lz4 / mb, double(PackedLz4().packed) / total);
  std::printf("zlib inflate  %8.1f MB/s  ratio %.3f\n", zlib / mb, double(PackedZlib().packed) / total);
  if (lz4 > 0 && zlib > 0)
    std::printf("lzrw3 / zlib = %.2fx (goal >= 2), lzrw3 / lz4 = %.2fx (goal >= 0.5)\n", lzrw3 / zlib,
                lzrw3 / lz4);
  if (lzrw3 > 0 && lz4 > 0 && zlib > 0) {
    // ReportRow wants seconds, so each rate becomes the time for one pass over the corpus:
    // 8,388,608 bytes at 1e9 bytes a second take about 0.0084 s. Peer time over our time then
    // equals our rate over the peer's, the same ratios as printed above.
    kova::bench::ReportRow("vfs/lzrw3_vs_zlib_inflate_8MiB", total / lzrw3, total / zlib, 2.0);
    kova::bench::ReportRow("vfs/lzrw3_vs_lz4_8MiB", total / lzrw3, total / lz4, 0.5);
  }
  return 0;
}
