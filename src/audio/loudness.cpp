// Track loudness: ReplayGain and R128 tags, else EBU R128 measurement of the first 30 s.
#include "audio/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/audio_library.h"
#include "audio/source.h"

namespace kova {

namespace {

constexpr size_t kTagWindow = size_t{256} << 10;
constexpr double kReplayGainReference = -18.0;  // LUFS that a ReplayGain of 0 dB stands for
constexpr double kR128Reference = -23.0;        // LUFS that an R128 gain of 0 stands for

// Where `key` (ASCII, any case) starts in the window, its characters `stride` bytes apart
// (2: UTF-16LE, as ID3 writes many frames), or size when it is not there.
size_t FindKey(const uint8_t* data, size_t size, const char* key, size_t stride) {
  const size_t n = std::strlen(key);
  for (size_t i = 0; i + n * stride <= size; ++i) {
    size_t k = 0;
    while (k < n && std::toupper(data[i + k * stride]) == key[k] &&
           (stride == 1 || data[i + k * stride + 1] == 0))
      ++k;
    if (k == n) return i;
  }
  return size;
}

// The number after `key`: past an "=" (Vorbis comments) or the terminator and byte-order mark
// of an ID3 TXXX frame, in 8-bit or UTF-16LE text.
bool NumberAfter(const uint8_t* data, size_t size, const char* key, double* value) {
  for (size_t stride = 1; stride <= 2; ++stride) {
    size_t at = FindKey(data, size, key, stride);
    if (at == size) continue;
    at += std::strlen(key) * stride;
    while (at < size && (data[at] == '=' || data[at] == 0 || data[at] == 0xFF || data[at] == 0xFE)) ++at;
    char text[32] = {};
    for (size_t i = 0; i + 1 < sizeof text && at + i * stride < size; ++i)
      text[i] = static_cast<char>(data[at + i * stride]);
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    *value = v;
    return true;
  }
  return false;
}

}  // namespace

TrackLoudness LoudnessFromTags(const uint8_t* data, size_t size) {
  TrackLoudness t;
  if (!data) return t;
  size = std::min(size, kTagWindow);
  double v = 0.0;
  if (NumberAfter(data, size, "REPLAYGAIN_TRACK_GAIN", &v) && std::fabs(v) <= 60.0) {
    t.lufs = kReplayGainReference - v;
  } else if (NumberAfter(data, size, "R128_TRACK_GAIN", &v) && std::fabs(v) <= 60.0 * 256.0) {
    t.lufs = kR128Reference - v / 256.0;
  } else {
    return t;
  }
  t.known = t.fromTags = true;
  return t;
}

TrackLoudness MeasureTrackLoudness(MusicFormat format, const uint8_t* data, size_t size) {
  TrackLoudness t = LoudnessFromTags(data, size);
  if (t.known) return t;
  std::unique_ptr<Source> source = format == MusicFormat::Module ? OpenModuleSource(data, size)
                                   : format == MusicFormat::Mp3  ? OpenMp3Source(data, size)
                                                                 : OpenSoundFileSource(data, size);
  if (!source) return t;
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
      ebur128_init(2, kAudioRate, EBUR128_MODE_I), [](ebur128_state* s) { ebur128_destroy(&s); });
  if (!meter) return t;
  constexpr int kBlock = 4096;
  std::vector<float> buffer(size_t(kBlock) * 2);
  const long total = long(kLoudnessSeconds * kAudioRate);
  for (long done = 0; done < total;) {
    const int want = int(std::min<long>(kBlock, total - done));
    const int got = source->Render(buffer.data(), want);
    if (got <= 0) break;
    if (ebur128_add_frames_float(meter.get(), buffer.data(), size_t(got)) != EBUR128_SUCCESS) return t;
    done += got;
    if (got < want) break;
  }
  double lufs = 0.0;
  if (ebur128_loudness_global(meter.get(), &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs)) return t;
  t.known = true;
  t.lufs = lufs;
  return t;
}

float LoudnessGain(double lufs, double targetLufs) {
  const double db = std::clamp(targetLufs - lufs, -40.0, 24.0);
  return float(std::pow(10.0, db / 20.0));
}

}  // namespace kova
