// The decoders behind the mixer's channels and the loudness measurement: each one gives float
// stereo frames at 44100 Hz from a file held in memory. Internal to the audio library.
#pragma once

#include <cstddef>
#include <memory>

namespace kova {

// Produces float stereo frames at 44100 Hz; fewer than asked means "ended".
class Source {
 public:
  virtual ~Source() = default;
  virtual int Render(float* out, int frames) = 0;
  virtual void SetLoop(bool) {}
};

// Each copies or decodes what it needs before it returns; null when the bytes are not of its kind.
// A tracker module (libopenmpt).
std::unique_ptr<Source> OpenModuleSource(const void* data, size_t size);
// An MP3 stream (libmpg123), decoded to 44100 Hz stereo whatever its own format.
std::unique_ptr<Source> OpenMp3Source(const void* data, size_t size);
// A WAV, FLAC, Ogg Vorbis or Opus file (libsndfile): mono doubled, more than two channels
// reduced to the first two, other rates resampled (cubic interpolation).
std::unique_ptr<Source> OpenSoundFileSource(const void* data, size_t size);

}  // namespace kova
