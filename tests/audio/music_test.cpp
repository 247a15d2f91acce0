// Music files and the sound effects through the headless device: the mixed output is read back
// from its WAV file and measured window by window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "audio/sound_effects.h"
#include "headless_audio_fixture.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace kova {
namespace {

class MusicAndEffects : public test::HeadlessAudioTest {};

TEST_F(MusicAndEffects, OpensEachKindByExtensionWithTheRetryAfterTheFirstSeparator) {
  struct Case {
    const char* name;
    MusicKind kind;
  } cases[] = {{"test.mod", MusicKind::Module},
               {"TONE.MP3", MusicKind::Mp3Stream},
               {"test.mt2", MusicKind::PluginModule},
               {"sub\\test.mt2", MusicKind::PluginModule},
               {"music/tone.mp3", MusicKind::Mp3Stream},
               {"x\\test.mod", MusicKind::Module},
               {"missing.mod", MusicKind::None},
               {"mp3", MusicKind::None},
               {"", MusicKind::None}};
  for (const Case& c : cases) {
    MusicHandle m = OpenMusic(c.name, 1, 500, -6);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    Pump(200);
    const AudioHandle channel = c.kind == MusicKind::Module ? m.module : m.stream;
    if (c.kind != MusicKind::None) EXPECT_TRUE(ChannelPlaying(channel)) << c.name;
    CloseMusic(m);
    if (c.kind != MusicKind::None) EXPECT_FALSE(ChannelPlaying(channel)) << c.name;
  }
  // Every kind made sound while it was open.
  for (int i = 0; i < 6; ++i) EXPECT_GT(Level(i * 200 + 100, i * 200 + 190), 0.03) << cases[i].name;
}

TEST_F(MusicAndEffects, PageSoundsOverlapThreeAtMostAndF4SilencesThem) {
  ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
  ASSERT_EQ(LoadEffect(&ArticleSound, "article.wav"), 1);
  ASSERT_EQ(LoadEffect(&BackSound, "back.wav"), 1);
  EXPECT_EQ(LoadEffect(&BackSound, "missing.wav"), 0);
  EXPECT_EQ(BackSound.sample, nullptr);
  ASSERT_EQ(LoadEffect(&BackSound, "back.wav"), 1);
  for (int i = 0; i < 4; ++i) {
    PlayUiSound(UiSound::Page);
    EXPECT_LE(SamplePlaybacks(*PageSound.sample), 3);
    Pump(40);
  }
  EXPECT_EQ(SamplePlaybacks(*PageSound.sample), 3);
  Pump(500);
  ToggleSoundEffects();
  PlayUiSound(UiSound::Page);
  Pump(400);
  ToggleSoundEffects();
  // Each sound's own effect: page 300 ms, article 100 ms, back 200 ms, any other value page.
  struct Case {
    UiSound sound;
    double ms;
  } cases[] = {{UiSound::Article, 100}, {UiSound::Back, 200}, {static_cast<UiSound>(9), 300}};
  for (const Case& c : cases) {
    PlayUiSound(c.sound);
    Pump(500);
  }
  // The fourth restarted the first: the last sound ends 300 ms after the fourth began.
  EXPECT_NEAR(SoundEndMs(0, 660), 120 + 300, 1.0);
  EXPECT_LT(Level(700, 1060), 1e-6);  // F4 off
  double start = 1060;
  for (const Case& c : cases) {
    EXPECT_NEAR(SoundEndMs(start, start + 500) - start, c.ms, 1.5) << static_cast<int>(c.sound);
    start += 500;
  }
  // Four sounds, three at a time: the mix never holds more than three squares.
  EXPECT_LT(Level(80, 340), 0.9);
}

TEST_F(MusicAndEffects, TracksAndEffectsPlayFromTheDataArchive) {
  // The plug-in reads files itself: an archived .mt2 goes to it as a private copy.
  std::vector<PackItem> items = {{"music\\song.mt2", {}}, {"music\\song.mp3", {}}, {"sfx\\page.wav", {}}};
  const char* sources[] = {"test.mt2", "tone.mp3", "page.wav"};
  for (int i = 0; i < 3; ++i) {
    auto bytes = test::ReadBytes(sources[i]);
    items[size_t(i)].bytes.assign(bytes.begin(), bytes.end());
  }
  std::vector<unsigned char> archive;
  std::string error;
  ASSERT_TRUE(BuildArchive(items, &archive, &error)) << error;
  std::string dir = std::string(::testing::TempDir()) + "kova_audio_archive_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  FILE* f = std::fopen("kova.dat", "wb");
  ASSERT_TRUE(f);
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);
  OpenDataArchive("kova.dat");
  ASSERT_TRUE(DataArchiveAvailable());
  MusicHandle mt2 = OpenMusic("music\\song.mt2", 0, 1000, 0);
  EXPECT_EQ(mt2.kind, MusicKind::PluginModule);
  Pump(300);
  CloseMusic(mt2);
  MusicHandle mp3 = OpenMusic("music\\song.mp3", 0, 1000, 0);
  EXPECT_EQ(mp3.kind, MusicKind::Mp3Stream);
  Pump(300);
  CloseMusic(mp3);
  ASSERT_EQ(LoadEffect(&PageSound, "sfx\\page.wav"), 1);
  PlayUiSound(UiSound::Page);
  Pump(300);
  ResetDataArchive();
  unlink("kova.dat");
  EXPECT_EQ(chdir(".."), 0);
  rmdir(dir.c_str());
  EXPECT_GT(Level(50, 290), 0.05);
  EXPECT_NEAR(Level(350, 590), 0.354, 0.03);
  EXPECT_GT(Level(620, 890), 0.1);
}

}  // namespace
}  // namespace kova
