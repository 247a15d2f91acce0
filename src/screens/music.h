// The music player: the playlist's tracks one after the other with a fade and the
// "Now playing:" notice, track selection, the volume key (F2), the hidden tune. Main thread only.
#pragma once

#include <cstdint>

#include "audio/music.h"

namespace kova {

struct PlayerState {
  int playing = 0;        // set from a track start until StopMusic
  int32_t startTick = 0;  // GetTicks at the current track's start; 0 when none
  int currentTrack = 0;
  int nextTrack = 0;
  int fadeLength = 200;   // ticks: 200 after a track start, 50 after SelectTrack
  int musicVolume = 100;  // percent, stepped by MusicVolumeDown
  bool begun = false;     // a track has played since start-up
  unsigned skipped = 0;   // bit n: track n could not play and was said so
  MusicHandle music;
};

// The player's process-wide state.
extern PlayerState Player;
// Back to the state before the first track (tests); does not touch the audio.
void ResetPlayer();

// Starts the next track (after the last one, the first); the "Now playing:"
// notice when `showNotice` and the volume is not 0. 1 if a track was started. Until a track
// has played, one that cannot play gives 0 (start-up stops); after that it is skipped for the
// next, with its reason on standard error and a "Cannot play:" notice (instead of "Now playing:")
// the first time only, and
// when no track can play the music stops (0, quietly). Tracks play at "!music loudness".
int StartNextTrack(int showNotice);
void StopMusic();
// One step of the player; the program's loop calls it after every pump.
void UpdateMusic();
// Milliseconds until UpdateMusic next has something to do: the current track's end, or
// one tick while a track fades out (a large number when nothing is due).
int MusicWakeMs();
// Makes track `n` (0-based) the next one and fades the current one out in 1 s.
void SelectTrack(int n);
// F2: music volume 100, 80, 60, 40, 20, 0, 100, ...; effects follow.
void MusicVolumeDown();
// Music and stream volume = music volume x factor (0..1); sample volume unchanged.
void SetMusicVolumeFactor(float factor);
void StartHiddenTune();
void EndHiddenTune();

}  // namespace kova
