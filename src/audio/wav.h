// Our RIFF/WAVE reader: PCM sound effects (8- or 16-bit, mono or stereo) from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// A decoded sound: interleaved signed 16-bit samples (8-bit data is widened).
struct WavSound {
  int rate = 0;                  // frames per second, 1..384000
  int channels = 0;              // 1 or 2
  int bits = 0;                  // 8 or 16 as stored in the file
  std::vector<int16_t> samples;  // frames * channels values
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Parses a WAVE file of `size` bytes at `data`. Accepts format 1 (PCM) and the
// extensible format whose sub-format is PCM, 8 or 16 bits, 1 or 2 channels.
// A "data" chunk that claims more bytes than the file holds is cut to what is
// there (a common fault of hand-made files); a trailing partial frame is
// dropped. Returns false with a reason in `error` for anything else; never
// reads outside the buffer.
bool ParseWav(const uint8_t* data, size_t size, WavSound* out, std::string* error = nullptr);

}  // namespace kova
