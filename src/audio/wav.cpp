// RIFF/WAVE parsing for sound effects: chunk walk, format check, PCM widening.
#include "audio/wav.h"

#include <cstring>

namespace kova {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, WavSound* out, std::string* error) {
  *out = WavSound{};
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF WAVE file");
  // The RIFF size may be wrong in the wild; walk the chunks up to the real end.
  size_t pos = 12;
  bool haveFormat = false;
  int format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* pcm = nullptr;
  size_t pcmBytes = 0;
  while (size - pos >= 8) {
    const uint8_t* chunk = data + pos;
    uint32_t length = Le32(chunk + 4);
    size_t room = size - pos - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || length > room) return Fail(error, "bad format chunk");
      format = Le16(chunk + 8);
      channels = Le16(chunk + 10);
      rate = Le32(chunk + 12);
      blockAlign = Le16(chunk + 20);
      bits = Le16(chunk + 22);
      if (format == 0xFFFE) {
        // Extensible: the sub-format GUID starts with the plain format code.
        if (length < 40) return Fail(error, "bad extensible format chunk");
        format = Le16(chunk + 8 + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data before format");
      pcm = chunk + 8;
      pcmBytes = length < room ? length : room;
      break;
    }
    if (length > room) break;
    // Chunks are padded to an even length.
    size_t step = 8 + size_t(length) + (length & 1);
    if (step > size - pos) break;
    pos += step;
  }
  if (!haveFormat) return Fail(error, "no format chunk");
  if (format != 1) return Fail(error, "not PCM");
  if (channels != 1 && channels != 2) return Fail(error, "only mono or stereo");
  if (bits != 8 && bits != 16) return Fail(error, "only 8- or 16-bit samples");
  if (rate < 1 || rate > 384000) return Fail(error, "bad sample rate");
  int frameBytes = channels * bits / 8;
  if (blockAlign != frameBytes) return Fail(error, "bad block alignment");
  if (!pcm) return Fail(error, "no data chunk");

  size_t frames = pcmBytes / frameBytes;
  out->rate = int(rate);
  out->channels = channels;
  out->bits = bits;
  out->samples.resize(frames * channels);
  int16_t* dst = out->samples.data();
  size_t count = frames * channels;
  if (bits == 8) {
    // 8-bit WAVE samples are unsigned around 128.
    for (size_t i = 0; i < count; ++i) dst[i] = int16_t((int(pcm[i]) - 128) * 256);
  } else {
    for (size_t i = 0; i < count; ++i) dst[i] = int16_t(Le16(pcm + 2 * i));
  }
  return true;
}

}  // namespace kova
