// The demo issue's playlist through the whole program, headless, as the reader hears it:
// track 2 ("Night shift", with its reverb) for its full minute exactly as kovatool plays it,
// and not one sample at full scale in the whole run; WAV tracks 20 dB apart brought to one
// loudness, and a track of a kind the reader does not play skipped.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

constexpr size_t kRate = 44100;

// The 16-bit stereo samples of a WAV file's data chunk; empty when there is none.
std::vector<int16_t> WavSamples(const std::string& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size = 0;
    std::memcpy(&size, wav.data() + at + 4, 4);
    if (wav.compare(at, 4, "data") == 0) {
      std::vector<int16_t> s(std::min<size_t>(size, wav.size() - at - 8) / 2);
      std::memcpy(s.data(), wav.data() + at + 8, s.size() * 2);
      return s;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The reader in `issue`, headless at 20 ms a pump, with everything the mixer gives recorded in
// `wav`; the script's first click is the setup dialog's OK.
RunResult RunReader(const std::string& issue, const std::string& script, const std::string& wav) {
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue;
  run.script = script;
  run.env["KOVA_HEADLESS_STEP_MS"] = "20";
  run.env["KOVA_AUDIO_OUT"] = wav;
  run.timeoutSeconds = 300;
  return RunProgram(run);
}

TEST(Music, DemoPlaylistPlaysNightShiftWithItsReverbAndNeverClips) {
  TempFolder dir;
  const std::string issue = dir.Path("issue");
  mkdir(issue.c_str(), 0755);
  dir.Write("issue/kova.dat", ReadAll(BuildPath("demo/issue/kova.dat")));
  // The menu is up at 12 s; key 2 fades the theme out within a second and starts track 2,
  // which plays its minute; track 3 follows. Everything the mixer gives is recorded.
  RunResult r = RunReader(issue, "100 click 290 108\n12200 key 2\n140000 close\n", dir.Path("run.wav"));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<int16_t> heard = WavSamples(ReadAll(dir.Path("run.wav")));
  ASSERT_GE(heard.size(), 2 * 139 * kRate);
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }),
            0);

  // The track alone through the same player and mixer, with the demo's reverb settings.
  RunOptions play;
  play.program = BuildPath("tools/kovatool/kovatool");
  play.workDir = BuildPath("demo/content");
  play.args = {"play", "night.mp3", "--seconds",          "61", "--reverb", "1400",
               "-10",  "-o",        dir.Path("night.wav")};
  RunResult p = RunProgram(play);
  ASSERT_EQ(p.exitCode, 0) << p.err;
  const std::vector<int16_t> track = WavSamples(ReadAll(dir.Path("night.wav")));
  ASSERT_GE(track.size(), 2 * 61 * kRate);
  // Where the run starts it: 2000 samples from 1 s into the track, somewhere after the key.
  const auto probe = track.begin() + 2 * kRate;
  const auto at =
      std::search(heard.begin() + 2 * 12 * kRate, heard.begin() + 2 * 16 * kRate, probe, probe + 2000);
  ASSERT_NE(at, heard.begin() + 2 * 16 * kRate) << "track 2 not found after the key";
  const size_t start = size_t(at - heard.begin()) - 2 * kRate;
  ASSERT_LE(start + 2 * 60 * kRate, heard.size());
  EXPECT_TRUE(std::equal(track.begin(), track.begin() + 2 * 60 * kRate, heard.begin() + long(start)))
      << "the minute of track 2 differs from kovatool play's";
}

// Integrated loudness (LUFS) of heard[from, to) seconds.
double Loudness(const std::vector<int16_t>& heard, double from, double to) {
  ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_I);
  const size_t a = size_t(from * kRate), b = std::min(heard.size() / 2, size_t(to * kRate));
  if (b > a) ebur128_add_frames_short(meter, heard.data() + 2 * a, b - a);
  double lufs = -HUGE_VAL;
  ebur128_loudness_global(meter, &lufs);
  ebur128_destroy(&meter);
  return lufs;
}

TEST(Music, TracksTwentyDecibelsApartPlayAtOneLoudnessAndAnUnknownKindIsSkipped) {
  TempFolder dir;
  const std::string issue = dir.Path("issue");
  mkdir(issue.c_str(), 0755);
  dir.Write("issue/kova.dat", ReadAll(BuildPath("demo/issue/kova.dat")));
  // The demo's settings with a playlist of its own: loose files come before the archive's.
  std::istringstream demo(ReadAll(SourcePath("demo/content/kova.cfg")));
  std::string cfg, line;
  while (std::getline(demo, line))
    if (line.compare(0, 6, "!music") != 0) cfg += line + "\n";
  cfg +=
      "!music loudness -16\n"
      "!music file1 loud.wav\n!music title1 Loud\n!music dur1 0.2\n"
      "!music file2 tide.aac\n!music title2 Tide\n!music dur2 0.2\n"
      "!music file3 quiet.wav\n!music title3 Quiet\n!music dur3 0.2\n";
  dir.Write("issue/kova.cfg", cfg);
  dir.Write("issue/loud.wav", ToneWav(44100, 2, 20, 0.5));
  dir.Write("issue/quiet.wav", ToneWav(44100, 2, 20, 0.05));
  dir.Write("issue/tide.aac", "an AAC stream is not among the formats");
  RunResult r = RunReader(issue, "100 click 290 108\n40000 close\n", dir.Path("run.wav"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "tide.aac: not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track\n");
  const std::vector<int16_t> heard = WavSamples(ReadAll(dir.Path("run.wav")));
  // Track 1 from its first sound for 12 s and a fade of 4 s; then track 3, as tide.aac is skipped.
  const auto first = std::find_if(heard.begin(), heard.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(first, heard.end());
  const double start = double((first - heard.begin()) / 2) / kRate;
  ASSERT_LE(start + 29, double(heard.size() / 2) / kRate);
  const double loud = Loudness(heard, start + 1, start + 11),
               quiet = Loudness(heard, start + 17.5, start + 27.5);
  std::printf("loudness heard: track 1 %.2f LUFS, track 3 %.2f LUFS (files 20 dB apart)\n", loud, quiet);
  EXPECT_NEAR(loud, quiet, 1.0);
  EXPECT_NEAR(loud, -16.0, 1.0);
}

}  // namespace
}  // namespace kova::e2e
