// One second of the mix (module + MP3 stream + three samples, reverb on the
// module) against libopenmpt's and mpg123's own decoding of the same second.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "platform/platform.h"
#include "report.h"

namespace {

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

const std::vector<uint8_t>& ModuleBytes() {
  static auto bytes = Read(std::string(KOVA_BINARY_DIR) + "/bench/audio/bench.mod");
  return bytes;
}
const std::vector<uint8_t>& Mp3Bytes() {
  static auto bytes = Read(std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures/tone.mp3");
  return bytes;
}
const std::vector<uint8_t>& WavBytes() {
  static auto bytes = Read(std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures/page.wav");
  return bytes;
}

// The peers: each decoder alone, as its own API renders one second of 44100 Hz stereo.
void BM_DecodersAlone(benchmark::State& state) {
  const auto& mod = ModuleBytes();
  const auto& mp3 = Mp3Bytes();
  if (mod.empty() || mp3.empty()) {
    state.SkipWithError("bench material missing");
    return;
  }
  openmpt_module* m =
      openmpt_module_create_from_memory2(mod.data(), mod.size(), &openmpt_log_func_silent, nullptr,
                                         &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
  openmpt_module_set_repeat_count(m, -1);
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0);
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  std::vector<float> fbuf(44100 * 2);
  std::vector<int16_t> sbuf(44100 * 2);
  for (auto _ : state) {
    openmpt_module_read_interleaved_float_stereo(m, 44100, 44100, fbuf.data());
    // The tone is one second: a fresh feed each second is the same work as a loop.
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    size_t total = 0, done = 0;
    while (total < sbuf.size() * 2) {
      int err = mpg123_read(h, reinterpret_cast<unsigned char*>(sbuf.data()) + total, sbuf.size() * 2 - total,
                            &done);
      total += done;
      if (err != MPG123_OK && err != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(h);
    benchmark::DoNotOptimize(fbuf.data());
    benchmark::DoNotOptimize(sbuf.data());
  }
  openmpt_module_destroy(m);
  mpg123_delete(h);
}

// Ours: the same two decoders inside the mixer, three samples, reverb, volumes, clipping.
void BM_FullMix(benchmark::State& state) {
  using namespace kova;
  StartOfflineAudio();
  const auto& mod = ModuleBytes();
  const auto& mp3 = Mp3Bytes();
  const auto& wav = WavBytes();
  AudioHandle module = CreateModule(mod.data(), mod.size(), kAudioLoop);
  AudioHandle stream = CreateMp3Stream(mp3.data(), mp3.size(), kAudioAutoFree);
  AudioHandle sample = LoadSample(wav.data(), wav.size(), 3, kSampleReplaceOldest);
  if (!module || !stream || !sample) {
    state.SkipWithError("bench material missing");
    StopAudio();
    return;
  }
  ReverbParameters p;
  p.mix = -6;
  p.timeMs = 1500;
  SetReverbParameters(AttachReverb(module), p);
  PlayChannel(module, true);
  PlayChannel(stream, true);
  SetGlobalVolumes(80, 100, 70);
  std::vector<int16_t> out(44100 * 2);
  for (auto _ : state) {
    // Three overlapping effects each second, as when the reader turns pages.
    for (int i = 0; i < 3; ++i) {
      PlaySample(sample, 50, 0);
      RenderAudio(out.data() + i * 2 * 2205, 2205);
    }
    RenderAudio(out.data() + 3 * 2 * 2205, 44100 - 3 * 2205);
    benchmark::DoNotOptimize(out.data());
  }
  StopAudio();
}

// The fastest of several repetitions: the least disturbed by other work on the machine.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_DecodersAlone)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FullMix)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", Fastest);

// Prints the ratio lines after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.aggregate_name == "min")
        seconds_[r.run_name.function_name] = r.GetAdjustedCPUTime() * 1e-3;  // ms -> s
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double peers = seconds_["BM_DecodersAlone"], mix = seconds_["BM_FullMix"];
    if (peers <= 0 || mix <= 0) return;
    double mixer = mix - peers;
    std::printf("(fastest of 7 repetitions each)\n");
    std::printf("decoders alone: %.3f ms per second of audio\n", peers * 1e3);
    std::printf("full mix:       %.3f ms per second of audio (%.2f%% of one core)\n", mix * 1e3, mix * 100);
    std::printf("mixer + reverb: %.3f ms, %.1f%% of the mix, %.2fx the decoders' cost (goal < 1x)\n",
                mixer * 1e3, 100 * mixer / mix, mixer / peers);
    std::printf("ratio full mix / decoders alone: %.2f\n", mix / peers);
    kova::bench::ReportRow("audio/mixer_and_reverb_vs_decoders", mixer, peers, 1.0);
    kova::bench::ReportRow("audio/full_mix_1s_vs_2pct_of_a_core", mix, 0.02, 1.0);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
