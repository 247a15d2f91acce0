// The three decoders over bytes in memory: layout rules, refusals, and agreement with ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "../peak_memory.h"
#include "image_tools.h"
#include "picture/picture.h"

namespace kova {
namespace {

using testimg::Bytes;

// Feeds bitmaps, JPEGs and PNGs held in memory to the three decoders and compares the pixels with
// known values or with ImageMagick's decode of the same file. Fixtures come from ImageMagick
// through Encode, or are built byte by byte where a test needs damage, odd sizes or variants. The
// Bmp, Jpeg and Png wrappers put each result into a Decoded, which owns the pixels. Tests that
// lower the global PictureByteLimit must call ResetPicture afterwards, or the small limit would
// carry over to later tests in the process.
struct Decoded {
  // The deleter is a plain function pointer, so it has to be given here; a later reset() replaces
  // the pixels and keeps the deleter.
  std::unique_ptr<uint32_t, decltype(&FreePixels)> pixels{nullptr, FreePixels};
  // Starts at -1 so that a size the decoder never wrote cannot pass for a real one.
  int width = -1;
  int height = -1;
  // Rows are counted from the start of the buffer. Neither the pointer nor the coordinates are
  // checked, so a test must assert that pixels is set first.
  uint32_t at(int x, int y) const { return pixels.get()[static_cast<size_t>(y) * width + x]; }
};

Decoded Bmp(const Bytes& b) {
  Decoded d;
  d.pixels.reset(DecodeBmp(b.data(), b.size(), &d.width, &d.height));
  return d;
}
Decoded Jpeg(const Bytes& b, int bottomUp = 0) {
  Decoded d;
  d.pixels.reset(DecodeJpeg(b.data(), b.size(), &d.width, &d.height, bottomUp));
  return d;
}
Decoded Png(const Bytes& b) {
  Decoded d;
  d.pixels.reset(DecodePng(b.data(), b.size(), &d.width, &d.height));
  return d;
}

// Overwrites four bytes, lowest first, and never grows the buffer: b must already reach at + 4.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bitmap: 54-byte header, then rows bottom-up with (w mod 4) padding bytes.
// Pixel (x, file row r) has blue = 10 * x + r, green = 100 + r, red = 200 + x.
Bytes MakeBmp(int32_t w, int32_t h, size_t dataRows) {
  // The file size, data offset and info header size stay 0 here. dataRows is separate from h, so a
  // header can promise more rows than the file holds, or a huge size without the memory for it.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The cast keeps the two's complement bits, so negative sizes reach the file as a signed reader
  // expects them.
  PutLe32(b, 18, static_cast<uint32_t>(w));
  PutLe32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (size_t r = 0; r < dataRows; ++r) {
    for (int x = 0; x < w; ++x) {
      b.push_back(static_cast<uint8_t>(10 * x + r));
      b.push_back(static_cast<uint8_t>(100 + r));
      b.push_back(static_cast<uint8_t>(200 + x));
    }
    // A row of 3 * w bytes needs w mod 4 more to reach a multiple of four: for w = 5, 15 + 1 = 16;
    // for w = 3, 9 + 3 = 12.
    for (int p = 0; p < w % 4; ++p) b.push_back(0xEE);  // padding must never show
  }
  return b;
}

// The value a decoded pixel must have, as 0x00RRGGBB. For x = 2 in file row 1 that is red 202,
// green 101, blue 21, or 0x00CA6515.
uint32_t BmpPixel(int x, int fileRow) {
  return static_cast<uint32_t>(200 + x) << 16 | static_cast<uint32_t>(100 + fileRow) << 8 |
         static_cast<uint32_t>(10 * x + fileRow);
}

// ---------------------------------------------------------------- BMP

TEST(DecodeBmp, RowsBottomUpPaddingSkippedFourthByteZero) {
  // These widths cover the four possible paddings, 0 to 3 bytes.
  for (int w : {1, 2, 3, 4, 5, 8}) {
    const int h = 2;
    const Decoded d = Bmp(MakeBmp(w, h, h));
    ASSERT_TRUE(d.pixels) << "width " << w;
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    // The file stores the bottom row first, so picture row y comes from file row h - 1 - y.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(d.at(x, y), BmpPixel(x, h - 1 - y)) << "width " << w << " at " << x << "," << y;
  }
}

TEST(DecodeBmp, ShortFileLeavesTheRestZero) {
  Bytes b = MakeBmp(3, 4, 2);  // two of four rows
  // A row is 9 bytes of pixels and 3 of padding, so the file shrinks from 78 to 70 bytes. The
  // second row starts at 66 and keeps four bytes: pixel 0 and the blue of pixel 1.
  b.resize(b.size() - 8);      // and the second one cut after its first pixel and a byte
  const Decoded d = Bmp(b);
  ASSERT_TRUE(d.pixels);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(d.at(x, 3), BmpPixel(x, 0));
  EXPECT_EQ(d.at(0, 2), BmpPixel(0, 1));
  // Only blue survives here, 10 * 1 + 1 = 11; the missing green and red stay 0.
  EXPECT_EQ(d.at(1, 2), BmpPixel(1, 1) & 0xFFu) << "the bytes that are there are kept";
  EXPECT_EQ(d.at(2, 2), 0u);
  // File rows 0 and 1 belong to picture rows 3 and 2, so the rows that are missing from the file
  // are the two at the top.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(d.at(x, y), 0u);
  // Header only: all black, full size.
  const Decoded e = Bmp(MakeBmp(5, 5, 0));
  ASSERT_TRUE(e.pixels);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(e.pixels.get()[i], 0u);
}

TEST(DecodeBmp, RefusedHeaders) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes notBm = MakeBmp(2, 2, 2);
  notBm[1] = 'A';
  const Bytes good = MakeBmp(2, 2, 2);
  // The 24-byte case cuts the height field, which fills bytes 22 to 25. 65536 * 16384 * 4 is
  // exactly 2^32, which 32-bit arithmetic would wrap to 0, and 8193 * 8192 * 4 is 32768 bytes more
  // than 256 MiB. The big sizes carry no pixel rows, since building those would take gigabytes.
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {'B'}},
      {"not BM", notBm},
      {"no room for the height", Bytes(good.begin(), good.begin() + 24)},
      {"width 0", MakeBmp(0, 2, 0)},
      {"negative width", MakeBmp(-3, 2, 0)},
      {"height 0", MakeBmp(2, 0, 0)},
      {"w*h*4 overflows", MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 0)},
      {"w*h*4 overflows 32 bits", MakeBmp(65536, 16384, 0)},
      {"above 256 MiB", MakeBmp(8193, 8192, 0)},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(DecodeBmp(c.bytes.data(), c.bytes.size(), &w, &h), nullptr) << c.what;
  }
}

