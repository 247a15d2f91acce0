// Writes the WAV test material of the audio tests: a stereo tone (encoded to MP3
// by the build) and 8-bit mono effects.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_test_util.h"

namespace {

using kova::test::Put;

bool WriteWav(const std::string& path, int rate, int channels, int bits, const std::vector<uint8_t>& pcm) {
  const std::vector<uint8_t> b = kova::test::MakeWav(rate, channels, bits, pcm);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: audio_fixture_gen OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  // tone.wav: 1 s of 440 Hz at half scale, 44100 Hz 16-bit stereo.
  std::vector<uint8_t> tone;
  for (int i = 0; i < 44100; ++i) {
    int v = int(std::lround(16384.0 * std::sin(2 * 3.14159265358979 * 440.0 * i / 44100.0)));
    for (int c = 0; c < 2; ++c) Put(&tone, uint16_t(int16_t(v)), 2);
  }
  // tone22.wav: the same tone at 22050 Hz mono, for a stream the decoder must convert.
  std::vector<uint8_t> tone22;
  for (int i = 0; i < 22050; ++i)
    Put(&tone22,
        uint16_t(int16_t(std::lround(16384.0 * std::sin(2 * 3.14159265358979 * 440.0 * i / 22050.0)))), 2);
  // page.wav: 300 ms of a 1 kHz square, 22050 Hz 8-bit mono, full scale +-100.
  std::vector<uint8_t> page;
  for (int i = 0; i < 6615; ++i) page.push_back(uint8_t(((i / 11) % 2) ? 228 : 28));
  // article.wav and back.wav: shorter bursts of other pitches.
  std::vector<uint8_t> article, back;
  for (int i = 0; i < 2205; ++i) article.push_back(uint8_t(((i / 7) % 2) ? 200 : 56));
  for (int i = 0; i < 4410; ++i) back.push_back(uint8_t(((i / 20) % 2) ? 200 : 56));
  bool ok =
      WriteWav(dir + "/tone.wav", 44100, 2, 16, tone) &&
      WriteWav(dir + "/tone22.wav", 22050, 1, 16, tone22) && WriteWav(dir + "/page.wav", 22050, 1, 8, page) &&
      WriteWav(dir + "/article.wav", 22050, 1, 8, article) && WriteWav(dir + "/back.wav", 22050, 1, 8, back);
  if (!ok) std::fprintf(stderr, "audio_fixture_gen: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
