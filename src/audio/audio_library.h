// Our audio library: a mixer at 44100 Hz, 16-bit stereo, on the audio device's
// thread, with tracker modules (libopenmpt), MP3 streams (libmpg123), WAV, FLAC,
// Ogg Vorbis and Opus streams (libsndfile), user
// streams, WAV samples, three global volumes and a reverb effect, and a limiter as
// the last stage, so that the output never clips (material below -1 dBFS passes as it is).
//
// Contract:
// - Every function here belongs to the program's thread. The mixer runs on the
//   device's thread (or on the caller's, offline, through RenderAudio); the only
//   code of ours it calls there is a user stream's callback.
// - Handles are non-zero; 0 means failure or "none". A handle of the wrong kind
//   or one already freed is refused (0 / false), never a crash.
// - Data passed to a Create/Load function is copied or decoded before it
//   returns: the caller may free its buffer at once.
// - Nothing is allocated on the mixing thread once a channel plays, except by
//   the decoders themselves (an MP3 stream that loops re-opens its decoder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/reverb.h"

namespace kova {

using AudioHandle = uint32_t;

constexpr int kAudioRate = 44100;

// Channel flags.
constexpr unsigned kAudioLoop = 0x4;          // modules and MP3 streams start over at their end
constexpr unsigned kAudioAutoFree = 0x40000;  // a stream that is stopped is freed with it
constexpr unsigned kSampleReplaceOldest =
    0x20000;  // at the playback limit, restart the one that has played longest

// Called on the mixing thread: fill up to `bytes` bytes of 16-bit stereo frames
// at the stream's rate; the result is the number of bytes written, and a result
// smaller than `bytes` ends the stream (what was written is still played).
using StreamCallback = uint32_t (*)(AudioHandle stream, void* buffer, uint32_t bytes, void* user);

// ---- lifecycle
// Opens the default device (44100 Hz, 16-bit stereo). true when started; false when no
// device can be opened (nothing is left running; the caller turns sound off).
bool StartAudio();
// The same mixer without a device: sound is produced only by RenderAudio
// (tests, tools). true when started.
bool StartOfflineAudio();
// Closes the device and frees every module, stream, sample and effect.
void StopAudio();
// StopAudio, then the handle counter, the global volumes and the limiter back to their start
// (ResetAudio).
void ResetMixer();
bool AudioStarted();
// True when nobody listens in real time (offline, or the headless device paced by
// the virtual clock): producers may then make the mixer wait for their data.
bool AudioIsPaced();
// (Re)starts the output: reopens the device if it was lost. true when running.
bool StartOutput();
// Mixes `frames` frames into `out` (interleaved L R). Offline this is the only
// source of sound; with a device the device's thread calls it.
void RenderAudio(int16_t* out, int frames);

// ---- modules and streams (channels)
// A tracker module from memory; kAudioLoop makes it repeat forever.
AudioHandle CreateModule(const void* data, size_t size, unsigned flags);
// An MP3 stream from memory, decoded to 44100 Hz stereo whatever its own format.
AudioHandle CreateMp3Stream(const void* data, size_t size, unsigned flags);
// A WAV, FLAC, Ogg Vorbis or Opus stream from memory (libsndfile), at 44100 Hz stereo whatever
// its own rate and channels; like an MP3 stream otherwise.
AudioHandle CreateSoundFileStream(const void* data, size_t size, unsigned flags);
// A stream fed by `callback`. Only 44100 Hz 16-bit stereo is offered (0 otherwise).
AudioHandle CreateUserStream(int rate, StreamCallback callback, void* user);
// Starts (or resumes) a channel; `loop` sets the loop flag of modules and MP3 streams.
bool PlayChannel(AudioHandle channel, bool loop);
// The channel's own gain (linear, 1 at the start), applied with the global volume before the
// limiter: the music player's loudness matching. Not for sample playbacks (their volume is
// PlaySample's). false for those, for an unknown channel or a gain below 0.
bool SetChannelGain(AudioHandle channel, float gain);
// Stops a channel; an auto-free stream is freed.
bool StopChannel(AudioHandle channel);
// True while the channel exists and plays.
bool ChannelPlaying(AudioHandle channel);
bool FreeModule(AudioHandle module);
// After this returns, the stream's callback is not running and never runs again.
bool FreeStream(AudioHandle stream);

// ---- reverb
// Attaches a reverb to a channel (one per channel; a second call gives the same
// effect). 0 when the channel does not exist.
AudioHandle AttachReverb(AudioHandle channel);
bool SetReverbParameters(AudioHandle effect, const ReverbParameters& parameters);

// ---- global volumes, 0..100; -1 leaves one unchanged
bool SetGlobalVolumes(int music, int sample, int stream);
void GetGlobalVolumes(int* music, int* sample, int* stream);

// ---- samples
// A sample from a WAV file in memory (8/16-bit PCM, mono/stereo), with at most
// `maxPlaybacks` (1..64) running at once.
AudioHandle LoadSample(const void* data, size_t size, int maxPlaybacks, unsigned flags);
// Plays a sample from its start at its own rate; volume 0..100, pan -100..100.
// At the playback limit: with kSampleReplaceOldest the one that has played
// longest starts over (its channel is returned), otherwise 0.
AudioHandle PlaySample(AudioHandle sample, int volume, int pan);
// Stops its playbacks and releases it.
bool FreeSample(AudioHandle sample);
// Playbacks of `sample` now running (tests, tools).
int SamplePlaybacks(AudioHandle sample);

}  // namespace kova
