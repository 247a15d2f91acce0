// The demo issue's playlist through the whole program, headless, as the reader hears it:
// track 2 ("Night shift", with its reverb) for its full minute exactly as kovatool plays it,
// and not one sample at full scale in the whole run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

TEST(Music, DemoPlaylistPlaysNightShiftWithItsReverbAndNeverClips) {
  TempFolder dir;
  const std::string issue = dir.Path("issue");
  mkdir(issue.c_str(), 0755);
  dir.Write("issue/kova.dat", ReadAll(BuildPath("demo/issue/kova.dat")));
  // The menu is up at 12 s; key 2 fades the theme out within a second and starts track 2,
  // which plays its minute; track 3 follows. Everything the mixer gives is recorded.
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue;
  run.script = "100 click 290 108\n12200 key 2\n140000 close\n";
  run.env["KOVA_HEADLESS_STEP_MS"] = "20";
  run.env["KOVA_AUDIO_OUT"] = dir.Path("run.wav");
  run.timeoutSeconds = 300;
  RunResult r = RunProgram(run);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<int16_t> heard = WavSamples(ReadAll(dir.Path("run.wav")));
  ASSERT_GE(heard.size(), 2 * 139 * kRate);
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }), 0);

  // The track alone through the same player and mixer, with the demo's reverb settings.
  RunOptions play;
  play.program = BuildPath("tools/kovatool/kovatool");
  play.workDir = BuildPath("demo/content");
  play.args = {"play", "night.mp3", "--seconds", "61", "--reverb", "1400", "-10", "-o", dir.Path("night.wav")};
  RunResult p = RunProgram(play);
  ASSERT_EQ(p.exitCode, 0) << p.err;
  const std::vector<int16_t> track = WavSamples(ReadAll(dir.Path("night.wav")));
  ASSERT_GE(track.size(), 2 * 61 * kRate);
  // Where the run starts it: 2000 samples from 1 s into the track, somewhere after the key.
  const auto probe = track.begin() + 2 * kRate;
  const auto at = std::search(heard.begin() + 2 * 12 * kRate, heard.begin() + 2 * 16 * kRate, probe, probe + 2000);
  ASSERT_NE(at, heard.begin() + 2 * 16 * kRate) << "track 2 not found after the key";
  const size_t start = size_t(at - heard.begin()) - 2 * kRate;
  ASSERT_LE(start + 2 * 60 * kRate, heard.size());
  EXPECT_TRUE(std::equal(track.begin(), track.begin() + 2 * 60 * kRate, heard.begin() + long(start)))
      << "the minute of track 2 differs from kovatool play's";
}

}  // namespace
}  // namespace kova::e2e
