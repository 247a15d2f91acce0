// kovatool play run as a program: a module and the same module through the plug-in against
// openmpt123 sample by sample, a track in the data archive, refused input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../audio/audio_test_util.h"
#include "../vfs/temp_folder.h"
#include "audio/wav.h"

namespace kova {
namespace {

using test::ReadText;
using test::TempFolder;

const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
const std::string kMaterial = KOVA_BINARY_DIR "/tests/kovatool/play/";

struct Result {
  int status;
  std::string err;
};

// Runs `command` (a shell line) with stdout and stderr caught.
Result Shell(const std::string& command) {
  int raw = std::system((command + " >run.out 2>run.err").c_str());
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("run.err")};
  std::remove("run.out");
  std::remove("run.err");
  return r;
}

Result Play(const std::string& args) { return Shell(kTool + " play " + args); }

// A WAV file's 16-bit stereo samples; fails the test for anything else.
std::vector<int16_t> ReadStereo(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  WavSound sound;
  std::string error;
  EXPECT_TRUE(ParseWav(bytes.data(), bytes.size(), &sound, &error)) << path << ": " << error;
  EXPECT_EQ(sound.rate, 44100) << path;
  EXPECT_EQ(sound.channels, 2) << path;
  EXPECT_EQ(sound.bits, 16) << path;
  return sound.samples;
}

// One channel (0 left, 1 right) of frames [from, to) as doubles.
std::vector<double> Channel(const std::vector<int16_t>& s, int channel, size_t from, size_t to) {
  std::vector<double> v;
  for (size_t f = from; f < to && 2 * f + 1 < s.size(); ++f) v.push_back(s[2 * f + channel]);
  return v;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

struct Match {
  int lag;             // frames by which ours is late against the reference
  double correlation;  // the lower of the two channels' at that lag
  double levelRatio;   // RMS of ours / RMS of the reference, both channels
  int maxDifference;   // the largest difference of two samples at that lag
};

// Aligns `ours` on `reference`: the lag (within +-kMaxLag frames) of the best
// left-channel correlation over a 0.2 s stretch where the tune plays, then both
// channels' correlation and the level over frames [kStart, kStart + frames) at that lag.
Match Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t frames) {
  const int kMaxLag = 1024;
  const size_t kStart = kMaxLag, kProbe = 8820;
  std::vector<double> probe = Channel(reference, 0, kStart, kStart + kProbe);
  Match best{0, -2, 0, 0};
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    double c = Correlation(Channel(ours, 0, kStart + lag, kStart + lag + kProbe), probe);
    if (c > best.correlation) best = Match{lag, c, 0, 0};
  }
  best.correlation = 1;
  for (int c = 0; c < 2; ++c)
    best.correlation = std::min(best.correlation,
                                Correlation(Channel(ours, c, kStart + best.lag, kStart + best.lag + frames),
                                            Channel(reference, c, kStart, kStart + frames)));
  double so = 0, sr = 0;
  for (size_t f = kStart; f < kStart + frames; ++f)
    for (int c = 0; c < 2; ++c) {
      double o = ours[2 * (f + best.lag) + c], r = reference[2 * f + c];
      so += o * o, sr += r * r;
      best.maxDifference = std::max(best.maxDifference, int(std::lround(std::fabs(o - r))));
    }
  best.levelRatio = sr > 0 ? std::sqrt(so / sr) : 0;
  return best;
}

class KovatoolPlayPaths : public ::testing::Test {
 protected:
  TempFolder tmp_;
};

