// The Windows and OS/2 bitmap decoder: read by its header (data offset, header size, bit count,
// compression), 1/4/8-bit palettes, 16/24/32-bit pixels, bit fields, RLE8/RLE4, top-down rows.
#include <string>

#include "picture/decode_internal.h"
#include "picture/picture.h"

namespace kova {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// One colour channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  uint32_t m = mask >> c.shift;
  while (m != 0) {
    ++c.bits;
    m >>= 1;
  }
  return c;
}

// The channel's value widened to 8 bits by repeating its bits (5-bit 31 gives 255), or its
// top 8 bits when it is wider.
uint32_t Expand(const Channel& c, uint32_t pixel) {
  if (c.bits == 0) return 0;
  const uint32_t v = (pixel & c.mask) >> c.shift;
  if (c.bits >= 8) return (v >> (c.bits - 8)) & 0xFFu;
  uint32_t out = 0;
  for (int pos = 8 - c.bits; pos > -c.bits; pos -= c.bits) out |= pos >= 0 ? v << pos : v >> -pos;
  return out & 0xFFu;
}

struct Bmp {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t width = 0, height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  bool bitfields = false;
  Channel red, green, blue;
  uint32_t palette[256] = {};
  uint64_t dataAt = 0;

  // The pixel's row in the picture for the file's row `r`.
  uint32_t* Row(uint32_t* pixels, int64_t r) const {
    const int64_t y = topDown ? r : height - 1 - r;
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
  // The byte at `at`, 0 past the end of the file.
  uint32_t Byte(uint64_t at) const { return at < size ? data[at] : 0u; }
};

void DecodeUncompressed(const Bmp& b, uint32_t* pixels) {
  const uint64_t stride = (static_cast<uint64_t>(b.width) * static_cast<uint64_t>(b.bitCount) + 31) / 32 * 4;
  for (int64_t r = 0; r < b.height; ++r) {
    const uint64_t rowAt = b.dataAt + static_cast<uint64_t>(r) * stride;
    // Rows missing at the end of a short file stay 0.
    if (rowAt >= b.size) break;
    uint32_t* row = b.Row(pixels, r);
    for (int64_t x = 0; x < b.width; ++x) {
      const uint64_t at = rowAt + static_cast<uint64_t>(x) * static_cast<uint64_t>(b.bitCount) / 8;
      // A pixel cut inside its bytes keeps the bytes that are there.
      if (at >= b.size) break;
      uint32_t v = 0;
      switch (b.bitCount) {
        case 1: v = b.palette[(b.data[at] >> (7 - (x & 7))) & 1u]; break;
        case 4: v = b.palette[(x & 1) ? b.data[at] & 15u : b.data[at] >> 4]; break;
        case 8: v = b.palette[b.data[at]]; break;
        case 24: v = b.Byte(at) | b.Byte(at + 1) << 8 | b.Byte(at + 2) << 16; break;
        default: {  // 16 and 32: bit fields (the default fields when the header gives none)
          uint32_t raw = b.Byte(at) | b.Byte(at + 1) << 8;
          if (b.bitCount == 32) raw |= b.Byte(at + 2) << 16 | b.Byte(at + 3) << 24;
          v = Expand(b.red, raw) << 16 | Expand(b.green, raw) << 8 | Expand(b.blue, raw);
        }
      }
      row[x] = v;
    }
  }
}

// Run-length pixels (bottom-up only): a pair of count and colour, or an escape (0: end of line,
// 1: end of picture, 2: move right and up, 3..255: that many literal pixels padded to 16 bits).
// Pixels the runs never reach keep palette entry 0.
void DecodeRunLength(const Bmp& b, uint32_t* pixels) {
  const bool four = b.compression == kBiRle4;
  for (int64_t r = 0; r < b.height; ++r) {
    uint32_t* row = b.Row(pixels, r);
    for (int64_t x = 0; x < b.width; ++x) row[x] = b.palette[0];
  }
  int64_t x = 0, y = 0;
  uint64_t at = b.dataAt;
  auto put = [&](uint32_t index) {
    if (x < b.width && y < b.height) b.Row(pixels, y)[x] = b.palette[index];
    ++x;
  };
  while (at + 1 < b.size && y < b.height) {
    const uint32_t count = b.data[at], value = b.data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < b.width; ++i)
        put(four ? ((i & 1) ? value & 15u : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 1 >= b.size) break;
      x += b.data[at];
      y += b.data[at + 1];
      at += 2;
    } else {
      const uint64_t bytes = four ? (value + 1) / 2 : value;
      for (uint32_t i = 0; i < value && x < b.width; ++i) {
        const uint64_t from = at + (four ? i / 2 : i);
        if (from >= b.size) break;
        put(four ? ((i & 1) ? b.data[from] & 15u : b.data[from] >> 4) : b.data[from]);
      }
      at += bytes + (bytes & 1);
    }
  }
}

std::string BitsAPixel(const char* kind, int n) {
  return std::string(kind) + " of " + std::to_string(n) + " bits a pixel";
}

}  // namespace

