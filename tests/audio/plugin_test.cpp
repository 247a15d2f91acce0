// The plug-in host with the real in_mt2.so: decoding through the ring, restart at the end, refused writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "audio/audio_library.h"
#include "audio/plugin_host.h"
#include "audio_test_util.h"

namespace kova {
namespace {

using test::Rms;

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir((std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures").c_str()), 0);
    ASSERT_EQ(StartOfflineAudio(), 1);
  }
  void TearDown() override { StopAudio(); }
  void Render(int frames) {
    size_t at = out_.size();
    out_.resize(at + size_t(frames) * 2);
    RenderAudio(out_.data() + at, frames);
  }
  std::vector<int16_t> out_;
};

TEST_F(PluginHost, PlaysTheModuleAndStartsItAgainAtItsEnd) {
  AudioHandle stream = StartPluginModule("test.mt2");
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(PlayChannel(stream, false), 1);
  Render(5 * 44100);  // the module lasts 1.92 s
  EXPECT_GT(Rms(out_, 4410, 80000), 0.05);
  EXPECT_EQ(PluginRestarts(), 2);
  // A run of silence where the ring ran dry, then the tune from its beginning.
  size_t frames = out_.size() / 2, gapEnd = 0, run = 0;
  for (size_t f = 80000; f < frames && !gapEnd; ++f) {
    run = (out_[2 * f] == 0 && out_[2 * f + 1] == 0) ? run + 1 : 0;
    if (run >= 512 && f + 1 < frames && (out_[2 * f + 2] || out_[2 * f + 3])) gapEnd = f + 1;
  }
  ASSERT_GT(gapEnd, 0u) << "no silent gap after the first pass";
  bool found = false;
  for (size_t o = gapEnd; o < gapEnd + 1024 && !found; ++o)
    found = std::memcmp(out_.data() + 2 * o, out_.data(), 4410 * 4) == 0;
  EXPECT_TRUE(found) << "the second pass does not start like the first";
  EXPECT_GT(Rms(out_, gapEnd + 4410, gapEnd + 60000), 0.05);
  StopPluginModule(stream);
  EXPECT_FALSE(ChannelPlaying(stream));
}

TEST_F(PluginHost, WritesMustBeWholeFramesAndFitTheRing) {
  Out_Module* out = PluginOutput();
  ASSERT_EQ(out->version, 0x10);
  EXPECT_STREQ(out->description, "Nullsoft waveOut plug-in v2.3");
  EXPECT_EQ(out->Open(22050, 1, 8, 0, 0), 1997);
  // Whatever a plug-in left in the ring stays there; count from it.
  AudioHandle s = StartPluginModule("test.mt2");
  StopPluginModule(s);
  const int base = OutputRingFill();
  std::vector<char> pcm(88200 * 4 + 400, 1);
  struct Case {
    int length, result, fill;  // fill: frames added, or -1 for a full ring
  } cases[] = {{3, 1, 0}, {2, 1, 0}, {-4, 1, 0}, {0, 0, 0}, {8, 0, 2}, {88200 * 4 + 400, 0, -1}, {4, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(out->Write(pcm.data(), c.length), c.result) << c.length;
    EXPECT_EQ(OutputRingFill(), c.fill < 0 ? 88200 : base + c.fill) << c.length;
  }
  EXPECT_EQ(out->CanWrite(), (44100 - 88200) * 4);
}

TEST_F(PluginHost, ANewModuleStartsWithAnEmptyRing) {
  // Leftovers of an earlier tune: a marker value the module never produces in a row.
  std::vector<int16_t> marker(2 * 20000, 12345);
  PluginOutput()->Write(reinterpret_cast<char*>(marker.data()), int(marker.size() * 2));
  AudioHandle stream = StartPluginModule("test.mt2");
  ASSERT_NE(stream, 0u);
  PlayChannel(stream, false);
  Render(30000);
  for (size_t i = 0; i + 1 < out_.size(); i += 2)
    ASSERT_FALSE(out_[i] == 12345 && out_[i + 1] == 12345) << "leftover frame " << i / 2;
  StopPluginModule(stream);
  EXPECT_EQ(StartPluginModule("missing.mt2"), 0u);
}

}  // namespace
}  // namespace kova
