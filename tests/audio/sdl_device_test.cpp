// The mixer through a real SDL audio device (SDL's disk driver writes what the
// device plays to a file), and a clean failure when no device can be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/audio_library.h"
#include "audio_test_util.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace kova {
namespace {

class SdlAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Shutdown();
    setenv("KOVA_PLATFORM", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  void TearDown() override {
    StopAudio();
    platform::Shutdown();
    setenv("KOVA_PLATFORM", "headless", 1);
  }
};

TEST_F(SdlAudio, PlaysThroughTheDevice) {
  std::string file =
      std::string(::testing::TempDir()) + "kova_sdl_disk_audio_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ASSERT_TRUE(platform::Init(platform::kDesktopBackends, platform::kDesktopBackendCount))
      << platform::LastError();
  ASSERT_EQ(StartAudio(), 1) << platform::LastError();
  EXPECT_FALSE(AudioIsPaced());
  auto mp3 = test::ReadBytes(test::AudioFixture("tone.mp3"));
  AudioHandle stream = CreateMp3Stream(mp3.data(), mp3.size(), 0);
  ASSERT_NE(stream, 0u);
  PlayChannel(stream, true);
  // The disk driver plays in real time; give the device's thread time to pull.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  StopAudio();
  auto bytes = test::ReadBytes(file);
  unlink(file.c_str());
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  size_t first = 0;
  while (first * 2 + 1 < s.size() && !s[2 * first]) ++first;
  ASSERT_GT(s.size() / 2, first + 6615) << "the device played less than 150 ms of the tone";
  // The half-scale 440 Hz tone: 88 zero crossings per 100 ms.
  int crossings = 0;
  for (size_t f = first + 2206; f < first + 6616; ++f) crossings += (s[2 * f - 2] < 0) != (s[2 * f] < 0);
  EXPECT_NEAR(crossings, 88, 3);
  EXPECT_NEAR(test::Rms(s, first + 2205, first + 6615), 0.354, 0.03);
}

TEST_F(SdlAudio, NoDeviceLeavesSoundOff) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(platform::Init(platform::kDesktopBackends, platform::kDesktopBackendCount))
      << platform::LastError();
  EXPECT_EQ(StartAudio(), 0);
  EXPECT_EQ(AudioStarted(), 0);
  auto mod = test::ReadBytes(test::AudioFixture("test.mod"));
  EXPECT_EQ(CreateModule(mod.data(), mod.size(), kAudioLoop), 0u);
  EXPECT_EQ(SetGlobalVolumes(50, 50, 50), 0);
  EXPECT_EQ(StartOutput(), 0);
}

}  // namespace
}  // namespace kova