TEST(DecodeBmp, TopDownRowsAndHeaderSizeLeftOut) {
  // The same two rows stored top-down: the first file row is the top one.
  Bytes b = MakeBmp(3, 2, 2);
  // A negative height marks rows stored top-down, so file row and picture row are now the same.
  PutLe32(b, 22, static_cast<uint32_t>(-2));
  const Decoded d = Bmp(b);
  ASSERT_TRUE(d.pixels);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(d.at(x, 0), BmpPixel(x, 0));
    EXPECT_EQ(d.at(x, 1), BmpPixel(x, 1));
  }
  // MakeBmp leaves the info header's size and the data offset at 0: read as 40 and 54.
  PutLe32(b, 14, 40);
  PutLe32(b, 10, 54);
  const Decoded e = Bmp(b);
  ASSERT_TRUE(e.pixels);
  // 3 x 2 pixels of four bytes: spelling the defaults out must not change a single byte of the
  // result.
  EXPECT_EQ(std::memcmp(d.pixels.get(), e.pixels.get(), 6 * 4), 0);
}

TEST(DecodeBmp, SizeLimitIsInclusive) {
  // The limit is 400 bytes, which 10 x 10 fills exactly. 10 x 11 needs 440 and 101 x 1 needs 404,
  // so both are refused, the second one by a single pixel.
  PictureByteLimit = 10 * 10 * 4;
  EXPECT_TRUE(Bmp(MakeBmp(10, 10, 10)).pixels);
  EXPECT_FALSE(Bmp(MakeBmp(10, 11, 11)).pixels);
  EXPECT_FALSE(Bmp(MakeBmp(101, 1, 1)).pixels);
  // The checks above are EXPECTs, which do not leave the test, so the limit is restored even when
  // one of them fails. The 440-byte picture refused before must then decode.
  ResetPicture();
  EXPECT_TRUE(Bmp(MakeBmp(10, 11, 11)).pixels);
}

// ---------------------------------------------------------------- JPEG and PNG fixtures

struct Encoded {
  // ImageMagick decodes the file at this path while the decoders under test get the same content
  // from `bytes`.
  std::string path;
  Bytes bytes;
  Bytes rgba;  // the source pattern
  int w, h;
};

// Encodes a test pattern with ImageMagick `convert` and the given options.
Encoded Encode(const std::string& dir, const std::string& name, int w, int h, bool alpha,
               const std::string& options, int seed = 1) {
  Encoded e;
  e.w = w;
  e.h = h;
  e.rgba = testimg::Pattern(w, h, seed, alpha);
  // The name already has its extension, so the source becomes for example "grey.jpg.pam" and does
  // not clash with the encoded file.
  const std::string pam = dir + "/" + name + ".pam";
  testimg::WritePam(pam, w, h, e.rgba, alpha);
  e.path = dir + "/" + name;
  // ImageMagick picks the output format from the extension in e.path. The options stay unquoted so
  // that the shell splits them into separate arguments.
  EXPECT_TRUE(testimg::Run("convert '" + pam + "' " + options + " '" + e.path + "'")) << name;
  e.bytes = testimg::ReadFile(e.path);
  return e;
}

// Compares our pixels (bytes B, G, R, fourth) with ImageMagick's RGBA; the fourth byte is
// checked against `fourth` (-1: against ImageMagick's alpha).
void ExpectSameAsMagick(const Decoded& d, const Bytes& rgba, int w, int h, int fourth, int tolerance,
                        const std::string& what) {
  // An ASSERT in here ends just this helper; the calling test goes on with its next case.
  ASSERT_TRUE(d.pixels) << what;
  ASSERT_EQ(d.width, w) << what;
  ASSERT_EQ(d.height, h) << what;
  ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * h * 4) << what;
  int differ = 0, worst = 0;
  std::string first;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t p = d.pixels.get()[i];
    // Unpacked into ImageMagick's order R, G, B, fourth, so that index c means the same channel on
    // both sides.
    const int ours[4] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                         static_cast<int>(p & 0xFF), static_cast<int>(p >> 24)};
    const int want[4] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2],
                         fourth < 0 ? rgba[i * 4 + 3] : fourth};
    bool bad = false;
    for (int c = 0; c < 4; ++c) {
      const int diff = std::abs(ours[c] - want[c]);
      // The tolerance is for colours; the fourth byte must match exactly.
      const int allowed = c == 3 ? 0 : tolerance;
      worst = std::max(worst, c == 3 ? 0 : diff);
      if (diff > allowed) bad = true;
    }
    // The increment runs for each bad pixel, but the text is built for the first one alone. One
    // summary is then reported instead of a line per pixel.
    if (bad && differ++ == 0) {
      first = "pixel " + std::to_string(i % w) + "," + std::to_string(i / w) + " ours " +
              std::to_string(ours[0]) + "," + std::to_string(ours[1]) + "," + std::to_string(ours[2]) + "," +
              std::to_string(ours[3]) + " want " + std::to_string(want[0]) + "," + std::to_string(want[1]) +
              "," + std::to_string(want[2]) + "," + std::to_string(want[3]);
    }
  }
  EXPECT_EQ(differ, 0) << what << ": " << differ << " pixels differ, first " << first
                       << " (largest colour difference " << worst << ")";
}