uint32_t* DecodeBmpExplained(const uint8_t* data, size_t size, int* width, int* height, std::string* why) {
  std::string scratch;
  std::string& reason = why != nullptr ? *why : scratch;
  if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M') {
    reason = "not a BMP";
    return nullptr;
  }
  // 14 bytes of file header, then the info header whose size comes first.
  if (size < 26) {
    reason = "damaged BMP: its header is cut short";
    return nullptr;
  }
  Bmp b;
  b.data = data;
  b.size = size;
  const uint32_t offBits = Le32(data + 10);
  uint64_t infoSize = Le32(data + 14);
  const bool core = infoSize == 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
  const bool os2 = infoSize == 16 || infoSize == 64;
  // Writers that leave the size out mean the common 40-byte Windows header.
  if (!core && !os2 && infoSize < 40) infoSize = 40;
  uint32_t colorsUsed = 0;
  if (core) {
    b.width = Le16(data + 18);
    b.height = Le16(data + 20);
    b.bitCount = static_cast<int>(Le16(data + 24));
  } else {
    if (size < 30) {
      reason = "damaged BMP: its header is cut short";
      return nullptr;
    }
    b.width = static_cast<int32_t>(Le32(data + 18));
    b.height = static_cast<int32_t>(Le32(data + 22));
    b.bitCount = static_cast<int>(Le16(data + 28));
    if (infoSize >= 20 && size >= 34) b.compression = Le32(data + 30);
    if (infoSize >= 40 && size >= 50) colorsUsed = Le32(data + 46);
  }
  if (b.height < 0) {
    b.topDown = true;
    b.height = -b.height;
  }
  if (b.width <= 0 || b.height == 0) {
    reason = "damaged BMP: its size is " + std::to_string(b.width) + " x " + std::to_string(b.height);
    return nullptr;
  }

  // Which pixel forms are read.
  const int n = b.bitCount;
  bool known = false;
  switch (b.compression) {
    case kBiRgb: known = n == 1 || n == 4 || n == 8 || n == 16 || n == 24 || n == 32; break;
    case kBiRle8: known = n == 8 && !os2; break;
    case kBiRle4: known = n == 4 && !os2; break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      b.bitfields = true;
      known = (n == 16 || n == 32) && !os2;
      break;
    default: break;
  }
  if (!known) {
    if (os2 && b.compression == kBiBitfields)
      reason = "OS/2 BMP with Huffman compression";
    else if (os2 && b.compression == kBiJpeg)
      reason = "OS/2 BMP with 24-bit run-length compression";
    else if (b.compression == kBiJpeg)
      reason = "BMP holding a JPEG";
    else if (b.compression == kBiPng)
      reason = "BMP holding a PNG";
    else if (b.compression == kBiRgb || b.compression == kBiBitfields || b.compression == kBiAlphaBitfields)
      reason = BitsAPixel("BMP", n);
    else if (b.compression == kBiRle8 || b.compression == kBiRle4)
      reason = BitsAPixel(b.compression == kBiRle8 ? "RLE8 BMP" : "RLE4 BMP", n);
    else
      reason = "BMP with compression " + std::to_string(b.compression);
    return nullptr;
  }
  if (b.topDown && b.compression != kBiRgb && !b.bitfields) {
    reason = "damaged BMP: run-length rows cannot run top-down";
    return nullptr;
  }

  uint64_t tableAt = 14 + infoSize;
  if (b.bitfields) {
    // The masks are part of the larger headers, or follow the 40-byte one.
    uint64_t masksAt = 54;
    if (infoSize < 52) {
      masksAt = tableAt;
      tableAt += b.compression == kBiAlphaBitfields ? 16 : 12;
    }
    if (masksAt + 12 > size) {
      reason = "damaged BMP: its colour masks are cut short";
      return nullptr;
    }
    b.red = MakeChannel(Le32(data + masksAt));
    b.green = MakeChannel(Le32(data + masksAt + 4));
    b.blue = MakeChannel(Le32(data + masksAt + 8));
  } else if (n == 16) {
    b.red = MakeChannel(0x7C00);
    b.green = MakeChannel(0x03E0);
    b.blue = MakeChannel(0x001F);
  } else if (n == 32) {
    b.red = MakeChannel(0x00FF0000);
    b.green = MakeChannel(0x0000FF00);
    b.blue = MakeChannel(0x000000FF);
  }
  uint64_t tableEnd = tableAt;
  if (n <= 8) {
    const uint32_t most = 1u << n;
    const uint32_t entries = colorsUsed != 0 && colorsUsed < most ? colorsUsed : most;
    const uint64_t entrySize = core ? 3 : 4;
    // Entries missing from a short file are black.
    for (uint32_t i = 0; i < entries; ++i) {
      const uint64_t at = tableAt + i * entrySize;
      if (at + 3 > size) break;
      b.palette[i] = Le16(data + at) | static_cast<uint32_t>(data[at + 2]) << 16;
    }
    tableEnd = tableAt + entries * entrySize;
  }
  // The data offset, unless it is left out or points into the header.
  b.dataAt = offBits >= 14 + infoSize ? offBits : tableEnd;

  uint32_t* pixels = AllocatePixels(b.width, b.height, true);
  if (pixels == nullptr) {
    reason = "BMP of " + std::to_string(b.width) + " x " + std::to_string(b.height) + " pixels, too large";
    return nullptr;
  }
  if (b.compression == kBiRle8 || b.compression == kBiRle4)
    DecodeRunLength(b, pixels);
  else
    DecodeUncompressed(b, pixels);
  *width = static_cast<int>(b.width);
  *height = static_cast<int>(b.height);
  reason.clear();
  return pixels;
}

uint32_t* DecodeBmp(const uint8_t* data, size_t size, int* width, int* height) {
  return DecodeBmpExplained(data, size, width, height, nullptr);
}

}  // namespace kova
