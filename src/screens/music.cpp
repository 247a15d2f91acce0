// The music player: track changes, fades, the "Now playing:" notice, selection, volume, the hidden tune.
#include "screens/music.h"

#include <algorithm>
#include <string>

#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "platform/platform.h"
#include "ui/notice.h"

namespace kova {

// Plays the playlist round and round, with its state in the one Player struct. StartNextTrack
// picks and opens a track and stamps startTick; UpdateMusic measures from that stamp, fades the
// volume once the track's play time is over and then calls StartNextTrack again. SelectTrack
// brings the same fade on early by moving the stamp. While startTick is 0 nothing is timed, and
// UpdateMusic leaves the music alone.
PlayerState Player;

namespace {

constexpr int kPlaylistSlots = 9;  // 8 tracks and the empty entry after the last
constexpr float kTicksPerMinute = 3000.0f;

float TrackLimit(int index) { return Tracks[index].playTime * kTicksPerMinute; }

}  // namespace

void ResetPlayer() { Player = PlayerState{}; }

int StartNextTrack(int showNotice) {
  int n = Player.nextTrack;
  if (n >= kPlaylistSlots) n = Player.nextTrack = 0;
  if (n >= 0) {
    // An empty file name ends the playlist, so an empty entry at or before n sends the choice back
    // to track 0: with 3 tracks, nextTrack 3 finds entry 3 empty and becomes 0.
    for (int i = 0; i <= n; ++i)
      if (!Tracks[i].file[0]) {
        n = Player.nextTrack = 0;
        break;
      }
  } else {
    n = Player.nextTrack = 0;
  }
  if (Player.playing) StopMusic();
  Player.playing = 1;
  if (!SoundOn) return 0;
  // A finished fade leaves the volume at 0; without this the new track would start silent.
  SetMusicVolumeFactor(1.0f);
  bool skippedNow = false;  // its notice then stands instead of "Now playing:"
  for (int tried = 0;; ++tried) {
    const Track& t = Tracks[n];
    Player.music = OpenMusic(t.file, t.reverbOn, t.reverbTime, t.reverbMix, Config.musicLoudness);
    if (Player.music.kind != MusicKind::None) break;
    if (!Player.begun) return 0;
    if (!(Player.skipped & (1u << n))) {
      Player.skipped |= 1u << n;
      const std::string problem = MusicProblem(t.file);
      platform::Log(platform::LogCategory::Audio, platform::LogPriority::Warn,
                    (problem.empty() ? std::string(t.file) + ": not found" : problem).c_str());
      if (showNotice && Player.musicVolume >= 1) ShowNotice(NoticeKind::Message, "Cannot play:", t.title);
      skippedNow = true;
    }
    if (tried + 1 >= std::max(TrackCount, 1)) {
      // No track plays: the music ends here, without another word.
      Player.playing = 0;
      Player.startTick = 0;
      Player.music = MusicHandle{};
      return 0;
    }
    n = n + 1 < TrackCount ? n + 1 : 0;
  }
  Player.begun = true;
  const Track& track = Tracks[n];
  Player.startTick = GetTicks();
  Player.currentTrack = n;
  if (showNotice && !skippedNow && Player.musicVolume >= 1)
    ShowNotice(NoticeKind::Message, "Now playing:", track.title);
  Player.nextTrack = n + 1;
  Player.fadeLength = 200;
  return 1;
}

void StopMusic() {
  if (!Player.playing) return;
  Player.playing = 0;
  Player.startTick = 0;
  if (SoundOn) CloseMusic(Player.music);
  Player.music = MusicHandle{};
}

void UpdateMusic() {
  if (!SoundOn || TrackCount == 1 || !Player.playing || Player.startTick == 0) return;
  int32_t elapsed = GetTicks() - Player.startTick;
  float limit = TrackLimit(Player.currentTrack);
  if (float(elapsed) <= limit) return;
  // With a limit of 9000 ticks and a fade of 200, tick 9100 gives the factor 0.5; past 9200 the
  // next track starts.
  SetMusicVolumeFactor(1.0f - (float(elapsed) - limit) / float(Player.fadeLength));
  if (float(elapsed) > limit + float(Player.fadeLength)) StartNextTrack(1);
}

int MusicWakeMs() {
  constexpr int kNothingDue = 1 << 30;
  if (!SoundOn || TrackCount == 1 || !Player.playing || Player.startTick == 0) return kNothingDue;
  const float due = TrackLimit(Player.currentTrack) - float(GetTicks() - Player.startTick);
  if (due <= 0) return kTickMs;  // fading out: every tick
  // Rounds up so that the wake does not come before the limit: 10.5 ticks left give 11. The
  // comparison first keeps the product within int.
  return due >= float(kNothingDue / kTickMs) ? kNothingDue : int(due) * kTickMs + kTickMs;
}

void SelectTrack(int n) {
  if (!SoundOn || n < 0 || n >= TrackCount) return;
  Player.nextTrack = n;
  if (!Player.playing || Player.startTick == 0) return;
  int32_t now = GetTicks();
  float limit = TrackLimit(Player.currentTrack);
  // Backdating the start makes the elapsed time equal the limit, so UpdateMusic begins the 50-tick
  // fade at once. A track already fading keeps its fade; only nextTrack changes.
  if (float(now - Player.startTick) < limit) {
    Player.fadeLength = 50;
    Player.startTick = now - int32_t(limit);
  }
}

void MusicVolumeDown() {
  Player.musicVolume -= 20;
  if (Player.musicVolume < 0) Player.musicVolume = 100;
  if (SoundOn) SetGlobalVolumes(Player.musicVolume, Player.musicVolume, Player.musicVolume);
}

void SetMusicVolumeFactor(float factor) {
  if (!SoundOn) return;
  factor = std::clamp(factor, 0.0f, 1.0f);
  int v = int(float(Player.musicVolume) * factor);
  SetGlobalVolumes(v, -1, v);
}

void StartHiddenTune() {
  if (!Config.hiddenTune[0]) return;
  StopMusic();
  // currentTrack and nextTrack stay as they were: UpdateMusic times the tune by currentTrack's
  // limit, and EndHiddenTune goes on with nextTrack.
  Player.startTick = GetTicks();
  Player.playing = 1;
  if (SoundOn) Player.music = OpenMusic(Config.hiddenTune, 0, 1000.0f, 0.0f, Config.musicLoudness);
}

void EndHiddenTune() {
  if (!Config.hiddenTune[0]) return;
  StartNextTrack(1);
}

}  // namespace kova
