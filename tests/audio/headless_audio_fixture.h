// Test fixture: the audio layer on the headless device, whose mixed output is written to a WAV
// file and read back, measured window by window. Pumps advance the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/sound_effects.h"
#include "audio/wav.h"
#include "audio_test_util.h"
#include "base/report.h"
#include "display/input.h"
#include "platform/platform.h"
#include "reset_globals.h"

namespace kova::test {

constexpr double kFramesPerMs = 44.1;

class HeadlessAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir((std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures").c_str()), 0);
    // Other trees may run the same tests at the same time: the process id keeps files apart.
    wav_ = std::string(::testing::TempDir()) + "kova_audio_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    ResetLayers();
    platform::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
    setenv("KOVA_AUDIO_OUT", wav_.c_str(), 1);
    if (stepMs_ > 1)
      setenv("KOVA_HEADLESS_STEP_MS", std::to_string(stepMs_).c_str(), 1);
    else
      unsetenv("KOVA_HEADLESS_STEP_MS");
    BeforeStart();
    ASSERT_TRUE(platform::Init());
    ASSERT_EQ(StartAudio(), 1);
  }
  void TearDown() override {
    Finish();
    EXPECT_EQ(ReportCount(), 0);
    ResetLayers();
    platform::ResetPlatform();
    if (!std::getenv("KOVA_KEEP_TEST_AUDIO")) unlink(wav_.c_str());
  }
  // The layers the fixture's tests run on, reset before and after each test.
  virtual void ResetLayers() { ResetThroughAudio(); }
  // Set-up of a derived fixture, before the platform starts.
  virtual void BeforeStart() {}
  // What must stop before the device closes (the derived fixture's music).
  virtual void BeforeFinish() {}
  // One pump is one virtual millisecond (or stepMs_): the frames of that time mixed, then what
  // the fixture does after each pump.
  void Pump(int ms) {
    int step = stepMs_ > 1 ? stepMs_ : 1;
    for (int i = 0; i < ms; i += step) {
      PumpMessages();
      AfterPump();
    }
    now_ += ms;
  }
  virtual void AfterPump() {}
  // Starts the run again with `ms` virtual milliseconds a pump.
  void RestartWithStep(int ms) {
    TearDown();
    finished_ = false;
    stepMs_ = ms;
    SetUp();
  }
  // Ends the run and reads what the device wrote.
  const std::vector<int16_t>& Finish() {
    if (!finished_) {
      BeforeFinish();
      ResetSoundEffects();
      StopAudio();
      auto bytes = ReadBytes(wav_);
      WavSound sound;
      if (ParseWav(bytes.data(), bytes.size(), &sound)) out_ = sound.samples;
      finished_ = true;
    }
    return out_;
  }
  double Level(double fromMs, double toMs) {
    return Rms(Finish(), size_t(fromMs * kFramesPerMs), size_t(toMs * kFramesPerMs));
  }
  // The first millisecond after `fromMs` from which the output stays silent up to `toMs`.
  double SoundEndMs(double fromMs, double toMs = 1e9) {
    const auto& s = Finish();
    size_t end = size_t(fromMs * kFramesPerMs);
    for (size_t f = end; f < s.size() / 2 && f < toMs * kFramesPerMs; ++f)
      if (s[2 * f] || s[2 * f + 1]) end = f + 1;
    return end / kFramesPerMs;
  }

  std::string wav_;
  int stepMs_ = 0;
  int now_ = 0;
  bool finished_ = false;
  std::vector<int16_t> out_;
};

}  // namespace kova::test
