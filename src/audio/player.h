// The music player: the playlist's tracks one after the other with a fade,
// track selection, the volume key, the hidden tune. Main thread only.
#pragma once

#include <cstdint>

#include "audio/audio_library.h"

namespace kova {

// What is playing: kind 0 tracker module, 1 MP3 stream, 2 plug-in module, -1 nothing.
struct MusicHandle {
  int32_t kind = -1;
  AudioHandle module = 0;
  AudioHandle stream = 0;
};

struct PlayerState {
  int playing = 0;        // set from a track start until StopMusic
  int32_t startTick = 0;  // GetTicks at the current track's start; 0 when none
  int currentTrack = 0;
  int nextTrack = 0;
  int fadeLength = 200;   // ticks: 200 after a track start, 50 after SelectTrack
  int musicVolume = 100;  // percent, stepped by MusicVolumeDown
  MusicHandle music;
};

// Sound on: set by start-up from the settings, cleared when the audio cannot start.
extern int SoundOn;
// The player's process-wide state.
extern PlayerState Player;
// Back to the state before the first track, sound on (tests); does not touch the audio.
void ResetPlayer();
// Every global of the audio library back to its start: the plug-in host, the sound effects
// (freed, on), the mixer (stopped, counters and volumes reset) and the player (tests).
void ResetAudio();

// Starts the next track (after the last one, the first); the "Now playing:"
// notice when `showNotice` and the volume is not 0. 1 if a track was started.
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
// Opens `name` by its extension (.mp3 stream, .mt2 plug-in, else module), retrying
// with the part after the first "\" or "/"; the result's kind is -1 when neither opens.
MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix);
// Attaches and sets the reverb when `on`.
void ApplyReverb(AudioHandle channel, int on, float time, float mix);
void CloseMusic(MusicHandle music);

}  // namespace kova