// The signature takes 8 bytes, the IHDR length and type 8, and width and height 8, which puts the
// bit depth at 24 and the colour type at 25. 0xFF, no valid value for either, stands for a file
// too short to tell.
uint8_t PngColorType(const Bytes& png) { return png.size() > 25 ? png[25] : 0xFF; }
uint8_t PngBitDepth(const Bytes& png) { return png.size() > 24 ? png[24] : 0xFF; }

// ---------------------------------------------------------------- JPEG

// Both decoders run the same integer IDCT (libjpeg-turbo's default), so pixels agree exactly.
TEST(DecodeJpeg, MatchesImageMagick) {
  const std::string dir = testimg::ScratchDir();
  struct Case {
    const char* name;
    int w, h;
    const char* options;
  };
  // The odd sizes leave partly used blocks at the right and bottom edges, which a decoder must
  // crop. Grey and CMYK files must come out as colour pixels like the rest.
  const Case cases[] = {
      {"base420.jpg", 64, 48, "-quality 85 -sampling-factor 2x2"},
      {"base444.jpg", 37, 23, "-quality 95 -sampling-factor 1x1"},
      {"base422odd.jpg", 33, 17, "-quality 70 -sampling-factor 2x1"},
      {"progressive.jpg", 50, 31, "-quality 80 -interlace JPEG"},
      {"q100.jpg", 40, 40, "-quality 100"},
      {"grey.jpg", 29, 19, "-colorspace Gray -quality 90"},
      {"onepixel.jpg", 1, 1, "-quality 90"},
      {"cmyk.jpg", 24, 16, "-colorspace CMYK -quality 90"},
  };
  for (const Case& c : cases) {
    const Encoded e = Encode(dir, c.name, c.w, c.h, false, c.options);
    int mw = 0, mh = 0;
    // Decoding into a local first means mw and mh are filled before they are passed on as the
    // expected size.
    const Bytes magick = testimg::MagickDecodeRgba(e.path, &mw, &mh);
    ExpectSameAsMagick(Jpeg(e.bytes), magick, mw, mh, 0, 0, c.name);
  }
}

TEST(DecodeJpeg, BottomUpIsTheTopDownDecodeMirrored) {
  const Encoded e = Encode(testimg::ScratchDir(), "mirror.jpg", 21, 13, false, "-quality 90");
  const Decoded down = Jpeg(e.bytes, 0), up = Jpeg(e.bytes, 1);
  ASSERT_TRUE(down.pixels && up.pixels);
  ASSERT_EQ(up.width, 21);
  ASSERT_EQ(up.height, 13);
  // With 13 rows, row 0 of the bottom-up result must equal row 12 of the top-down one, and the
  // middle row 6 must equal itself.
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(up.at(x, y), down.at(x, 12 - y)) << x << "," << y;
}

TEST(DecodeJpeg, TruncatedFileStillDecodesToFullSize) {
  const std::string dir = testimg::ScratchDir();
  for (const char* options : {"-quality 90", "-quality 90 -interlace JPEG"}) {
    const Encoded e = Encode(dir, "cut.jpg", 64, 64, false, options);
    const Decoded whole = Jpeg(e.bytes);
    ASSERT_TRUE(whole.pixels);
    // Half the file still holds the headers, so the full size is known though much of the picture
    // data is gone.
    Bytes cut(e.bytes.begin(), e.bytes.begin() + e.bytes.size() / 2);
    const Decoded d = Jpeg(cut);
    ASSERT_TRUE(d.pixels) << options;
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 64);
    // A progressive file spreads every block over several scans, so a cut may change pixels
    // anywhere. For it just the size is checked.
    if (std::string(options).find("interlace") == std::string::npos) {
      // A baseline file keeps its first block row as it was.
      for (int x = 0; x < 64; ++x) EXPECT_EQ(d.at(x, 0), whole.at(x, 0)) << x;
    }
  }
}

TEST(DecodeJpeg, RefusesWhatIsNotAJpeg) {
  const Encoded png = Encode(testimg::ScratchDir(), "a.png", 8, 8, false, "");
  const Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
  // The start marker alone, and below it start followed directly by end: both begin like a JPEG
  // but contain no picture.
  const Bytes soiOnly = {0xFF, 0xD8};
  const Bytes soiEoi = {0xFF, 0xD8, 0xFF, 0xD9};
  for (const Bytes* b : {&png.bytes, &text, &soiOnly, &soiEoi}) {
    int w, h;
    EXPECT_EQ(DecodeJpeg(b->data(), b->size(), &w, &h, 0), nullptr);
  }
  int w, h;
  EXPECT_EQ(DecodeJpeg(nullptr, 0, &w, &h, 0), nullptr);
}

