// The music player and the sound effects through the headless device: the mixed
// output is read back from its WAV file and measured window by window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "base/report.h"
#include "audio/audio_library.h"
#include "audio/player.h"
#include "audio/sound_effects.h"
#include "audio/wav.h"
#include "audio_test_util.h"
#include "display/input.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text/notice.h"
#include "text/text.h"
#include "reset_globals.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace kova {
namespace {

using test::Rms;

constexpr double kFramesPerMs = 44.1;

struct TrackSpec {
  const char* file;
  float minutes;
  const char* title;
};

class MusicPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir((std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures").c_str()), 0);
    // Other trees may run the same tests at the same time: the process id keeps files apart.
    wav_ = std::string(::testing::TempDir()) + "kova_audio_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    test::ResetThroughAudio();
    platform::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
    setenv("KOVA_AUDIO_OUT", wav_.c_str(), 1);
    if (stepMs_ > 1)
      setenv("KOVA_HEADLESS_STEP_MS", std::to_string(stepMs_).c_str(), 1);
    else
      unsetenv("KOVA_HEADLESS_STEP_MS");
    // The build's fonts, so that the "Now playing:" notice is really drawn.
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    WindowsFolderPath = KOVA_BINARY_DIR;
    InitGlyphRenderer();
    ASSERT_TRUE(platform::Init());
    ASSERT_EQ(StartAudio(), 1);
  }
  void TearDown() override {
    Finish();
    // The notices drew with the build's fonts: no error was reported.
    EXPECT_EQ(ReportCount(), 0);
    test::ResetThroughAudio();
    platform::ResetPlatform();
    if (!std::getenv("KOVA_KEEP_TEST_AUDIO")) unlink(wav_.c_str());
  }
  void SetTracks(std::initializer_list<TrackSpec> tracks) {
    std::memset(Tracks, 0, sizeof Tracks);
    TrackCount = 0;
    for (const TrackSpec& t : tracks) {
      Track& track = Tracks[TrackCount++];
      std::snprintf(track.file, sizeof track.file, "%s", t.file);
      std::snprintf(track.title, sizeof track.title, "%s", t.title ? t.title : t.file);
      track.playTime = t.minutes;
      track.reverbTime = 1000;
    }
  }
  // One pump is one virtual millisecond (or stepMs_): the frames of that time mixed, then the player's step.
  void Pump(int ms) {
    int step = stepMs_ > 1 ? stepMs_ : 1;
    for (int i = 0; i < ms; i += step) {
      PumpMessages();  // and the player's step after it, as the program's loop takes it
      UpdateMusic();
    }
    now_ += ms;
  }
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
      StopMusic();
      ResetSoundEffects();
      StopAudio();
      auto bytes = test::ReadBytes(wav_);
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

TEST_F(MusicPlayer, FadesLinearlyAfterThePlayTimeThenStartsTheNextAtFullVolume) {
  SetTracks({{"test.mod", 0.01f, "one"}, {"test.mod", 1.0f, "two"}});  // 30 ticks, then 3000
  int32_t t0 = GetTicks();
  ASSERT_EQ(StartNextTrack(0), 1);
  EXPECT_EQ(Notice.kind, -1);  // no notice at start-up
  Pump(6000);
  EXPECT_EQ(Player.currentTrack, 1);
  EXPECT_EQ(Player.startTick, t0 + 231);  // elapsed 231 > 30 + 200
  EXPECT_EQ(Notice.kind, 1);
  EXPECT_EQ(Notice.startTime, t0 + 231);
  double full = Level(100, 600);
  ASSERT_GT(full, 0.05);
  // Tick t (20 ms) after the play time plays at 1 - t/200: five ticks a window.
  for (int tick = 0; tick < 200; tick += 5) {
    double ms = (30 + tick) * 20.0;
    double expected = full * (1.0 - (tick + 2) / 200.0);
    EXPECT_NEAR(Level(ms, ms + 100), expected, full * 0.015) << "tick " << tick << " of the fade";
  }
  EXPECT_LT(Level(229 * 20, 231 * 20), full * 0.02);
  EXPECT_NEAR(Level(4700, 6000), full, full * 0.05);
}

TEST_F(MusicPlayer, LastTrackWrapsToTheFirstAndPlayTimesAreMinutes) {
  RestartWithStep(20);  // a tick a pump: 30 s of music go quickly
  SetTracks({{"test.mod", 0.5f, "one"}, {"test.mod", 0.002f, "two"}, {"test.mod", 0.002f, "three"}});
  Player.nextTrack = 1;
  ASSERT_EQ(StartNextTrack(0), 1);
  int32_t t0 = GetTicks();
  Pump(2 * 207 * 20 + 20);  // two tracks of just over 6 ticks and a 200-tick fade each
  EXPECT_EQ(Player.currentTrack, 0);
  EXPECT_EQ(Player.nextTrack, 1);
  EXPECT_EQ(Player.startTick, t0 + 2 * 207);
  EXPECT_EQ(Notice.kind, 1);
  EXPECT_EQ(Notice.startTime, t0 + 2 * 207);
  // 0.5 minutes: full volume through tick 1500, the fade from tick 1501.
  int music = 0;
  while (GetTicks() - Player.startTick < 1500) Pump(1);
  GetGlobalVolumes(&music, nullptr, nullptr);
  EXPECT_EQ(music, 100);
  while (GetTicks() - Player.startTick < 1501) Pump(1);
  GetGlobalVolumes(&music, nullptr, nullptr);
  EXPECT_EQ(music, 99);
}

TEST_F(MusicPlayer, SelectTrackFadesOutInFiftyTicks) {
  SetTracks({{"test.mod", 1.0f, "one"}, {"test.mod", 1.0f, "two"}, {"test.mod", 1.0f, "three"}});
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(500);
  SelectTrack(4);  // only three tracks: nothing happens
  EXPECT_EQ(Player.nextTrack, 1);
  int32_t pressed = GetTicks();
  SelectTrack(2);
  EXPECT_EQ(Player.fadeLength, 50);
  EXPECT_EQ(Player.startTick, pressed - 3000);
  Pump(300);
  SelectTrack(1);  // fade running: only the next index changes
  EXPECT_EQ(Player.nextTrack, 1);
  EXPECT_EQ(Player.startTick, pressed - 3000);
  SelectTrack(2);
  Pump(1700);
  EXPECT_EQ(Player.currentTrack, 2);
  EXPECT_EQ(Player.startTick, pressed + 51);
  EXPECT_EQ(Notice.kind, 1);
  double full = Level(100, 500);
  double pressedMs = 500;
  for (int tick = 0; tick < 50; tick += 5) {
    double ms = pressedMs + tick * 20.0;
    EXPECT_NEAR(Level(ms, ms + 100), full * (1.0 - (tick + 2) / 50.0), full * 0.015) << "tick " << tick;
  }
  EXPECT_NEAR(Level(pressedMs + 1100, pressedMs + 1700), full, full * 0.05);
}

TEST_F(MusicPlayer, VolumeKeyStepsDownAndWrapsAndEffectsFollow) {
  SetTracks({{"test.mod", 10.0f, "one"}});
  ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
  ASSERT_EQ(StartNextTrack(0), 1);
  const int steps[] = {100, 80, 60, 40, 20, 0, 100};
  for (int i = 0; i < 7; ++i) {
    if (i) MusicVolumeDown();
    EXPECT_EQ(Player.musicVolume, steps[i]);
    int music, sample, stream;
    GetGlobalVolumes(&music, &sample, &stream);
    EXPECT_EQ(music, steps[i]);
    EXPECT_EQ(sample, steps[i]);
    EXPECT_EQ(stream, steps[i]);
    Pump(300);
  }
  // Effects alone, at 100 and then at 40.
  StopMusic();
  Pump(100);
  PlayUiSound(1);
  Pump(400);
  MusicVolumeDown();
  MusicVolumeDown();
  MusicVolumeDown();
  EXPECT_EQ(Player.musicVolume, 40);
  PlayUiSound(1);
  Pump(400);
  // At volume 0 a track change shows no notice.
  MusicVolumeDown();
  MusicVolumeDown();
  ResetNotice();
  EXPECT_EQ(StartNextTrack(1), 1);
  EXPECT_EQ(Notice.kind, -1);
  double full = Level(50, 290);
  ASSERT_GT(full, 0.05);
  for (int i = 1; i < 7; ++i)
    EXPECT_NEAR(Level(i * 300 + 50, i * 300 + 290), full * steps[i] / 100.0, full * 0.01) << "step " << i;
  double effect100 = Level(2200, 2450), effect40 = Level(2600, 2850);
  ASSERT_GT(effect100, 0.05);
  EXPECT_NEAR(effect40 / effect100, 0.4, 0.01);
}

TEST_F(MusicPlayer, OneTrackPlaylistNeverFades) {
  SetTracks({{"test.mod", 0.01f, "only"}});
  int32_t t0 = GetTicks();
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(6000);
  EXPECT_EQ(Player.startTick, t0);
  EXPECT_EQ(Notice.kind, -1);
  double full = Level(100, 600);
  for (double ms = 600; ms < 5900; ms += 500) EXPECT_NEAR(Level(ms, ms + 400), full, full * 0.05) << ms;
}

TEST_F(MusicPlayer, TrackThatCannotBeOpenedStopsTheMusic) {
  SetTracks({{"test.mod", 0.01f, "one"}, {"missing.mod", 0.01f, "two"}});
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(5500);
  EXPECT_EQ(Player.playing, 1);
  EXPECT_EQ(Player.startTick, 0);
  EXPECT_EQ(Player.music.kind, -1);
  EXPECT_LT(SoundEndMs(0), 4630);
  // As at start-up, when the very first track is missing.
  ResetPlayer();
  std::snprintf(Tracks[0].file, sizeof Tracks[0].file, "nothing.mp3");
  EXPECT_EQ(StartNextTrack(0), 0);
}

TEST_F(MusicPlayer, OpensEachKindByExtensionWithTheRetryAfterTheFirstSeparator) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"test.mod", 0}, {"TONE.MP3", 1}, {"test.mt2", 2}, {"sub\\test.mt2", 2},
               {"music/tone.mp3", 1}, {"x\\test.mod", 0}, {"missing.mod", -1}, {"mp3", -1}, {"", -1}};
  for (const Case& c : cases) {
    MusicHandle m = OpenMusic(c.name, 1, 500, -6);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    Pump(200);
    if (c.kind >= 0) EXPECT_TRUE(ChannelPlaying(c.kind == 0 ? m.module : m.stream)) << c.name;
    CloseMusic(m);
    if (c.kind == 0) EXPECT_FALSE(ChannelPlaying(m.module)) << c.name;
    if (c.kind > 0) EXPECT_FALSE(ChannelPlaying(m.stream)) << c.name;
  }
  // Every kind made sound while it was open.
  for (int i = 0; i < 6; ++i) EXPECT_GT(Level(i * 200 + 100, i * 200 + 190), 0.03) << cases[i].name;
}

