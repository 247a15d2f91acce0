// kovatool play against other programs' decoding of the same files (openmpt123, mpg123,
// sndfile-convert, flac, oggdec, opusdec), the loudness it reports, and the reverb's tail. Signals are
// compared by their normalised cross-correlation at the best lag within a few milliseconds, so a different
// gain or a decoder delay does not count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "modgen.h"

namespace kova {
namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempFolder;

using e2e::ReadAll;
using e2e::ToneWav;

// Plays files with kovatool into a WAV file and measures the samples against another program's
// decoding, or against a second kovatool run with other options. The fixture's folder holds the
// inputs, ours.wav and the reference file; PlayFile runs the tool and ReadWav parses the result,
// reading its little-endian fields through U32. BestCorrelation then judges likeness and Rms
// level, both on the first channel alone. Tests check that a signal is long enough and not silent
// before they trust a correlation. The reference programs must be installed, since a failing shell
// command fails the test.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// ReadWav appends to left and does not clear it, so each file needs a new Wav.
struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<double> left;  // the first channel, -1..1
};

// 16-bit PCM WAV, chunk by chunk.
bool ReadWav(const std::string& path, Wav* wav) {
  std::string b = ReadAll(path);
  // compare returns 0 for a match, so either tag being different makes the file count as no WAV.
  if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = U32(b, at + 4);
    const size_t body = at + 8;
    // The format has to come before the samples: a data chunk met while bits is still 0 is skipped
    // like an unknown one, and the function ends up returning false. Channels and bits are read
    // from their low bytes, which is enough for the values used here.
    if (id == "fmt ") {
      wav->channels = uint8_t(b[body + 2]);
      wav->rate = int(U32(b, body + 4));
      wav->bits = uint8_t(b[body + 14]);
    } else if (id == "data" && wav->bits == 16 && wav->channels > 0) {
      // A data size that runs past the end of the file is cut to what is there.
      const size_t end = std::min<size_t>(b.size(), body + size);
      // Steps by whole frames, 4 bytes for stereo, and reads the first two. Bytes 00 40 make
      // 16384, which is 0.5; bytes 00 80 make -32768, which is -1.
      for (size_t i = body; i + 2 * size_t(wav->channels) <= end; i += 2 * size_t(wav->channels))
        wav->left.push_back(int16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8) / 32768.0);
      return true;
    }
    // RIFF chunks are padded to an even length, so a chunk of 5 bytes is followed 6 bytes on.
    // Without the padding step the next id would be read one byte early.
    at = body + size + (size & 1);
  }
  return false;
}