TEST(DecodeJpeg, RefusesPicturesAboveTheLimit) {
  const Encoded e = Encode(testimg::ScratchDir(), "big.jpg", 40, 30, false, "-quality 50");
  // One byte less than the 4800 that 40 x 30 pixels need.
  PictureByteLimit = 40 * 30 * 4 - 1;
  EXPECT_FALSE(Jpeg(e.bytes).pixels);
  ResetPicture();
  EXPECT_TRUE(Jpeg(e.bytes).pixels);
  // A header claiming 60000 x 60000 is refused without being decoded.
  Bytes huge = e.bytes;
  // Looks for the frame header, FF C0 (baseline) or FF C2 (progressive). After the marker come two
  // bytes of length and one of precision, so height is at +5 and width at +7, high byte first.
  // 0xEA60 is 60000.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
      break;
    }
  }
  EXPECT_FALSE(Jpeg(huge).pixels);
}

// The file with the size in its frame header (baseline or progressive) set to w x h.
Bytes WithDeclaredSize(Bytes jpeg, int w, int h) {
  // Works on its own copy of the bytes and changes just the first frame header, leaving the
  // compressed data as it was. The header stores height before width: 1800 becomes 07 08.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  }
  return jpeg;
}

// Peak resident memory (MiB) of decoding the bytes in a child process, -1 if that failed;
// *decoded tells whether the decoder gave a picture.
long DecodePeakMiB(const Bytes& jpeg, bool* decoded) {
  int exitCode = -1;
  const long peak = test::ChildPeakMiB(
      [&] {
        // Runs in the forked child, so the result can come back only as an exit code: 0 for a
        // picture, 3 for a refusal.
        int w = 0, h = 0;
        uint32_t* pixels = DecodeJpeg(jpeg.data(), jpeg.size(), &w, &h, 0);
        FreePixels(pixels);
        return pixels ? 0 : 3;
      },
      &exitCode);
  *decoded = exitCode == 0;
  // Any other exit code means the child broke down, for example in a sanitizer report. It becomes
  // -1 so that a crash cannot pass for a cheap refusal.
  return exitCode == 0 || exitCode == 3 ? peak : -1;
}

TEST(DecodeJpeg, WorkingMemoryStaysNearThePicturesSize) {
  const std::string dir = testimg::ScratchDir();
  // A CMYK progressive file without subsampling keeps eight bytes of coefficients per pixel:
  // twice its picture. Declaring more pixels than its few hundred bytes hold makes a bomb.
  const Encoded cmyk = Encode(dir, "cmyk.jpg", 64, 64, false,
                              "-colorspace CMYK -sampling-factor 1x1 -interlace JPEG -quality 60");
  // Keeps the fixture tiny, so the large sizes declared below come from the header and not from
  // real data.
  ASSERT_LT(cmyk.bytes.size(), 8000u);
  // Below the edge (16 MiB of room beyond the picture: about 2048 x 2048) it decodes whole.
  const Decoded below = Jpeg(WithDeclaredSize(cmyk.bytes, 1800, 1800));
  // At 1800 x 1800 the coefficients take 1800 * 1800 * 8 bytes, about 24.7 MiB, within the
  // picture's 12.4 MiB plus 16.
  ASSERT_TRUE(below.pixels);
  EXPECT_EQ(below.width, 1800);
  // At 2300 x 2300 the coefficients need about 40.4 MiB, more than the picture's 20.2 MiB plus 16.
  EXPECT_FALSE(Jpeg(WithDeclaredSize(cmyk.bytes, 2300, 2300)).pixels);
  // 8000 x 8000 is within the picture limit, yet refused without the decoder's 512 MiB.
  bool decoded = true;
  const long refusedPeak = DecodePeakMiB(WithDeclaredSize(cmyk.bytes, 8000, 8000), &decoded);
  // -1 would also satisfy the upper bound below, so a failed child has to be ruled out first.
  ASSERT_GE(refusedPeak, 0);
  EXPECT_FALSE(decoded);
  // The bound is less than the 244 MiB of the pixels alone, so a decoder that filled the whole
  // picture before refusing would fail too.
  EXPECT_LT(refusedPeak, 200) << "MiB at the peak";
  // A colour progressive file with the usual subsampling decodes at 8000 x 8000 within its
  // 244 MiB of pixels and 183 MiB of coefficients.
  const Encoded colour =
      Encode(dir, "colour.jpg", 64, 64, false, "-sampling-factor 2x2 -interlace JPEG -quality 60");
  const long colourPeak = DecodePeakMiB(WithDeclaredSize(colour.bytes, 8000, 8000), &decoded);
  ASSERT_GE(colourPeak, 0);
  EXPECT_TRUE(decoded);
  // With 2x2 subsampling a pixel has 1.5 samples on average, at two bytes per coefficient: 8000 *
  // 8000 * 3 bytes are the 183 MiB. The last 200 MiB are slack for the process and the decoder's
  // other buffers.
  EXPECT_LT(colourPeak, 244 + 183 + 200) << "MiB at the peak";
}

// ---------------------------------------------------------------- PNG