TEST_F(MusicPlayer, HiddenTuneReplacesTheTrackUntilItEnds) {
  SetTracks({{"test.mod", 1.0f, "one"}, {"test.mod", 1.0f, "two"}});
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(100);
  StartHiddenTune();  // no hidden tune configured: nothing changes
  EXPECT_EQ(Player.music.kind, 0);
  std::snprintf(Config.hiddenTune, sizeof Config.hiddenTune, "tone.mp3");
  int32_t at = GetTicks();
  StartHiddenTune();
  EXPECT_EQ(Player.music.kind, 1);
  EXPECT_EQ(Player.startTick, at);
  EXPECT_EQ(Player.currentTrack, 0);
  Pump(500);
  EndHiddenTune();
  EXPECT_EQ(Player.music.kind, 0);
  EXPECT_EQ(Player.currentTrack, 1);
  EXPECT_EQ(Notice.kind, 1);
  Pump(300);
  // The tone's 440 Hz between, the module's lower tone around it.
  const auto& s = Finish();
  auto crossings = [&](double fromMs) {
    int n = 0;
    for (size_t f = size_t(fromMs * kFramesPerMs) + 1; f < size_t((fromMs + 100) * kFramesPerMs); ++f)
      n += (s[2 * f - 2] < 0) != (s[2 * f] < 0);
    return n;
  };
  EXPECT_NEAR(crossings(300), 88, 4);
}

