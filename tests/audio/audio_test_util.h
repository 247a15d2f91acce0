// Helpers of the audio tests: fixture paths, in-memory WAV files, loudness measurements.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kova::test {

inline std::string AudioFixture(const std::string& name) {
  return std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

inline void Put(std::vector<uint8_t>* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// A canonical PCM WAVE file around `pcm`.
inline std::vector<uint8_t> MakeWav(int rate, int channels, int bits, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  Put(&b, uint32_t(36 + pcm.size()), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(&b, 16, 4);
  Put(&b, 1, 2);
  Put(&b, uint32_t(channels), 2);
  Put(&b, uint32_t(rate), 4);
  Put(&b, uint32_t(rate * channels * bits / 8), 4);
  Put(&b, uint32_t(channels * bits / 8), 2);
  Put(&b, uint32_t(bits), 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(&b, uint32_t(pcm.size()), 4);
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

// 8-bit mono square wave of `frames` frames, amplitude `level` (0..127) around 128.
inline std::vector<uint8_t> Square8(int frames, int halfPeriod, int level) {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < frames; ++i) pcm.push_back(uint8_t(128 + ((i / halfPeriod) % 2 ? level : -level)));
  return pcm;
}

// Root mean square of both channels over frames [from, to) of interleaved stereo, in full-scale units.
inline double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  if (to * 2 > s.size()) to = s.size() / 2;
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from * 2; i < to * 2; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double((to - from) * 2)) / 32768.0;
}

inline double Db(double v) { return v > 1e-9 ? 20 * std::log10(v) : -180; }

}  // namespace kova::test