TEST(DecodePng, MatchesImageMagick) {
  const std::string dir = testimg::ScratchDir();
  struct Case {
    const char* name;
    int w, h;
    bool alpha;
    const char* options;
    int colorType, bitDepth;
    int fourth;  // expected fourth byte: -1 alpha
    bool high16;
  };
  // Files without transparency must give 255 in the fourth byte, unlike bitmaps and JPEGs, which
  // give 0.
  const Case cases[] = {
      {"rgb.png", 37, 23, false, "-define png:color-type=2 -define png:bit-depth=8", 2, 8, 255, false},
      {"rgba.png", 31, 17, true, "-define png:color-type=6 -define png:bit-depth=8", 6, 8, -1, false},
      {"rgba16.png", 19, 11, true, "-depth 16 -define png:color-type=6 -define png:bit-depth=16", 6, 16, -1,
       true},
      {"rgb16.png", 13, 9, false, "-depth 16 -define png:color-type=2 -define png:bit-depth=16", 2, 16, 255,
       true},
      {"greyalpha.png", 23, 15, true, "-colorspace Gray -define png:color-type=4 -define png:bit-depth=8", 4,
       8, -1, false},
      {"interlaced.png", 45, 33, true, "-interlace PNG -define png:color-type=6", 6, 8, -1, false},
  };
  for (const Case& c : cases) {
    const Encoded e = Encode(dir, c.name, c.w, c.h, c.alpha, c.options);
    // ImageMagick may choose another encoding than the one asked for. Without this check a case
    // could pass while testing a different format.
    ASSERT_EQ(PngColorType(e.bytes), c.colorType) << c.name << ": fixture has another colour type";
    ASSERT_EQ(PngBitDepth(e.bytes), c.bitDepth) << c.name << ": fixture has another bit depth";
    int mw = 0, mh = 0;
    // 16-bit samples are reduced by keeping their high byte.
    const Bytes magick = c.high16 ? testimg::MagickDecodeRgbaHigh16(e.path, &mw, &mh)
                                  : testimg::MagickDecodeRgba(e.path, &mw, &mh);
    ExpectSameAsMagick(Png(e.bytes), magick, mw, mh, c.fourth, 0, c.name);
  }
}

TEST(DecodePng, RefusesDamage) {
  const std::string dir = testimg::ScratchDir();
  const Encoded good = Encode(dir, "good.png", 16, 16, false, "-define png:color-type=2");
  // Shows that the undamaged file decodes, so the refusals below are due to the damage.
  ASSERT_TRUE(Png(good.bytes).pixels);
  Bytes badCrc = good.bytes;
  // The IDAT chunk's CRC: corrupt a byte of its data.
  for (size_t i = 8; i + 8 < badCrc.size(); ++i) {
    if (std::memcmp(&badCrc[i], "IDAT", 4) == 0) {
      // i is at the chunk type and the data starts at i + 4, so this flips bits in the third data
      // byte. The stored CRC is left alone and no longer matches.
      badCrc[i + 6] ^= 0x55;
      break;
    }
  }
  const Bytes truncated(good.bytes.begin(), good.bytes.begin() + good.bytes.size() / 2);
  const Bytes noEnd(good.bytes.begin(), good.bytes.end() - 12);  // IEND missing
  const Bytes signatureOnly(good.bytes.begin(), good.bytes.begin() + 8);
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const Encoded jpeg = Encode(dir, "a.jpg", 8, 8, false, "");
  struct Case {
    const char* what;
    const Bytes* bytes;
  };
  const Case cases[] = {{"bad CRC", &badCrc}, {"truncated", &truncated},
                        {"no IEND", &noEnd},  {"signature only", &signatureOnly},
                        {"text", &text},      {"jpeg", &jpeg.bytes}};
  for (const Case& c : cases) EXPECT_FALSE(Png(*c.bytes).pixels) << c.what;
}

// The length counts the data alone, while the CRC covers type and data. An empty IEND is therefore
// length 0, four type letters and a CRC over those four. Numbers are written high byte first, the
// reverse of PutLe32.
void AppendChunk(Bytes& b, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

Bytes PngStart(uint32_t w, uint32_t h, int depth, int colorType) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<uint8_t>(v >> (8 * i)));
  // The three zeros are compression method, filter method and no interlacing, which completes the
  // 13 bytes of an IHDR.
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0, 0});
  AppendChunk(b, "IHDR", ihdr);
  return b;
}

// A PNG of just its signature, an IHDR of the given size (RGBA, 8 bits) and IEND.
Bytes HeaderOnlyPng(uint32_t w, uint32_t h) {
  Bytes b = PngStart(w, h, 8, 6);
  AppendChunk(b, "IEND", {});
  return b;
}