TEST_F(MusicPlayer, PageSoundsOverlapThreeAtMostAndF4SilencesThem) {
  ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
  ASSERT_EQ(LoadEffect(&ArticleSound, "article.wav"), 1);
  ASSERT_EQ(LoadEffect(&BackSound, "back.wav"), 1);
  EXPECT_EQ(LoadEffect(&BackSound, "missing.wav"), 0);
  EXPECT_EQ(BackSound.sample, nullptr);
  ASSERT_EQ(LoadEffect(&BackSound, "back.wav"), 1);
  for (int i = 0; i < 4; ++i) {
    PlayUiSound(1);
    EXPECT_LE(SamplePlaybacks(*PageSound.sample), 3);
    Pump(40);
  }
  EXPECT_EQ(SamplePlaybacks(*PageSound.sample), 3);
  Pump(500);
  ToggleSoundEffects();
  PlayUiSound(1);
  Pump(400);
  ToggleSoundEffects();
  // Each number's own sound: 1 page 300 ms, 2 article 100 ms, 3 back 200 ms, others page.
  struct Case {
    int number;
    double ms;
  } cases[] = {{2, 100}, {3, 200}, {9, 300}};
  for (const Case& c : cases) {
    PlayUiSound(c.number);
    Pump(500);
  }
  // The fourth restarted the first: the last sound ends 300 ms after the fourth began.
  EXPECT_NEAR(SoundEndMs(0, 660), 120 + 300, 1.0);
  EXPECT_LT(Level(700, 1060), 1e-6);  // F4 off
  double start = 1060;
  for (const Case& c : cases) {
    EXPECT_NEAR(SoundEndMs(start, start + 500) - start, c.ms, 1.5) << c.number;
    start += 500;
  }
  // Four sounds, three at a time: the mix never holds more than three squares.
  EXPECT_LT(Level(80, 340), 0.9);
}

