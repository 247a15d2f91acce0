// The audio library run offline: samples, playback limit, volumes, modules, MP3, user streams, reverb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio_test_util.h"

namespace kova {
namespace {

using test::Db;
using test::Rms;

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StartOfflineAudio(), 1); }
  void TearDown() override { StopAudio(); }
  // Mixes `frames` more frames and appends them to out_.
  void Render(int frames) {
    size_t at = out_.size();
    out_.resize(at + size_t(frames) * 2);
    RenderAudio(out_.data() + at, frames);
  }
  size_t Frames() const { return out_.size() / 2; }
  // Index of the first frame after `from` from which everything is silent.
  size_t SoundEnd(size_t from = 0) const {
    size_t end = from;
    for (size_t f = from; f < Frames(); ++f)
      if (out_[2 * f] || out_[2 * f + 1]) end = f + 1;
    return end;
  }
  std::vector<int16_t> out_;
};

std::vector<uint8_t> SquareWav(int frames, int level = 100) {
  return test::MakeWav(22050, 1, 8, test::Square8(frames, 11, level));
}

TEST_F(Mixer, SamplePlaysAtItsOwnRateAndVolume) {
  auto wav = SquareWav(2205);  // 100 ms at 22050 Hz
  AudioHandle sample = LoadSample(wav.data(), wav.size(), 3, kSampleReplaceOldest);
  ASSERT_NE(sample, 0u);
  ASSERT_NE(PlaySample(sample, 50, 0), 0u);
  Render(8820);
  // 100 ms at 44100 Hz, give or take the interpolation's last frame.
  EXPECT_NEAR(double(SoundEnd()), 4410.0, 2.0);
  // Square of +-100/128 at volume 50, in both channels (centre pan).
  EXPECT_NEAR(Rms(out_, 100, 4300), 0.5 * 100 / 128.0, 0.02);
  EXPECT_EQ(SamplePlaybacks(sample), 0);
}

TEST_F(Mixer, FourthPlaybackReplacesTheOldestOrIsRefused) {
  auto wav = SquareWav(2205);
  for (bool replace : {true, false}) {
    out_.clear();
    AudioHandle sample = LoadSample(wav.data(), wav.size(), 3, replace ? kSampleReplaceOldest : 0);
    ASSERT_NE(sample, 0u);
    std::vector<AudioHandle> channels;
    for (int i = 0; i < 4; ++i) {
      channels.push_back(PlaySample(sample, 50, 0));
      EXPECT_LE(SamplePlaybacks(sample), 3);
      Render(441);  // 10 ms apart
    }
    Render(8820);
    if (replace) {
      // The first playback started over at 30 ms: sound until 130 ms.
      EXPECT_EQ(channels[3], channels[0]);
      EXPECT_NEAR(double(SoundEnd()), 1323 + 4410, 3.0);
    } else {
      EXPECT_EQ(channels[3], 0u);
      EXPECT_NEAR(double(SoundEnd()), 882 + 4410, 3.0);
    }
    FreeSample(sample);
  }
}

uint32_t SquareStream(AudioHandle, void* buffer, uint32_t bytes, void* user) {
  auto* phase = static_cast<int*>(user);
  auto* s = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < bytes / 4; ++i, ++*phase)
    s[2 * i] = s[2 * i + 1] = (*phase / 50) % 2 ? 16384 : -16384;
  return bytes;
}