// A PNG the test writes itself, for the depths ImageMagick will not write: `samples` holds
// every pixel's samples in order (each below 2^depth), rows unfiltered; PLTE and tRNS when given.
Bytes PngFile(int w, int h, int depth, int colorType, const std::vector<uint16_t>& samples, const Bytes& plte,
              const Bytes& trns) {
  // Colour types 0 (grey) and 3 (palette) both have one sample per pixel.
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  Bytes raw;
  size_t next = 0;
  for (int y = 0; y < h; ++y) {
    // Each row starts with its filter type; 0 means the bytes are stored as they are.
    raw.push_back(0);
    // Reset for every row, because a PNG row starts on a fresh byte even when the last one was not
    // full.
    int bitsLeft = 8;
    for (int i = 0; i < w * channels; ++i) {
      const uint16_t v = samples[next++];
      if (depth == 16) {
        raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      } else if (depth == 8) {
        raw.push_back(static_cast<uint8_t>(v));
      } else {
        // Small samples fill a byte from its high bits down. At depth 2 the samples 1, 2, 3 become
        // 0x40 | 0x20 | 0x0C = 0x6C with two bits unused. A sample of 2^depth or more would spill
        // into its neighbour.
        if (bitsLeft == 8) raw.push_back(0);
        bitsLeft -= depth;
        raw.back() = static_cast<uint8_t>(raw.back() | v << bitsLeft);
        if (bitsLeft == 0) bitsLeft = 8;
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  // compress() has replaced the upper bound in packedSize by the real length; the rest of the
  // buffer must not end up in the chunk.
  packed.resize(packedSize);
  Bytes b = PngStart(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth, colorType);
  // PNG requires PLTE before tRNS and both before IDAT.
  if (!plte.empty()) AppendChunk(b, "PLTE", plte);
  if (!trns.empty()) AppendChunk(b, "tRNS", trns);
  AppendChunk(b, "IDAT", packed);
  AppendChunk(b, "IEND", {});
  return b;
}

TEST(DecodePng, EveryDepthAndTransparencyMatchesImageMagick) {
  const std::string dir = testimg::ScratchDir();
  // 23 pixels do not fill the last byte of a row at 1, 2 or 4 bits: at 1 bit they take 3 bytes
  // with one bit left over.
  const int w = 23, h = 9;
  struct Case {
    const char* name;
    int depth, colorType;
    int entries;  // palette entries (colour type 3)
    bool transparency;
  };
  const Case cases[] = {
      {"grey1.png", 1, 0, 0, false},        {"grey2.png", 2, 0, 0, false},
      {"grey4.png", 4, 0, 0, false},        {"grey8.png", 8, 0, 0, false},
      {"grey16.png", 16, 0, 0, false},      {"grey8-trns.png", 8, 0, 0, true},
      {"pal1.png", 1, 3, 2, false},         {"pal2.png", 2, 3, 4, false},
      {"pal4.png", 4, 3, 11, false},        {"pal8.png", 8, 3, 200, false},
      {"pal8-trns.png", 8, 3, 200, true},   {"pal2-trns.png", 2, 3, 4, true},
      {"rgb8-trns.png", 8, 2, 0, true},     {"rgb16-trns.png", 16, 2, 0, true},
      {"greyalpha16.png", 16, 4, 0, false},
  };
  for (const Case& c : cases) {
    const int channels = c.colorType == 2 ? 3 : c.colorType == 4 ? 2 : 1;
    // Samples are taken modulo this value, so a palette index never goes past the entries: with 11
    // colours at 4 bits the indices stop at 10, not 15.
    const uint32_t top = c.colorType == 3 ? static_cast<uint32_t>(c.entries) : 1u << c.depth;
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < channels; ++k)
          samples.push_back(
              static_cast<uint16_t>((static_cast<uint32_t>(x) * 2731u + y * 977u + k * 401u + x * y) % top));
    Bytes plte, trns;
    for (int i = 0; i < c.entries; ++i)
      plte.insert(plte.end(),
                  {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)});
    // A palette gets alpha for only part of its entries, 101 of 200 for example, and PNG treats
    // the rest as opaque. Grey and RGB name one transparent colour, with two bytes per sample even
    // at 8 bits: the first RGB pixel 0, 145, 34 is written as 0, 0, 0, 145, 0, 34.
    if (c.transparency) {
      if (c.colorType == 3) {
        for (int i = 0; i < c.entries / 2 + 1; ++i) trns.push_back(static_cast<uint8_t>(i * 61));
      } else {
        // The colour of the first pixel is the transparent one.
        for (int k = 0; k < channels; ++k)
          trns.insert(trns.end(), {static_cast<uint8_t>(samples[k] >> 8), static_cast<uint8_t>(samples[k])});
      }
    }
    const Bytes png = PngFile(w, h, c.depth, c.colorType, samples, plte, trns);
    const std::string path = dir + "/" + c.name;
    testimg::WriteFile(path, png);
    int mw = 0, mh = 0;
    const Bytes magick = c.depth == 16 ? testimg::MagickDecodeRgbaHigh16(path, &mw, &mh)
                                       : testimg::MagickDecodeRgba(path, &mw, &mh);
    // Colour type 4 has an alpha channel of its own; the other types are opaque here unless a tRNS
    // chunk was added.
    const bool alpha = c.transparency || c.colorType == 4;
    ExpectSameAsMagick(Png(png), magick, mw, mh, alpha ? -1 : 255, 0, c.name);
    if (c.transparency) {
      // ImageMagick's alpha is the reference; this makes sure the fixture has some to compare.
      const Decoded d = Png(png);
      ASSERT_TRUE(d.pixels);
      EXPECT_NE(
          std::count_if(d.pixels.get(), d.pixels.get() + w * h, [](uint32_t p) { return p >> 24 != 255; }), 0)
          << c.name << ": no pixel is transparent";
    }
  }
  // Interlaced palette and grey files from ImageMagick.
  for (const char* options :
       {"-colors 64 -interlace PNG -define png:color-type=3",
        "-colorspace Gray -interlace PNG -define png:color-type=0 -define png:bit-depth=8"}) {
    const Encoded e = Encode(dir, "interlaced.png", 45, 33, false, options);
    // Byte 28 is the last one of the IHDR data, the interlace method; 1 is Adam7.
    ASSERT_EQ(e.bytes[28], 1) << options << ": fixture is not interlaced";
    int mw = 0, mh = 0;
    ExpectSameAsMagick(Png(e.bytes), testimg::MagickDecodeRgba(e.path, &mw, &mh), mw, mh, 255, 0, options);
  }
}

TEST(DecodePng, RefusesPicturesAboveTheLimit) {
  const Encoded e = Encode(testimg::ScratchDir(), "lim.png", 40, 30, false, "-define png:color-type=2");
  // One byte below the 4800 the picture needs, as in the JPEG test.
  PictureByteLimit = 40 * 30 * 4 - 1;
  EXPECT_FALSE(Png(e.bytes).pixels);
  ResetPicture();
  EXPECT_TRUE(Png(e.bytes).pixels);
  // Headers just above 256 MiB and beyond 32 bits of bytes are refused without trouble.
  EXPECT_FALSE(Png(HeaderOnlyPng(8193, 8192)).pixels);
  // 65536 * 65536 * 4 is 2^34, which would wrap to 0 in 32 bits and look like a tiny picture.
  EXPECT_FALSE(Png(HeaderOnlyPng(65536, 65536)).pixels);
}

// ---------------------------------------------------------------- BMP variants

uint32_t Le32At(const Bytes& b, size_t at) {
  // The counterpart of PutLe32. The bytes are widened before shifting, and the caller must make
  // sure that at + 3 lies within b.
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A bitmap the test writes itself, for variants ImageMagick does not write: the 40-byte header,
// the palette (0x00RRGGBB entries), then the pixel bytes as given.
Bytes BmpFile(int32_t w, int32_t h, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
              const Bytes& pixelData) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
  // palette entry: 118 for 16 colours.
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
  PutLe32(b, 2, offset + static_cast<uint32_t>(pixelData.size()));
  PutLe32(b, 10, offset);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, static_cast<uint32_t>(w));
  PutLe32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  PutLe32(b, 30, compression);
  PutLe32(b, 34, static_cast<uint32_t>(pixelData.size()));
  PutLe32(b, 46, static_cast<uint32_t>(palette.size()));
  // Palette entries are stored as blue, green, red and a zero byte.
  for (uint32_t c : palette) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  b.insert(b.end(), pixelData.begin(), pixelData.end());
  return b;
}

