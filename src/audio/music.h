// Music files: opening a tracker module, an MP3 stream or a plug-in module by its name, with
// the reverb, and closing it again; the sound switch; the audio library's Reset. Main thread only.
#pragma once

#include <cstdint>

#include "audio/audio_library.h"

namespace kova {

// What a music file opened as.
enum class MusicKind : int32_t { None = -1, Module = 0, Mp3Stream = 1, PluginModule = 2 };

// What is playing: a tracker module (its handle in `module`), an MP3 stream or a plug-in
// module (in `stream`), or nothing.
struct MusicHandle {
  MusicKind kind = MusicKind::None;
  AudioHandle module = 0;
  AudioHandle stream = 0;
};

// Sound on: set by start-up from the settings, cleared when the audio cannot start.
extern bool SoundOn;
// Every global of the audio library back to its start: the plug-in host, the sound effects
// (freed, on), the mixer (stopped, counters and volumes reset) and sound on (tests).
void ResetAudio();

// Opens `name` by its extension (.mp3 stream, .mt2 plug-in, else module), retrying
// with the part after the first "\" or "/"; the result's kind is None when neither opens.
MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix);
// Attaches and sets the reverb when `on`.
void ApplyReverb(AudioHandle channel, int on, float time, float mix);
void CloseMusic(MusicHandle music);

}  // namespace kova