TEST_F(Mixer, EachGlobalVolumeScalesOnlyItsKind) {
  auto mod = test::ReadBytes(test::AudioFixture("test.mod"));
  ASSERT_FALSE(mod.empty());
  auto wav = SquareWav(22050);
  int phase = 0;
  struct Case {
    const char* kind;
    int music, sample, stream;
  } cases[] = {{"module", 60, 0, 0}, {"sample", 0, 60, 0}, {"stream", 0, 0, 60}};
  for (const Case& c : cases) {
    AudioHandle h = 0, sample = 0;
    auto play = [&] {
      if (c.kind[1] == 'o') {
        h = CreateModule(mod.data(), mod.size(), kAudioLoop);
        PlayChannel(h, true);
      } else if (c.kind[1] == 'a') {
        sample = LoadSample(wav.data(), wav.size(), 1, 0);
        h = PlaySample(sample, 100, 0);
      } else {
        h = CreateUserStream(kAudioRate, &SquareStream, &phase);
        PlayChannel(h, false);
      }
      ASSERT_NE(h, 0u) << c.kind;
    };
    double level[2];
    for (int pass = 0; pass < 2; ++pass) {
      out_.clear();
      // Pass 0: its own volume at 100, the others 0; pass 1: the case's volumes.
      if (pass == 0)
        SetGlobalVolumes(c.music ? 100 : 0, c.sample ? 100 : 0, c.stream ? 100 : 0);
      else
        SetGlobalVolumes(c.music, c.sample, c.stream);
      play();
      Render(11025);
      level[pass] = Rms(out_, 1000, 11025);
      if (sample) FreeSample(sample);
      FreeModule(h);
      FreeStream(h);
      h = sample = 0;
    }
    EXPECT_GT(level[0], 0.05) << c.kind;
    EXPECT_NEAR(level[1] / level[0], 0.6, 0.01) << c.kind;
    // The other two volumes at 100 and its own at 0: silence.
    SetGlobalVolumes(c.music ? 0 : 100, c.sample ? 0 : 100, c.stream ? 0 : 100);
    out_.clear();
    play();
    Render(4410);
    EXPECT_EQ(SoundEnd(), 0u) << c.kind;
    if (sample) FreeSample(sample);
    FreeModule(h);
    FreeStream(h);
  }
}

TEST_F(Mixer, ModulesPlayOnceOrForever) {
  auto mod = test::ReadBytes(test::AudioFixture("test.mod"));
  for (bool loop : {true, false}) {
    out_.clear();
    AudioHandle h = CreateModule(mod.data(), mod.size(), loop ? kAudioLoop : 0);
    ASSERT_NE(h, 0u);
    PlayChannel(h, loop);
    Render(5 * 44100);  // the piece lasts 1.92 s
    EXPECT_GT(Rms(out_, 10000, 80000), 0.05);
    if (loop) {
      EXPECT_GT(Rms(out_, 4 * 44100, 5 * 44100), 0.05);
      EXPECT_TRUE(ChannelPlaying(h));
    } else {
      // 1.92 s and the decoder's short fade of the last notes.
      EXPECT_LT(SoundEnd(), size_t(2.1 * 44100));
      EXPECT_FALSE(ChannelPlaying(h));
    }
    EXPECT_EQ(FreeModule(h), 1);
    EXPECT_EQ(FreeModule(h), 0);
  }
}

TEST_F(Mixer, Mp3StreamDecodesLoopsAndFreesItselfWhenStopped) {
  // 44100 Hz stereo as it is, 22050 Hz mono converted: the same 440 Hz in both channels.
  for (const char* name : {"tone.mp3", "tone22.mp3"}) {
    out_.clear();
    auto mp3 = test::ReadBytes(test::AudioFixture(name));
    ASSERT_FALSE(mp3.empty()) << name;
    AudioHandle h = CreateMp3Stream(mp3.data(), mp3.size(), kAudioAutoFree);
    ASSERT_NE(h, 0u) << name;
    // The caller may drop its copy at once.
    std::memset(mp3.data(), 0, mp3.size());
    PlayChannel(h, true);
    Render(int(2.6 * 44100));  // the tone is 1 s long
    for (double t = 0.2; t < 2.5; t += 0.25) {
      size_t from = size_t(t * 44100);
      // Half-scale sine: RMS 0.354. Zero crossings of each channel: 2 per cycle of 440 Hz.
      EXPECT_NEAR(Rms(out_, from, from + 4410), 0.354, 0.03) << name << " at " << t << " s";
      for (int ch = 0; ch < 2; ++ch) {
        int crossings = 0;
        for (size_t f = from + 1; f < from + 4410; ++f)
          crossings += (out_[2 * f - 2 + ch] < 0) != (out_[2 * f + ch] < 0);
        EXPECT_NEAR(crossings, 88, 3) << name << " channel " << ch << " at " << t << " s";
      }
    }
    EXPECT_EQ(StopChannel(h), 1);
    EXPECT_EQ(PlayChannel(h, true), 0);  // gone with the stop
  }
}

