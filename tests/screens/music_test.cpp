// The music player through the headless device: track changes, fades, selection, the volume key
// and the hidden tune, measured in the mixed output read back from its WAV file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../audio/headless_audio_fixture.h"
#include "audio/audio_library.h"
#include "audio/sound_effects.h"
#include "base/report.h"
#include "config/config.h"
#include "platform/platform.h"
#include "screens/music.h"
#include "text/glyph.h"
#include "text/text.h"
#include "ui/notice.h"

namespace kova {
namespace {

using test::kFramesPerMs;

struct TrackSpec {
  const char* file;
  float minutes;
  const char* title;
};

class MusicPlayer : public test::HeadlessAudioTest {
 protected:
  void ResetLayers() override { test::ResetThroughScreens(); }
  void BeforeStart() override {
    // The build's fonts, so that the "Now playing:" notice is really drawn (and the fixture's
    // check that nothing was reported holds).
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    WindowsFolderPath = KOVA_BINARY_DIR;
    InitGlyphRenderer();
  }
  void BeforeFinish() override { StopMusic(); }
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
  // The player's step after every pump, as the program's loop takes it.
  void AfterPump() override { UpdateMusic(); }
};

TEST_F(MusicPlayer, FadesLinearlyAfterThePlayTimeThenStartsTheNextAtFullVolume) {
  SetTracks({{"test.mod", 0.01f, "one"}, {"test.mod", 1.0f, "two"}});  // 30 ticks, then 3000
  int32_t t0 = GetTicks();
  ASSERT_EQ(StartNextTrack(0), 1);
  EXPECT_EQ(Notice.kind, NoticeKind::None);  // no notice at start-up
  Pump(6000);
  EXPECT_EQ(Player.currentTrack, 1);
  EXPECT_EQ(Player.startTick, t0 + 231);  // elapsed 231 > 30 + 200
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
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
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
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
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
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
  PlayUiSound(UiSound::Page);
  Pump(400);
  MusicVolumeDown();
  MusicVolumeDown();
  MusicVolumeDown();
  EXPECT_EQ(Player.musicVolume, 40);
  PlayUiSound(UiSound::Page);
  Pump(400);
  // At volume 0 a track change shows no notice.
  MusicVolumeDown();
  MusicVolumeDown();
  ResetNotice();
  EXPECT_EQ(StartNextTrack(1), 1);
  EXPECT_EQ(Notice.kind, NoticeKind::None);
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
  EXPECT_EQ(Notice.kind, NoticeKind::None);
  double full = Level(100, 600);
  for (double ms = 600; ms < 5900; ms += 500) EXPECT_NEAR(Level(ms, ms + 400), full, full * 0.05) << ms;
}

// Lines for standard error, kept instead of written.
void KeepLine(platform::LogCategory, platform::LogPriority, const char* line, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST_F(MusicPlayer, ATrackThatCannotPlayIsSkippedWithOneNoticeAndNoneStopsTheMusicQuietly) {
  std::vector<std::string> lines;
  platform::SetLogSink(&KeepLine, &lines);
  {
    FILE* f = std::fopen("junk.aac", "wb");
    ASSERT_TRUE(f);
    std::fputs("no sound in here", f);
    std::fclose(f);
  }
  SetTracks({{"test.mod", 0.01f, "one"},
             {"junk.aac", 0.01f, "two"},
             {"missing.mod", 0.01f, "three"},
             {"tone.mp3", 0.01f, "four"}});
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(4700);  // past the first track's 30 ticks and its fade
  EXPECT_EQ(Player.currentTrack, 3) << "two and three are skipped";
  EXPECT_EQ(Player.music.kind, MusicKind::Mp3Stream);
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
  const std::vector<std::string> want = {"junk.aac: not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track",
                                         "missing.mod: not found"};
  EXPECT_EQ(lines, want);
  // The next round skips them again without a word.
  Pump(2 * 4620);
  EXPECT_EQ(Player.currentTrack, 3);
  EXPECT_EQ(lines, want);
  // When no track can play the music stops, once.
  StopMusic();
  ResetPlayer();
  lines.clear();
  SetTracks({{"test.mod", 0.01f, "one"}, {"missing.mod", 0.01f, "two"}});
  const int from = now_;
  ASSERT_EQ(StartNextTrack(0), 1);
  std::snprintf(Tracks[0].file, sizeof Tracks[0].file, "gone.mod");
  Pump(5500);
  EXPECT_EQ(Player.playing, 0);
  EXPECT_EQ(Player.music.kind, MusicKind::None);
  EXPECT_EQ(lines, (std::vector<std::string>{"missing.mod: not found", "gone.mod: not found"}));
  Pump(3000);
  EXPECT_EQ(lines.size(), 2u);
  // As at start-up, when the very first track cannot play: nothing is skipped, nothing said.
  ResetPlayer();
  std::snprintf(Tracks[0].file, sizeof Tracks[0].file, "nothing.mp3");
  EXPECT_EQ(StartNextTrack(0), 0);
  EXPECT_EQ(lines.size(), 2u);
  platform::SetLogSink(nullptr, nullptr);
  std::remove("junk.aac");
  // The first track played its 30 ticks and its fade, then nothing more.
  const double ended = SoundEndMs(from);
  EXPECT_GT(ended, from + 4000.0);
  EXPECT_LT(ended, from + 4630.0);
}

TEST_F(MusicPlayer, HiddenTuneReplacesTheTrackUntilItEnds) {
  SetTracks({{"test.mod", 1.0f, "one"}, {"test.mod", 1.0f, "two"}});
  ASSERT_EQ(StartNextTrack(0), 1);
  Pump(100);
  StartHiddenTune();  // no hidden tune configured: nothing changes
  EXPECT_EQ(Player.music.kind, MusicKind::Module);
  std::snprintf(Config.hiddenTune, sizeof Config.hiddenTune, "tone.mp3");
  int32_t at = GetTicks();
  StartHiddenTune();
  EXPECT_EQ(Player.music.kind, MusicKind::Mp3Stream);
  EXPECT_EQ(Player.startTick, at);
  EXPECT_EQ(Player.currentTrack, 0);
  Pump(500);
  EndHiddenTune();
  EXPECT_EQ(Player.music.kind, MusicKind::Module);
  EXPECT_EQ(Player.currentTrack, 1);
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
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

TEST_F(MusicPlayer, TheSameRunGivesTheSameSound) {
  // Every kind of track with reverb, and an effect: the headless device is paced
  // by the virtual clock, and the plug-in's own thread is waited for.
  auto run = [&] {
    SetTracks({{"test.mt2", 0.01f, "a"}, {"tone.mp3", 0.01f, "b"}, {"test.mod", 0.01f, "c"}});
    Tracks[1].reverbOn = 1;
    ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
    ASSERT_EQ(StartNextTrack(0), 1);
    Pump(3000);
    PlayUiSound(UiSound::Page);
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

TEST_F(MusicPlayer, SoundOffTouchesNothing) {
  SoundOn = 0;
  SetTracks({{"test.mod", 0.01f, "one"}});
  EXPECT_EQ(StartNextTrack(1), 0);
  EXPECT_EQ(Player.playing, 1);
  EXPECT_EQ(Player.music.kind, MusicKind::None);
  ASSERT_EQ(LoadEffect(&PageSound, "page.wav"), 1);
  PlayUiSound(UiSound::Page);
  MusicVolumeDown();
  int music;
  GetGlobalVolumes(&music, nullptr, nullptr);
  EXPECT_EQ(music, 100);
  Pump(500);
  EXPECT_EQ(SoundEndMs(0), 0.0);
  EXPECT_EQ(Notice.kind, NoticeKind::None);
}

}  // namespace
}  // namespace kova
