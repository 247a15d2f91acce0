// Our WAV reader: accepted layouts and the files it refuses.
#include <gtest/gtest.h>

#include "audio/wav.h"
#include "audio_test_util.h"

namespace kova {
namespace {

using test::MakeWav;

TEST(WavReader, DecodesEachPcmLayout) {
  // 8-bit is unsigned around 128; 16-bit is little-endian signed.
  WavSound s;
  auto mono8 = MakeWav(22050, 1, 8, {0, 128, 255});
  ASSERT_TRUE(ParseWav(mono8.data(), mono8.size(), &s));
  EXPECT_EQ(s.rate, 22050);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{-32768, 0, 127 << 8}));

  auto stereo16 = MakeWav(44100, 2, 16, {0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFE, 0xFF});
  ASSERT_TRUE(ParseWav(stereo16.data(), stereo16.size(), &s));
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.Frames(), 2u);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{-32767, 32767, 0, -2}));
}

TEST(WavReader, WalksOtherChunksAndCutsShortData) {
  // An odd-length chunk before "fmt " (padded to even), and a data chunk that
  // claims more than is there plus half a frame at the end.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                            'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  auto canonical = MakeWav(8000, 2, 16, {});
  b.insert(b.end(), canonical.begin() + 12, canonical.begin() + 36);  // the fmt chunk
  b.insert(b.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
  WavSound s;
  ASSERT_TRUE(ParseWav(b.data(), b.size(), &s));
  EXPECT_EQ(s.rate, 8000);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{1, 2, 3, 4}));

  // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format.
  std::vector<uint8_t> x = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                            'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0,   0};
  test::Put(&x, 0xFFFE, 2);
  test::Put(&x, 1, 2);
  test::Put(&x, 11025, 4);
  test::Put(&x, 11025, 4);
  test::Put(&x, 1, 2);
  test::Put(&x, 8, 2);
  test::Put(&x, 22, 2);
  test::Put(&x, 8, 2);
  test::Put(&x, 4, 4);
  test::Put(&x, 1, 2);  // sub-format: PCM
  x.insert(x.end(), 14, 0);
  x.insert(x.end(), {'d', 'a', 't', 'a', 1, 0, 0, 0, 200});
  ASSERT_TRUE(ParseWav(x.data(), x.size(), &s));
  EXPECT_EQ(s.rate, 11025);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{72 << 8}));
}

TEST(WavReader, RefusesWhatItCannotPlay) {
  auto good = MakeWav(22050, 1, 8, {1, 2, 3, 4});
  struct Case {
    const char* what;
    size_t offset;  // byte to change in the canonical file, or the size to cut it to
    int value;      // -1: cut at offset
  } cases[] = {
      {"not RIFF", 0, 'X'},
      {"not WAVE", 8, 'X'},
      {"float format", 20, 3},
      {"three channels", 22, 3},
      {"24-bit", 34, 24},
      {"block alignment", 32, 2},
      {"rate 0", 24, 0},
      {"no data chunk", 36, -1},
      {"format chunk cut", 30, -1},
      {"shorter than a header", 11, -1},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    if (c.value < 0) {
      bytes.resize(c.offset);
    } else {
      bytes[c.offset] = uint8_t(c.value);
      if (c.offset == 24) bytes[25] = bytes[26] = bytes[27] = 0;
    }
    WavSound s;
    std::string why;
    EXPECT_FALSE(ParseWav(bytes.data(), bytes.size(), &s, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Data before format.
  std::vector<uint8_t> early = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'A',
                                'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0,   0};
  early.insert(early.end(), good.begin() + 12, good.begin() + 36);
  WavSound s;
  EXPECT_FALSE(ParseWav(early.data(), early.size(), &s));
  EXPECT_FALSE(ParseWav(nullptr, 0, &s));
}

}  // namespace
}  // namespace kova