TEST_F(Mixer, UserStreamEndsOnAShortAnswer) {
  struct Feed {
    int calls = 0;
  } feed;
  auto callback = [](AudioHandle, void* buffer, uint32_t bytes, void* user) -> uint32_t {
    auto* f = static_cast<Feed*>(user);
    auto* s = static_cast<int16_t*>(buffer);
    uint32_t give = ++f->calls < 3 ? bytes : 400;  // 100 frames, then the end
    for (uint32_t i = 0; i < give / 2; ++i) s[i] = 8000;
    return give;
  };
  AudioHandle h = CreateUserStream(kAudioRate, callback, &feed);
  ASSERT_NE(h, 0u);
  PlayChannel(h, false);
  Render(4096);
  EXPECT_FALSE(ChannelPlaying(h));
  EXPECT_EQ(feed.calls, 3);
  EXPECT_EQ(SoundEnd(), size_t(2 * 512 + 100));
  EXPECT_EQ(FreeStream(h), 1);
}

TEST_F(Mixer, RefusesBadDataAndStaleHandles) {
  std::vector<uint8_t> junk(4000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 3);
  EXPECT_EQ(CreateModule(junk.data(), junk.size(), 0), 0u);
  EXPECT_EQ(CreateMp3Stream(junk.data(), junk.size(), 0), 0u);
  EXPECT_EQ(LoadSample(junk.data(), junk.size(), 3, 0), 0u);
  EXPECT_EQ(CreateModule(nullptr, 0, 0), 0u);
  EXPECT_EQ(CreateUserStream(22050, &SquareStream, nullptr), 0u);
  auto wav = SquareWav(100);
  EXPECT_EQ(LoadSample(wav.data(), wav.size(), 0, 0), 0u);
  AudioHandle sample = LoadSample(wav.data(), wav.size(), 3, 0);
  ASSERT_NE(sample, 0u);
  EXPECT_EQ(FreeModule(sample), 0);
  EXPECT_EQ(FreeSample(sample), 1);
  EXPECT_EQ(PlaySample(sample, 50, 0), 0u);
  EXPECT_EQ(AttachReverb(12345), 0u);
  EXPECT_EQ(SetReverbParameters(0, ReverbParameters{}), 0);
}

// Low-passed noise for `burst` frames, then silence: rings the reverb's low band.
struct Burst {
  int frames = 4410;
  bool lowPass = true;
  int position = 0;
  uint32_t seed = 1;
  float a = 0, b = 0;
};

uint32_t BurstStream(AudioHandle, void* buffer, uint32_t bytes, void* user) {
  auto* burst = static_cast<Burst*>(user);
  auto* s = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < bytes / 4; ++i, ++burst->position) {
    float v = 0;
    if (burst->position < burst->frames) {
      burst->seed = burst->seed * 1664525u + 1013904223u;
      v = float(int32_t(burst->seed)) / 2147483648.0f;
      if (burst->lowPass) {
        burst->a += 0.03f * (v - burst->a);
        burst->b += 0.03f * (burst->a - burst->b);
        v = burst->b * 8.0f;
      }
    }
    s[2 * i] = s[2 * i + 1] = int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 12000.0f));
  }
  return bytes;
}