// The best normalised correlation of a[0..n) with b shifted by -maxLag..maxLag.
double BestCorrelation(const std::vector<double>& a, const std::vector<double>& b, size_t n, int maxLag) {
  // Stays at -1 if either signal is silent at every lag, so silence fails the callers' bounds and
  // cannot pass as a match.
  double best = -1;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    // Leaving maxLag samples off both ends keeps i + lag within 0 to n - 1, so both vectors need
    // at least n samples. With n = 88200 and maxLag = 300, i runs from 300 to 87899, and every lag
    // sums the same number of products.
    for (size_t i = size_t(maxLag); i + size_t(maxLag) < n; ++i) {
      const double x = a[i], y = b[size_t(long(i) + lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    // Dividing by both energies cancels the gain: for b = a / 2, ab is aa / 2 and the root is aa /
    // 2 as well, which gives 1.
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// The level between two times in seconds. The end is cut to the length of the sound, and a stretch
// that lies wholly past it gives 0.
double Rms(const Wav& w, double from, double to) {
  size_t a = size_t(from * w.rate), b = std::min(w.left.size(), size_t(to * w.rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += w.left[i] * w.left[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The first channel at 44100 Hz: linear interpolation from the file's own rate.
std::vector<double> At44100(const Wav& w) {
  // At the target rate the samples pass through untouched, so no interpolation error enters the
  // comparison.
  if (w.rate == 44100) return w.left;
  std::vector<double> out;
  const double step = double(w.rate) / 44100.0;
  // Stops while a right neighbour still exists, since i + 1 is read below. At 22050 Hz the step is
  // 0.5, so every second output sample lies halfway between two input samples.
  for (double at = 0; at + 1 < double(w.left.size()); at += step) {
    const size_t i = size_t(at);
    out.push_back(w.left[i] + (w.left[i + 1] - w.left[i]) * (at - double(i)));
  }
  return out;
}

// The arguments go to the program as a list, without a shell, so they need no quoting.
RunResult Tool(const std::string& workDir, const std::vector<std::string>& args) {
  RunOptions run;
  run.program = e2e::BuildPath("tools/kovatool/kovatool");
  run.workDir = workDir;
  run.args = args;
  return e2e::RunProgram(run);
}

// The reference programs need cd and &&, hence the shell. Callers put the folder in single quotes.
RunResult Shell(const std::string& command) {
  RunOptions run;
  run.program = "/bin/sh";
  run.args = {"-c", command};
  return e2e::RunProgram(run);
}

class Play : public ::testing::Test {
 protected:
  // A file of the demo issue, as the reader finds it there.
  std::string DemoFile(const std::string& name) {
    // cat runs inside the demo issue, so the file is looked up as for a reader started there. The
    // copy in dir_ lets kovatool and the reference program work on the same bytes.
    RunResult r = Tool(e2e::BuildPath("demo/issue"), {"cat", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return dir_.Write(name, r.out);
  }
  Wav PlayFile(const std::string& name, std::vector<std::string> options) {
    // Each call overwrites ours.wav, but the samples are returned by value, so a test can hold
    // several renderings at once.
    std::vector<std::string> args = {"play", name, "-o", dir_.Path("ours.wav")};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = Tool(dir_.Path(), args);
    // These are EXPECT checks because ASSERT macros return without a value and would not compile
    // in a function that returns a Wav.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Wav w;
    EXPECT_TRUE(ReadWav(dir_.Path("ours.wav"), &w));
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 2);
    return w;
  }
  TempFolder dir_;
};

TEST_F(Play, ModuleMatchesOpenmpt123) {
  DemoFile("theme.mod");
  Wav ours = PlayFile("theme.mod", {"--seconds", "6"});
  // --seconds sets the length exactly: 6 * 44100 = 264600 frames.
  EXPECT_EQ(ours.left.size(), 6u * 44100u);
  RunResult r = Shell("cd '" + dir_.Path() +
                      "' && openmpt123 --quiet --render --force --samplerate 44100 --no-float "
                      "--end-time 6 theme.mod");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Wav theirs;
  // openmpt123 names its output after the input, hence theme.mod.wav.
  ASSERT_TRUE(ReadWav(dir_.Path("theme.mod.wav"), &theirs));
  ASSERT_GT(theirs.left.size(), 5u * 44100u);
  ASSERT_GT(Rms(ours, 0, 5), 0.01);
  // Compares 5 of the 6 seconds, which both signals are known to cover. The lag of 200 frames
  // allows about 4.5 ms of offset.
  const double c = BestCorrelation(ours.left, theirs.left, 5 * 44100, 200);
  std::printf("correlation with openmpt123's rendering: %.5f\n", c);
  EXPECT_GT(c, 0.999);
}

TEST_F(Play, Mp3MatchesMpg123) {
  DemoFile("night.mp3");
  Wav ours = PlayFile("night.mp3", {"--seconds", "4"});
  RunResult r = Shell("cd '" + dir_.Path() + "' && mpg123 -q -r 44100 --stereo -w theirs.wav night.mp3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Wav theirs;
  ASSERT_TRUE(ReadWav(dir_.Path("theirs.wav"), &theirs));
  ASSERT_GT(theirs.left.size(), 4u * 44100u);
  ASSERT_GT(Rms(ours, 0, 4), 0.01);
  // 1200 frames allow about 27 ms, more than for the module, because MP3 decoders can differ in
  // the delay they leave at the start.
  const double c = BestCorrelation(ours.left, theirs.left, 4 * 44100, 1200);
  std::printf("correlation with mpg123's decoding: %.5f\n", c);
  EXPECT_GT(c, 0.999);
}

TEST_F(Play, SoundFilesMatchTheirReferenceDecoders) {
  dir_.Write("src.wav", ToneWav(44100, 2, 4, 0.5));
  dir_.Write("mono22.wav", ToneWav(22050, 1, 4, 0.5));
  dir_.Write("src48.wav", ToneWav(48000, 2, 4, 0.5));
  struct Case {
    const char* file;
    const char* encode;  // makes `file` (empty: written above)
    const char* decode;  // the reference decoder, writing theirs.wav
  };
  const Case cases[] = {
      {"src.wav", "", "sndfile-convert -pcm16 src.wav theirs.wav"},
      {"mono22.wav", "", "sndfile-convert -pcm16 mono22.wav theirs.wav"},
      {"tone.flac", "flac -s -f src.wav -o tone.flac", "flac -s -d -f tone.flac -o theirs.wav"},
      {"tone48.flac", "flac -s -f src48.wav -o tone48.flac", "flac -s -d -f tone48.flac -o theirs.wav"},
      {"tone.ogg", "oggenc -Q src.wav -o tone.ogg", "oggdec -Q tone.ogg -o theirs.wav"},
      {"tone.opus", "opusenc --quiet src.wav tone.opus", "opusdec --quiet --rate 48000 tone.opus theirs.wav"},
  };
  for (const Case& c : cases) {
    const std::string in = "cd '" + dir_.Path() + "' && ";
    if (c.encode[0]) ASSERT_EQ(Shell(in + c.encode).exitCode, 0) << c.encode;
    // Every case writes theirs.wav. Removing the old one keeps a decoder that wrote nothing from
    // being judged by the previous case's file.
    std::remove(dir_.Path("theirs.wav").c_str());
    ASSERT_EQ(Shell(in + c.decode).exitCode, 0) << c.decode;
    Wav ours = PlayFile(c.file, {"--seconds", "3"});
    Wav theirs;
    ASSERT_TRUE(ReadWav(dir_.Path("theirs.wav"), &theirs)) << c.file;
    // kovatool writes 44100 Hz, while the references for mono22.wav, tone48.flac and tone.opus
    // come at other rates and have to be brought to the same one first.
    const std::vector<double> reference = At44100(theirs);
    ASSERT_GT(reference.size(), 3u * 44100u - 100) << c.file;
    ASSERT_GT(Rms(ours, 0, 3), 0.05) << c.file;
    Wav resampled;
    resampled.left = reference;
    const double corr = BestCorrelation(ours.left, resampled.left, 2 * 44100, 300);
    std::printf("%s: correlation with the reference decoder (%d Hz): %.5f\n", c.file, theirs.rate, corr);
    // The linear interpolation of those references is itself an approximation, which a bound of
    // 0.99 leaves room for.
    EXPECT_GE(corr, 0.99) << c.file;
  }
}

TEST_F(Play, PrintsTheLoudnessFromTagsOrMeasured) {
  dir_.Write("src.wav", ToneWav(44100, 2, 4, 0.5));
  dir_.Write("quiet.wav", ToneWav(44100, 2, 4, 0.05));
  const std::string in = "cd '" + dir_.Path() + "' && ";
  // A ReplayGain tag tells how far a track is from -18 LUFS: a gain of -3.50 dB means -18 + 3.5 =
  // -14.5 LUFS. The MP3 tag of -6.00 dB gives -12.0 in the same way.
  ASSERT_EQ(Shell(in + "oggenc -Q -c 'REPLAYGAIN_TRACK_GAIN=-3.50 dB' src.wav -o rg.ogg").exitCode, 0);
  // R128 tags count in 1/256 dB relative to -23 LUFS: -1280 / 256 = -5 dB, so the track is at -23
  // + 5 = -18.0 LUFS.
  ASSERT_EQ(Shell(in + "opusenc --quiet --comment R128_TRACK_GAIN=-1280 src.wav r128.opus").exitCode, 0);
  ASSERT_EQ(Shell(in + "lame --quiet --tv 'TXXX=replaygain_track_gain=-6.00 dB' src.wav rg.mp3").exitCode, 0);
  auto line = [&](const std::string& file) {
    // Only 0.1 s is rendered to keep the runs short. The measured line still speaks of the first
    // 30 s, so the measurement does not follow --seconds.
    RunResult r = Tool(dir_.Path(), {"play", file, "--seconds", "0.1", "-o", dir_.Path("x.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(line("rg.ogg"), "rg.ogg: integrated loudness -14.5 LUFS (from its tags)\n");
  EXPECT_EQ(line("r128.opus"), "r128.opus: integrated loudness -18.0 LUFS (from its tags)\n");
  EXPECT_EQ(line("rg.mp3"), "rg.mp3: integrated loudness -12.0 LUFS (from its tags)\n");
  // Measured: the same tones 20 dB apart are 20 LU apart.
  double loud = 0, quiet = 0;
  ASSERT_EQ(
      std::sscanf(line("src.wav").c_str(), "src.wav: integrated loudness %lf LUFS (its first 30 s)", &loud),
      1);
  ASSERT_EQ(std::sscanf(line("quiet.wav").c_str(), "quiet.wav: integrated loudness %lf LUFS (its first 30 s)",
                        &quiet),
            1);
  // The amplitudes 0.5 and 0.05 differ by a factor of 10, which is 20 dB.
  EXPECT_NEAR(loud - quiet, 20.0, 0.2);
  // A file of no kind the player knows says which kinds work.
  dir_.Write("tide.aac", "no music in here");
  RunResult r = Tool(dir_.Path(), {"play", "tide.aac", "-o", dir_.Path("x.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("tide.aac: not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track\n"),
            std::string::npos)
      << r.err;
  // One of a kind that plays, damaged: said so.
  dir_.Write("broken.wav", std::string("RIFF\x24\0\0\0WAVEjunk\x10\0\0\0", 20) + std::string(16, '\x7f'));
  // The file is a RIFF/WAVE header and one junk chunk of 16 bytes, with neither format nor
  // samples. Its literal has an explicit length of 20 because it contains zero bytes, which would
  // otherwise end the string.
  r = Tool(dir_.Path(), {"play", "broken.wav", "-o", dir_.Path("x.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("broken.wav: a damaged or unsupported WAV, FLAC, Ogg or Opus file\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Play, ReverbAddsATailThatDecaysOverItsTime) {
  // One short ping at the start of a silent pattern.
  modgen::Song song;
  std::string error;
  ASSERT_TRUE(
      modgen::ParseScore("title ping\n"
                         "instrument 1 ping wave=sine cycle=32 length=1600 decay=400 volume=64\n"
                         "pattern 0\n00 C-3 01 000 | --- .. ... | --- .. ... | --- .. ...\norder 0\n",
                         &song, &error))
      << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(modgen::WriteMod(song, &bytes, &error)) << error;
  dir_.Write("ping.mod", std::string(bytes.begin(), bytes.end()));

  // The three renderings differ in the reverb option alone, so a difference between them at the
  // same moment comes from the reverb.
  Wav dry = PlayFile("ping.mod", {"--seconds", "3"});
  Wav wet = PlayFile("ping.mod", {"--seconds", "3", "--reverb", "1000", "0"});
  Wav longer = PlayFile("ping.mod", {"--seconds", "3", "--reverb", "2500", "0"});
  ASSERT_GT(Rms(dry, 0, 0.1), 0.01);
  // Without reverb the ping is over after its sound; with it, a tail follows and fades.
  EXPECT_LT(Rms(dry, 0.3, 0.5), 1e-4);
  // The two windows lie 0.9 s apart. With the usual meaning of reverb time, a fall of 60 dB, that
  // is about 54 dB or a factor of 500 at 1000 ms, well past the factor of 100 asked for.
  const double early = Rms(wet, 0.3, 0.5), late = Rms(wet, 1.2, 1.4);
  EXPECT_GT(early, 1e-3);
  EXPECT_LT(late, early / 100);  // more than 40 dB down about a reverb time later
  // A longer reverb time keeps more of the tail at the same moment.
  EXPECT_GT(Rms(longer, 1.2, 1.4), 20 * late);
  std::printf("tail rms: dry %.6f, 1000 ms at 0.3-0.5 s %.6f and 1.2-1.4 s %.6f, 2500 ms at 1.2-1.4 s %.6f\n",
              Rms(dry, 0.3, 0.5), early, late, Rms(longer, 1.2, 1.4));
}

TEST_F(Play, VolumeAndFailures) {
  DemoFile("theme.mod");
  Wav full = PlayFile("theme.mod", {"--seconds", "2"});
  Wav half = PlayFile("theme.mod", {"--seconds", "2", "--volume", "50"});
  Wav silent = PlayFile("theme.mod", {"--seconds", "2", "--volume", "0"});
  // If the full rendering were silent, the ratio would be 0 / 0, and EXPECT_NEAR fails on the
  // resulting NaN.
  EXPECT_NEAR(Rms(half, 0, 2) / Rms(full, 0, 2), 0.5, 0.1);
  // Exactly 0 is right here, since a single sample other than zero would raise the RMS above it.
  EXPECT_EQ(Rms(silent, 0, 2), 0.0);
  RunResult r = Tool(dir_.Path(), {"play", "nothere.mod", "-o", dir_.Path("x.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Couldn't load module"), std::string::npos) << r.err;
  // The track exists, so the status of 2 comes from the missing output and not from loading.
  r = Tool(dir_.Path(), {"play", "theme.mod"});  // no -o
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace kova