// 4-bit indices (rows top-down) as RLE4 rows, bottom row first: a run where the row alternates
// two colours for four pixels or more, literal runs elsewhere, an end of line after each row
// and the end of the picture after the last.
Bytes Rle4Rows(const std::vector<uint8_t>& idx, int w, int h) {
  Bytes out;
  for (int r = 0; r < h; ++r) {
    // RLE rows run from the bottom up while idx is top-down, so the first row written is the last
    // one of idx.
    const uint8_t* p = &idx[static_cast<size_t>(h - 1 - r) * w];
    int i = 0;
    while (i < w) {
      // Offsets are compared by parity: even ones with p[i], odd ones with p[i + 1]. A second
      // pixel therefore always joins the run, and the count stops at 255 because it is stored in
      // one byte.
      int run = 1;
      while (i + run < w && run < 255 && p[i + run] == p[i + (run & 1)]) ++run;
      // A count of 0, 1 or 2 after a zero byte is a command, so a literal run needs at least three
      // pixels. With one or two left, a run is used instead, and it always covers them.
      if (run >= 4 || w - i < 3) {
        out.push_back(static_cast<uint8_t>(run));
        // Six pixels alternating between colours 3 and 9 become 06 39, the first colour in the
        // high half.
        out.push_back(static_cast<uint8_t>(p[i] << 4 | (run > 1 ? p[i + 1] : 0)));
        i += run;
      } else {
        const int n = std::min(w - i, 5);
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
        for (int k = 0; k < n; k += 2)
          out.push_back(static_cast<uint8_t>(p[i + k] << 4 | (k + 1 < n ? p[i + k + 1] : 0)));
        // Five literals 1 2 3 4 5 pack into three bytes, so a zero follows: 00 05 12 34 50 00.
        // Three or four pixels take two bytes and need none.
        if (((n + 1) / 2) & 1) out.push_back(0);  // literal runs end on a 16-bit boundary
        i += n;
      }
    }
    out.insert(out.end(), {0, 0});
  }
  // Turns the last end of line, 0 0, into 0 1, the end of the picture.
  out.back() = 1;
  return out;
}