TEST_F(MusicPlayer, TheSameRunGivesTheSameSound) {
  // Every kind of track with reverb, and an effect: the headless device is paced
  // by the virtual clock, and the plug-in's own thread is waited for.
  auto run = [&] {
    SetTracks({{"test.mt2", 0.01f, "a"}, {"tone.mp3", 0.01f, "b"}, {"test.mod", 0.01f, "c"}});
    Tracks[1].reverbOn = 1;
    ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
    ASSERT_EQ(StartNextTrack(0), 1);
    Pump(3000);
    PlayUiSound(1);
    Pump(8000);
    EXPECT_EQ(Player.currentTrack, 2);
  };
  run();
  std::vector<int16_t> first = Finish();
  ASSERT_GT(first.size(), 2u * 44100 * 10);
  TearDown();
  finished_ = false;
  SetUp();
  run();
  EXPECT_TRUE(Finish() == first) << "the second run sounds different";
}

TEST_F(MusicPlayer, TracksAndEffectsPlayFromTheDataArchive) {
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
  EXPECT_EQ(mt2.kind, 2);
  Pump(300);
  CloseMusic(mt2);
  MusicHandle mp3 = OpenMusic("music\\song.mp3", 0, 1000, 0);
  EXPECT_EQ(mp3.kind, 1);
  Pump(300);
  CloseMusic(mp3);
  ASSERT_EQ(LoadEffect(&PageSound, "sfx\\page.wav"), 1);
  PlayUiSound(1);
  Pump(300);
  ResetDataArchive();
  unlink("kova.dat");
  EXPECT_EQ(chdir(".."), 0);
  rmdir(dir.c_str());
  EXPECT_GT(Level(50, 290), 0.05);
  EXPECT_NEAR(Level(350, 590), 0.354, 0.03);
  EXPECT_GT(Level(620, 890), 0.1);
}

TEST_F(MusicPlayer, SoundOffTouchesNothing) {
  SoundOn = 0;
  SetTracks({{"test.mod", 0.01f, "one"}});
  EXPECT_EQ(StartNextTrack(1), 0);
  EXPECT_EQ(Player.playing, 1);
  EXPECT_EQ(Player.music.kind, -1);
  ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
  PlayUiSound(1);
  MusicVolumeDown();
  int music;
  GetGlobalVolumes(&music, nullptr, nullptr);
  EXPECT_EQ(music, 100);
  Pump(500);
  EXPECT_EQ(SoundEndMs(0), 0.0);
  EXPECT_EQ(Notice.kind, -1);
}

}  // namespace
}  // namespace kova
