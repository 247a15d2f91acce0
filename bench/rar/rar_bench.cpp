// Extracting a large RAR 2.x entry: our reader against unar on the same archive in the same run.
// No RAR archiver exists here, so the archive is written by the test writer from the public
// fixtures' contents: a 16 MB multimedia-mode entry (the fixture's WAV, 2 channels, as the
// fixture itself is packed) and a 16 MB LZ entry (the fixtures' program, picture and text).
// unar is measured as a whole process; ours both in process and as a whole process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/platform.h"
#include "rar_writer.h"
#include "report.h"
#include "vfs/rar/rar.h"

extern char** environ;

namespace {

using kova::testing::Bytes;

const std::string kArchive = std::string(KOVA_BINARY_DIR) + "/rar_bench_large.rar";
constexpr size_t kEntrySize = 16u << 20;

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

Bytes Entry(const std::string& archive, const char* name) {
  kova::RarData d;
  kova::RarExtractArchive((std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/rar/" + archive).c_str(), name, "",
                          0, &d);
  return Bytes(d.bytes.get(), d.bytes.get() + d.size);
}

// Repeats the source up to kEntrySize, each copy slightly changed so that matches stay local.
Bytes Grow(const Bytes& source) {
  Bytes out;
  out.reserve(kEntrySize);
  for (uint32_t copy = 0; out.size() < kEntrySize; ++copy)
    for (size_t i = 0; i < source.size() && out.size() < kEntrySize; ++i)
      out.push_back(uint8_t(source[i] + ((i * 7 + copy) % 61 == 0)));
  return out;
}

bool WriteArchive() {
  const Bytes wave = ReadFile(std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/rar/BoatModernEnglish.wav");
  Bytes mixed = Entry("Rar2.rar", "exe\\test.exe");
  for (const char* n : {"jpg\\test.jpg", "????.txt"}) {
    const Bytes b = Entry("Rar2.rar", n);
    mixed.insert(mixed.end(), b.begin(), b.end());
  }
  if (wave.empty() || mixed.size() < 100000) return false;
  const Bytes archive = kova::testing::BuildArchive({
      {"LARGE.WAV", Grow(wave), true, {2, 1 << 17}},
      {"LARGE.BIN", Grow(mixed), true, {0, 1 << 16, 16}},
  });
  std::ofstream f(kArchive, std::ios::binary);
  f.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  return bool(f);
}

// Runs a program with stdout and stderr sent to /dev/null; true on exit status 0.
bool Run(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const kNames[2] = {"LARGE.WAV", "LARGE.BIN"};

void BM_OursInProcess(benchmark::State& state) {
  const char* name = kNames[state.range(0)];
  for (auto _ : state) {
    kova::RarData d;
    if (kova::RarExtractArchive(kArchive.c_str(), name, "", 0, &d) != kova::RarError::kOk) {
      state.SkipWithError("extraction failed");
      break;
    }
    benchmark::DoNotOptimize(d.bytes.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}

void BM_OursProcess(benchmark::State& state) {
  const char* name = kNames[state.range(0)];
  for (auto _ : state)
    if (!Run({KOVA_RAR_EXTRACT, kArchive, name})) {
      state.SkipWithError("rar_extract failed");
      break;
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}

void BM_UnarProcess(benchmark::State& state) {
  const std::string index = std::to_string(state.range(0));
  for (auto _ : state)
    if (!Run({"unar", "-q", "-o", "-", "-i", kArchive, index})) {
      state.SkipWithError("unar failed or is not installed");
      break;
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}

BENCHMARK(BM_OursInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_OursProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_UnarProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (!WriteArchive()) {
    std::fprintf(stderr, "rar_bench: could not write %s from the fixtures\n", kArchive.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i) + "/min_time:1.000/real_time";
    const double unar = reporter.times["BM_UnarProcess" + arg];
    const double ours = reporter.times["BM_OursProcess" + arg];
    const double inProcess = reporter.times["BM_OursInProcess" + arg];
    if (unar > 0 && ours > 0 && inProcess > 0)
      std::printf("%s (16 MB): unar / ours = %.2f (whole process), %.2f (ours in process)\n", kNames[i],
                  unar / ours, unar / inProcess);
    if (unar > 0 && ours > 0)
      kova::bench::ReportRow((std::string("rar/extract_") + kNames[i] + "_16MB_vs_unar").c_str(), ours * 1e-3,
                             unar * 1e-3, 1.0);
  }
  std::remove(kArchive.c_str());
  return 0;
}
