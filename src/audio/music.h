// Music files: opening a tracker module, an MP3 stream, a WAV/FLAC/Ogg Vorbis/Opus stream or a
// plug-in module by its name, with the reverb and the loudness matching, and closing it again;
// why a file does not open; the sound switch; the audio library's Reset. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "audio/audio_library.h"
#include "audio/loudness.h"

namespace kova {

// What a music file opened as.
enum class MusicKind : int32_t {
  None = -1,
  Module = 0,
  Mp3Stream = 1,
  PluginModule = 2,
  SoundFileStream = 3
};

// What is playing: a tracker module (its handle in `module`), an MP3 stream, a plug-in module or
// a sound-file stream (WAV, FLAC, Ogg Vorbis, Opus; in `stream`), or nothing.
struct MusicHandle {
  MusicKind kind = MusicKind::None;
  AudioHandle module = 0;
  AudioHandle stream = 0;
};

// Sound on: set by start-up from the settings, cleared when the audio cannot start.
extern bool SoundOn;
// Every global of the audio library back to its start: the plug-in host, the sound effects
// (freed, on), the mixer (stopped, counters and volumes reset), the loudness measured ahead
// and sound on (tests).
void ResetAudio();

// Opens `name` by its extension (.mp3 stream, .mt2 plug-in) or else its first bytes (a RIFF
// WAVE, FLAC or Ogg file through libsndfile, anything else as a module), retrying with the part
// after the first "\" or "/"; the result's kind is None when neither opens. A loudness target
// (LUFS, below 0; 0 is off) sets the channel's gain from the track's loudness (tags, else its
// first 30 s measured; a plug-in module is not measured and keeps gain 1).
MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix,
                      float loudnessTarget = 0.0f);
// The loudness of the music file `name`, decoded as OpenMusic would (a plug-in module: unknown).
TrackLoudness MusicLoudness(const char* name);
// Measures `name` now and keeps its loudness for its next OpenMusic, which then matches it
// without decoding (start-up measures the first track while the splash waits). One file is kept.
void PrepareMusicLoudness(const char* name);
// Why OpenMusic refused `name`, as "NAME: not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track"
// (for an .mt2 file: "NAME: the .mt2 plug-in cannot play it"; for a RIFF WAVE, FLAC or Ogg file
// that does not decode: "NAME: a damaged or unsupported WAV, FLAC, Ogg or Opus file"); empty
// when the file does not open at all (it is missing).
std::string MusicProblem(const char* name);
// Attaches and sets the reverb when `on`.
void ApplyReverb(AudioHandle channel, int on, float time, float mix);
void CloseMusic(MusicHandle music);

}  // namespace kova