// The tune lasts 2.48 s and is compared over its first 2.3 s, before the module's
// looping (or the plug-in's restart) starts it again. Both renderings go through
// libopenmpt at 44100 Hz with its default interpolation and ramping, openmpt123
// without dither: they agree up to the rounding of the last bit, so the bounds are
// tight, and the plug-in's ring must neither drop, repeat nor shift a frame.
TEST_F(KovatoolPlayPaths, ModulesSoundAsOpenmpt123RendersThem) {
  ASSERT_EQ(Shell(std::string(OPENMPT123) +
                  " --batch --quiet --samplerate 44100 --no-float --dither 0 --force -o ref.wav " +
                  kMaterial + "melody.mod")
                .status,
            0);
  std::vector<int16_t> reference = ReadStereo("ref.wav");
  for (const char* name : {"melody.mod", "melody.mt2"}) {
    SCOPED_TRACE(name);
    Result r = Play(kMaterial + name + " --seconds 2.45 -o ours.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int16_t> ours = ReadStereo("ours.wav");
    EXPECT_EQ(ours.size(), size_t(2.45 * 44100) * 2);
    Match m = Compare(ours, reference, size_t(2.3 * 44100) - 2048);
    EXPECT_EQ(m.lag, 0);
    EXPECT_GT(m.correlation, 0.9999);
    EXPECT_NEAR(m.levelRatio, 1.0, 0.001);
    EXPECT_LE(m.maxDifference, 2);
  }
}

// A tune inside the data archive plays as the same loose file does.
TEST_F(KovatoolPlayPaths, FindsTheFileInTheDataArchive) {
  ASSERT_EQ(Play(kMaterial + "melody.mod --seconds 1 -o loose.wav").status, 0);
  ASSERT_EQ(Shell("mkdir -p issue/music && cp " + kMaterial + "melody.mod issue/music/tune.mod").status, 0);
  ASSERT_EQ(Shell(kTool + " pack issue -o kova.dat").status, 0);
  Result r = Play("'music\\tune.mod' --seconds 1 -o packed.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::ReadBytes("loose.wav") == test::ReadBytes("packed.wav"));
}

// A path of any length plays: past 63 characters as below them, through the mixer and the plug-in
// (whose own thread feeds the mixer, so its rendering is compared as above, not byte for byte).
TEST_F(KovatoolPlayPaths, PlaysAFileWhosePathIsLong) {
  const std::string folder(90, 'd');
  ASSERT_EQ(Shell("mkdir " + folder).status, 0);
  for (const char* name : {"melody.mod", "melody.mt2"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Shell("cp " + kMaterial + name + " " + name + " && cp " + kMaterial + name + " " + folder + "/")
                  .status,
              0);
    Result shortRun = Play(std::string(name) + " --seconds 1 -o short.wav");
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    Result longRun = Play(folder + "/" + name + " --seconds 1 -o long.wav");
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    std::vector<int16_t> shortSound = ReadStereo("short.wav"), longSound = ReadStereo("long.wav");
    ASSERT_EQ(longSound.size(), shortSound.size());
    Match m = Compare(longSound, shortSound, 44100 - 4096);
    EXPECT_EQ(m.lag, 0);
    EXPECT_GT(m.correlation, 0.9999);
    EXPECT_NEAR(m.levelRatio, 1.0, 0.001);
  }
}

TEST_F(KovatoolPlayPaths, RefusesWhatItCannotPlayOrParse) {
  test::WriteText("garbage.mod", "not a module at all");
  test::WriteText("garbage.mp3", std::string(5000, 'x'));
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"missing.mod -o out.wav", 1},
      {"garbage.mod -o out.wav", 1},
      {"garbage.mp3 -o out.wav", 1},
      {"missing.mt2 -o out.wav", 1},
      {kMaterial + "melody.mod", 2},
      {"-o out.wav", 2},
      {kMaterial + "melody.mod --volume 101 -o out.wav", 2},
      {kMaterial + "melody.mod --seconds -1 -o out.wav", 2},
      {kMaterial + "melody.mod --seconds ten -o out.wav", 2},
      {kMaterial + "melody.mod -o out.wav --reverb 1000", 2},
      {kMaterial + "melody.mod --loud -o out.wav", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Play(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 1) EXPECT_NE(r.err.find("Couldn't load module"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream("out.wav").good()) << "an output file was left behind";
  }
}

}  // namespace
}  // namespace kova