// Reverberation time from the energy decay curve of the tail: 3 x the time of the fall from -5 to -25 dB.
double DecayTimeMs(const std::vector<int16_t>& out, size_t from) {
  std::vector<double> edc(out.size() / 2 - from + 1, 0.0);
  for (size_t f = out.size() / 2; f-- > from;) {
    double l = out[2 * f], r = out[2 * f + 1];
    edc[f - from] = edc[f - from + 1] + l * l + r * r;
  }
  double t5 = -1, t25 = -1;
  for (size_t i = 0; i < edc.size(); ++i) {
    double db = 10 * std::log10(edc[i] / edc[0] + 1e-30);
    if (t5 < 0 && db <= -5) t5 = double(i);
    if (t25 < 0 && db <= -25) t25 = double(i);
  }
  return t25 < 0 ? -1 : 3 * (t25 - t5) / 44.1;
}

TEST_F(Mixer, ReverbTailFallsSixtyDecibelsInItsTime) {
  for (float time : {300.0f, 1000.0f, 3000.0f}) {
    out_.clear();
    Burst burst;
    AudioHandle h = CreateUserStream(kAudioRate, &BurstStream, &burst);
    ReverbParameters p;
    p.mix = 0;
    p.timeMs = time;
    p.hfRatio = 0.001f;
    ASSERT_EQ(SetReverbParameters(AttachReverb(h), p), 1);
    PlayChannel(h, false);
    Render(int((time / 1000.0f) * 1.6f * 44100) + 8820);
    double measured = DecayTimeMs(out_, size_t(burst.frames));
    EXPECT_NEAR(measured, time, time * 0.15) << "set " << time << " ms";
    FreeStream(h);
  }
}

TEST_F(Mixer, ReverbMixAndHighFrequencyRatio) {
  // Tail level at 200..400 ms after the burst, for a given mix, ratio and burst colour.
  auto tail = [&](float mix, float ratio, bool lowPass, bool highBand) {
    out_.clear();
    Burst burst;
    burst.lowPass = lowPass;
    AudioHandle h = CreateUserStream(kAudioRate, &BurstStream, &burst);
    ReverbParameters p;
    p.mix = mix;
    p.timeMs = 1500;
    p.hfRatio = ratio;
    SetReverbParameters(AttachReverb(h), p);
    PlayChannel(h, false);
    Render(4410 + 17640);
    FreeStream(h);
    double sum = 0;
    for (size_t f = 4410 + 8820; f < 4410 + 17640; ++f) {
      // The first difference weighs the top of the band.
      double v = highBand ? double(out_[2 * f]) - out_[2 * f - 2] : out_[2 * f];
      sum += v * v;
    }
    return 10 * std::log10(sum + 1e-9);
  };
  double full = tail(0, 0.001f, true, false);
  EXPECT_NEAR(full - tail(-20, 0.001f, true, false), 20.0, 1.0);
  EXPECT_LT(tail(-96, 0.001f, true, false), 0.0);  // no tail at all
  // A bright burst keeps far more of its top with a ratio near 1.
  EXPECT_GT(tail(0, 0.999f, false, true) - tail(0, 0.001f, false, true), 10.0);
}

// Samples at the ends of the 16-bit range: what a clipping mix leaves behind.
int FullScale(const std::vector<int16_t>& s) {
  int n = 0;
  for (int16_t v : s) n += v >= 32767 || v <= -32767;
  return n;
}

// A stream of noise below -1 dBFS, or (loud) a sine of 30000 from 1 s to 2 s and silence else.
struct Signal {
  bool loud = false;
  uint32_t seed = 7;
  int position = 0;
  int16_t Next() {
    if (loud) {
      const bool on = position >= 44100 && position < 88200;
      return int16_t(on ? std::lround(30000 * std::sin(position * 0.0627)) : 0);
    }
    seed = seed * 1664525u + 1013904223u;
    return int16_t((int32_t(seed) >> 16) % 29000);
  }
};

uint32_t SignalStream(AudioHandle, void* buffer, uint32_t bytes, void* user) {
  auto* signal = static_cast<Signal*>(user);
  auto* s = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < bytes / 4; ++i, ++signal->position) s[2 * i] = s[2 * i + 1] = signal->Next();
  return bytes;
}