// Rows of `bytesPerPixel`-byte pixels made by `pixel` from the pattern (RGBA, top-down), stored
// bottom-up with rows padded to 4 bytes.
template <typename Fn>
Bytes PackedRows(const Bytes& rgba, int w, int h, int bytesPerPixel, Fn pixel) {
  Bytes out;
  // Rounds the row up to a multiple of four: 29 pixels of 3 bytes are 87, padded to 88; of 2 bytes
  // they are 58, padded to 60.
  const size_t stride = (static_cast<size_t>(w) * bytesPerPixel + 3) / 4 * 4;
  for (int r = 0; r < h; ++r) {
    const size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = &rgba[(static_cast<size_t>(h - 1 - r) * w + x) * 4];
      const uint32_t v = pixel(s[0], s[1], s[2]);
      // The lowest byte goes first, so a value of 0x00RRGGBB is stored as blue, green, red.
      for (int k = 0; k < bytesPerPixel; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    out.resize(start + stride, 0);
  }
  return out;
}

TEST(DecodeBmp, VariantsMatchImageMagick) {
  const std::string dir = testimg::ScratchDir();
  struct Case {
    const char* name;
    const char* options;
    uint32_t headerSize;
    int bits;
    uint32_t compression;
    int tolerance;  // ImageMagick widens a 6-bit field by shifting only, KOVA repeats its bits
  };
  // Each of these must give 0 in the fourth byte, including the bitmap with an alpha channel. The
  // tolerance of 3 fits a full 6-bit field: 63 shifted is 252, with its bits repeated it is 255.
  const Case cases[] = {
      {"v3-24.bmp", "-define bmp:format=bmp3", 40, 24, 0, 0},
      {"v5-24.bmp", "", 124, 24, 0, 0},
      {"v5-32-alpha.bmp", "-alpha on", 124, 32, 3, 0},
      {"v3-1.bmp", "-type Bilevel -define bmp:format=bmp3", 40, 1, 0, 0},
      {"v3-4.bmp", "-colors 16 -type Palette -define bmp:format=bmp3", 40, 4, 0, 0},
      {"v3-8.bmp", "-colors 200 -type Palette -compress None -define bmp:format=bmp3", 40, 8, 0, 0},
      {"v3-rle8.bmp", "-colors 200 -type Palette -compress RLE -define bmp:format=bmp3", 40, 8, 1, 0},
      {"v3-565.bmp", "-define bmp:subtype=RGB565 -define bmp:format=bmp3", 40, 16, 3, 3},
      {"v5-555.bmp", "-define bmp:subtype=RGB555", 124, 16, 3, 0},
      {"os2-24.bmp", "-define bmp:format=bmp2", 12, 24, 0, 0},
      {"os2-8.bmp", "-colors 200 -type Palette -define bmp:format=bmp2", 12, 8, 0, 0},
      {"os2-4.bmp", "-colors 16 -type Palette -define bmp:format=bmp2", 12, 4, 0, 0},
  };
  for (const Case& c : cases) {
    // Only the case whose options mention alpha gets a source pattern with an alpha channel.
    const Encoded e =
        Encode(dir, c.name, 37, 23, std::string(c.options).find("alpha") != std::string::npos, c.options);
    // The header fields are read at fixed offsets below, so the file must be long enough first.
    ASSERT_GE(e.bytes.size(), 54u) << c.name;
    const uint32_t header = Le32At(e.bytes, 14);
    ASSERT_EQ(header, c.headerSize) << c.name << ": fixture has another header";
    // The 12-byte header stores width and height in 16 bits each, which moves the bit count from
    // byte 28 to 24. It also has no compression field, so that check is skipped for it.
    const int bits = header == 12 ? e.bytes[24] : e.bytes[28];
    ASSERT_EQ(bits, c.bits) << c.name << ": fixture has another bit count";
    if (header > 12)
      ASSERT_EQ(Le32At(e.bytes, 30), c.compression) << c.name << ": fixture has another compression";
    int mw = 0, mh = 0;
    ExpectSameAsMagick(Bmp(e.bytes), testimg::MagickDecodeRgba(e.path, &mw, &mh), mw, mh, 0, c.tolerance,
                       c.name);
  }

  // Forms made here: top-down rows, 16 and 32 bits without bit fields, RLE4.
  const int w = 29, h = 13;
  const Bytes rgba = testimg::Pattern(w, h, 5, false);
  std::vector<uint32_t> palette16;
  for (uint32_t i = 0; i < 16; ++i)
    palette16.push_back((i * 16) << 16 | (255 - i * 16) << 8 | ((i * 37) & 0xFF));
  // The left half of a row alternates between two colours and the right half steps by 5, so
  // Rle4Rows has to write both runs and literals.
  std::vector<uint8_t> indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      indices.push_back(
          static_cast<uint8_t>(x < w / 2 ? ((x & 1) ? y % 16 : (y * 3 + 1) % 16) : (x * 5 + y * 7) % 16));
  Bytes topDownRows;
  const Bytes up =
      PackedRows(rgba, w, h, 3, [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; });
  // `up` holds h padded rows of equal length, so this is 88 bytes. The loop below copies whole
  // rows in reverse order, to match the negative height given to BmpFile.
  const size_t stride = up.size() / h;
  for (int r = h - 1; r >= 0; --r)
    topDownRows.insert(topDownRows.end(), up.begin() + r * stride, up.begin() + (r + 1) * stride);
  // The 32-bit form puts 0xA5 into the unused byte, which must not show up in the decoded pixels.
  const Bytes made[] = {
      BmpFile(w, -h, 24, 0, {}, topDownRows),
      BmpFile(
          w, h, 32, 0, {},
          PackedRows(rgba, w, h, 4,
                     [](uint32_t r, uint32_t g, uint32_t b) { return 0xA5000000u | r << 16 | g << 8 | b; })),
      BmpFile(w, h, 16, 0, {},
              PackedRows(rgba, w, h, 2,
                         [](uint32_t r, uint32_t g, uint32_t b) {
                           // Five bits per colour with red on top: 200, 100, 50 become 25, 12, 6
                           // and are stored as 0x6586.
                           return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
                         })),
      BmpFile(w, h, 4, 2, palette16, Rle4Rows(indices, w, h)),
  };
  const char* names[] = {"top-down.bmp", "rgb32.bmp", "rgb555.bmp", "rle4.bmp"};
  for (size_t i = 0; i < 4; ++i) {
    const std::string path = dir + "/" + names[i];
    testimg::WriteFile(path, made[i]);
    int mw = 0, mh = 0;
    const Bytes magick = testimg::MagickDecodeRgba(path, &mw, &mh);
    // No tolerance here: the 5-bit fields too must be widened to exactly the values ImageMagick
    // gives.
    ExpectSameAsMagick(Bmp(made[i]), magick, mw, mh, 0, 0, names[i]);
  }
}

// The formats are told apart by content, since the decoders are given bytes and no file name. PNG
// data given to the JPEG decoder is covered by RefusesWhatIsNotAJpeg.
TEST(DecodeAny, EachDecoderRefusesTheOthersFormats) {
  const std::string dir = testimg::ScratchDir();
  const Encoded png = Encode(dir, "x.png", 8, 8, false, "");
  const Encoded jpg = Encode(dir, "x.jpg", 8, 8, false, "");
  const Bytes bmp = MakeBmp(8, 8, 8);
  EXPECT_FALSE(Bmp(png.bytes).pixels);
  EXPECT_FALSE(Bmp(jpg.bytes).pixels);
  EXPECT_FALSE(Jpeg(bmp).pixels);
  EXPECT_FALSE(Png(bmp).pixels);
  EXPECT_FALSE(Png(jpg.bytes).pixels);
}

}  // namespace
}  // namespace kova
