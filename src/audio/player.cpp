// The music player: track changes, fades, selection, volume, the hidden tune, opening music files.
#include "audio/player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/plugin_host.h"
#include "audio/sound_effects.h"
#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "text/notice.h"
#include "vfs/vfs.h"

namespace kova {

// Keeps one piece of music open at a time and moves through the playlist on tick counts.
// StartNextTrack picks and opens a track and records its start tick; UpdateMusic, called
// repeatedly, compares the elapsed ticks with the track's play time, lowers the volume past that
// point and calls StartNextTrack when the fade is over. SelectTrack only shifts that clock, so an
// early change takes the same path. A startTick of 0 switches the timing off.
int SoundOn = 1;
PlayerState Player;

namespace {

constexpr int kPlaylistSlots = 9;  // 8 tracks and the empty entry after the last
constexpr float kTicksPerMinute = 3000.0f;
constexpr unsigned kModuleFlags = kAudioLoop;
constexpr unsigned kMp3Flags = kAudioAutoFree;

// playTime is in minutes: 2.5 gives 7500 ticks, at 50 ticks a second.
float TrackLimit(int index) { return Tracks[index].playTime * kTicksPerMinute; }

// `ext` must be four lower-case characters, dot included, since only the name's letters are
// folded.
bool EndsWith(const char* name, const char* ext) {
  size_t n = std::strlen(name);
  // Also keeps the unsigned n - 4 below from wrapping round.
  if (n < 4) return false;
  for (int i = 0; i < 4; ++i) {
    char a = name[n - 4 + i], b = ext[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

MusicHandle TryOpen(const char* name, int reverbOn, float reverbTime, float reverbMix) {
  MusicHandle music;
  StartOutput();
  // Tested before the file is read, because the plug-in opens the file itself.
  if (EndsWith(name, ".mt2")) {
    AudioHandle stream = StartPluginModule(name);
    if (!stream) return music;
    ApplyReverb(stream, reverbOn, reverbTime, reverbMix);
    PlayChannel(stream, false);
    music.kind = 2;
    music.stream = stream;
    return music;
  }
  FileBytes bytes = ReadWholeFile(name);
  if (bytes.size() <= 0) return music;
  if (EndsWith(name, ".mp3")) {
    AudioHandle stream = CreateMp3Stream(bytes.data(), size_t(bytes.size()), kMp3Flags);
    if (!stream) return music;
    ApplyReverb(stream, reverbOn, reverbTime, reverbMix);
    PlayChannel(stream, true);
    music.kind = 1;
    music.stream = stream;
    return music;
  }
  AudioHandle module = CreateModule(bytes.data(), size_t(bytes.size()), kModuleFlags);
  if (!module) return music;
  ApplyReverb(module, reverbOn, reverbTime, reverbMix);
  PlayChannel(module, true);
  music.kind = 0;
  music.module = module;
  return music;
}

}  // namespace

void ResetPlayer() {
  Player = PlayerState{};
  SoundOn = 1;
}

void ResetAudio() {
  // The plug-in and the effects free their streams and samples while the mixer still runs.
  ResetPluginHost();
  ResetSoundEffects();
  ResetMixer();
  ResetPlayer();
}

MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix) {
  if (!name) return MusicHandle{};
  MusicHandle music = TryOpen(name, reverbOn, reverbTime, reverbMix);
  if (music.kind != -1) return music;
  // Only the first folder is dropped: "data/songs/a.mp3" is retried as "songs/a.mp3".
  const char* separator = std::strpbrk(name, "\\/");
  if (separator) music = TryOpen(separator + 1, reverbOn, reverbTime, reverbMix);
  return music;
}

void ApplyReverb(AudioHandle channel, int on, float time, float mix) {
  if (!on) return;
  AudioHandle effect = AttachReverb(channel);
  if (!effect) return;
  ReverbParameters p;
  // 0 dB leaves the dry signal at full level; `mix` alone sets how loud the reverb is.
  p.inGain = 0.0f;
  p.mix = mix;
  p.timeMs = time;
  p.hfRatio = 0.001f;
  SetReverbParameters(effect, p);
}

void CloseMusic(MusicHandle music) {
  switch (music.kind) {
    case 0:
      StopChannel(music.module);
      FreeModule(music.module);
      break;
    case 1:
      StopChannel(music.stream);  // created to free itself when stopped
      break;
    case 2: StopPluginModule(music.stream); break;
    default: break;
  }
}

int StartNextTrack(int showNotice) {
  int n = Player.nextTrack;
  if (n >= kPlaylistSlots) n = Player.nextTrack = 0;
  if (n >= 0) {
    // An empty entry anywhere up to n ends the list, so with three tracks a nextTrack of 3 wraps
    // to 0. The bound check above keeps the index inside the playlist.
    for (int i = 0; i <= n; ++i)
      if (!Tracks[i].file[0]) {
        n = Player.nextTrack = 0;
        break;
      }
  } else {
    n = Player.nextTrack = 0;
  }
  // Must come before playing is set, as StopMusic clears it along with startTick. If the open
  // below fails, startTick therefore stays 0 and UpdateMusic leaves the player alone.
  if (Player.playing) StopMusic();
  Player.playing = 1;
  if (!SoundOn) return 0;
  // Undoes the previous track's fade, which ended at volume 0, before the new one sounds.
  SetMusicVolumeFactor(1.0f);
  const Track& track = Tracks[n];
  Player.music = OpenMusic(track.file, track.reverbOn, track.reverbTime, track.reverbMix);
  if (Player.music.kind == -1) return 0;
  Player.startTick = GetTicks();
  Player.currentTrack = n;
  if (showNotice && Player.musicVolume >= 1) ShowNotice(1, "Now playing:", track.title);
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
  // With a limit of 6000 and a fade of 200 ticks, 6050 elapsed gives 0.75; beyond 6200 the next
  // track starts.
  SetMusicVolumeFactor(1.0f - (float(elapsed) - limit) / float(Player.fadeLength));
  if (float(elapsed) > limit + float(Player.fadeLength)) StartNextTrack(1);
}

int MusicWakeMs() {
  constexpr int kNothingDue = 1 << 30;
  if (!SoundOn || TrackCount == 1 || !Player.playing || Player.startTick == 0) return kNothingDue;
  const float due = TrackLimit(Player.currentTrack) - float(GetTicks() - Player.startTick);
  if (due <= 0) return kTickMs;  // fading out: every tick
  // The extra tick is there because UpdateMusic acts only once the limit is passed. Comparing in
  // ticks first keeps the multiplication from overflowing.
  return due >= float(kNothingDue / kTickMs) ? kNothingDue : int(due) * kTickMs + kTickMs;
}

void SelectTrack(int n) {
  if (!SoundOn || n < 0 || n >= TrackCount) return;
  Player.nextTrack = n;
  if (!Player.playing || Player.startTick == 0) return;
  int32_t now = GetTicks();
  float limit = TrackLimit(Player.currentTrack);
  // Backdates the start so that the limit is reached now: at tick 10000 with a limit of 6000,
  // startTick becomes 4000. A track already fading keeps its own fade and only its successor
  // changes.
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
  // The last step of a fade overshoots its end and passes a factor just below 0.
  factor = std::clamp(factor, 0.0f, 1.0f);
  int v = int(float(Player.musicVolume) * factor);
  SetGlobalVolumes(v, -1, v);
}

void StartHiddenTune() {
  if (!Config.hiddenTune[0]) return;
  // Comes first because it zeroes startTick. The playlist position is not touched, so
  // EndHiddenTune goes on with nextTrack.
  StopMusic();
  Player.startTick = GetTicks();
  Player.playing = 1;
  if (SoundOn) Player.music = OpenMusic(Config.hiddenTune, 0, 1000.0f, 0.0f);
}

void EndHiddenTune() {
  if (!Config.hiddenTune[0]) return;
  StartNextTrack(1);
}

}  // namespace kova