TEST_F(Mixer, MixBelowOneDecibelUnderFullScalePassesAsItIsAndALouderOneNeverClips) {
  Signal quiet, loud, expected;
  loud.loud = true;
  AudioHandle a = CreateUserStream(kAudioRate, &SignalStream, &quiet);
  AudioHandle b = CreateUserStream(kAudioRate, &SignalStream, &loud);
  PlayChannel(a, false);
  PlayChannel(b, false);
  Render(4 * 44100);
  // Quiet alone (before 1 s, and again once the limiter has let go after the loud second):
  // every sample as the stream gave it.
  int changed = 0;
  for (size_t f = 0; f < Frames(); ++f) {
    const int16_t want = expected.Next();
    const bool quietAlone = f < 44100 || f >= 88200 + 66150;
    if (quietAlone) changed += out_[2 * f] != want || out_[2 * f + 1] != want;
  }
  EXPECT_EQ(changed, 0);
  // Together up to 1.8 times full scale: turned down under it, but still loud.
  EXPECT_EQ(FullScale(out_), 0);
  int16_t peak = 0;
  for (size_t i = 2 * 44100; i < 2 * 88200; ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(out_[i])));
  EXPECT_GT(peak, 31000);
}

// The reverberation of a piece (the mix with reverb minus the mix without) against the piece
// itself, in dB, and the samples at full scale with reverb, over its first 8 seconds.
struct ReverbLevel {
  double wetToDry = 0;
  int fullScale = 0;
};

ReverbLevel MeasureReverb(const std::vector<uint8_t>& file, bool mp3, float mix) {
  auto render = [&](bool reverb) {
    AudioHandle h = mp3 ? CreateMp3Stream(file.data(), file.size(), kAudioAutoFree)
                        : CreateModule(file.data(), file.size(), kAudioLoop);
    EXPECT_NE(h, 0u);
    if (reverb) {
      ReverbParameters p;
      p.mix = mix;
      p.timeMs = 1400;
      SetReverbParameters(AttachReverb(h), p);
    }
    PlayChannel(h, true);
    constexpr int kFrames = 8 * 44100, kChunk = 1024;  // as a device asks for them
    std::vector<int16_t> out(size_t(kFrames) * 2);
    for (int at = 0; at < kFrames; at += kChunk)
      RenderAudio(out.data() + 2 * at, std::min(kChunk, kFrames - at));
    StopChannel(h);
    if (!mp3) FreeModule(h);
    return out;
  };
  const std::vector<int16_t> dry = render(false), wet = render(true);
  std::vector<int16_t> difference(dry.size());
  for (size_t i = 0; i < dry.size(); ++i) difference[i] = int16_t(wet[i] - dry[i]);
  ReverbLevel level;
  level.wetToDry = Db(Rms(difference, 0, dry.size() / 2)) - Db(Rms(dry, 0, dry.size() / 2));
  level.fullScale = FullScale(wet);
  return level;
}

TEST_F(Mixer, ReverbIsAsLoudAsItsMixSaysOnMusicAndNeverClips) {
  // The demo issue's theme (a module) and "Night shift" (an MP3).
  const struct {
    const char* file;
    bool mp3;
  } pieces[] = {{"theme.mod", false}, {"night.mp3", true}};
  for (const auto& piece : pieces) {
    auto bytes = test::ReadBytes(std::string(KOVA_BINARY_DIR) + "/demo/content/" + piece.file);
    ASSERT_FALSE(bytes.empty()) << piece.file;
    for (float mix : {-10.0f, 0.0f}) {
      ReverbLevel level = MeasureReverb(bytes, piece.mp3, mix);
      EXPECT_NEAR(level.wetToDry, mix, 3.0) << piece.file << " at a mix of " << mix << " dB";
      EXPECT_EQ(level.fullScale, 0) << piece.file << " at a mix of " << mix << " dB";
    }
  }
}

}  // namespace
}  // namespace kova
