// The 24-bit Windows bitmap decoder.
#include <algorithm>
#include <cstring>

#include "picture/decode_internal.h"
#include "picture/picture.h"

namespace kova {

namespace {
constexpr size_t kBmpDataOffset = 54;

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

uint32_t* DecodeBmp(const uint8_t* data, size_t size, int* width, int* height) {
  if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M') return nullptr;
  // A file too short to hold the two dimensions has none.
  if (size < 26) return nullptr;
  const int32_t w = ReadLe32(data + 18);
  const int32_t h = ReadLe32(data + 22);
  if (w <= 0 || h <= 0) return nullptr;
  // Rows missing at the end of a short file stay 0.
  uint32_t* pixels = AllocatePixels(w, h, true);
  if (pixels == nullptr) return nullptr;
  *width = w;
  *height = h;
  const size_t rowBytes = static_cast<size_t>(w) * 3 + static_cast<size_t>(w % 4);
  const uint8_t* src = data + kBmpDataOffset;
  size_t avail = size > kBmpDataOffset ? size - kBmpDataOffset : 0;
  for (int32_t r = 0; r < h && avail > 0; ++r) {
    uint32_t* row = pixels + static_cast<size_t>(h - 1 - r) * static_cast<size_t>(w);
    const size_t take = avail < rowBytes ? avail : rowBytes;
    const size_t whole = std::min(take / 3, static_cast<size_t>(w));
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* p = src + i * 3;
      row[i] =
          static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
    // A last pixel cut inside its three bytes keeps the bytes that are there.
    if (whole < static_cast<size_t>(w) && take % 3 != 0 && take < static_cast<size_t>(w) * 3) {
      const uint8_t* p = src + whole * 3;
      uint32_t v = 0;
      for (size_t k = 0; k < take % 3; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
      row[whole] = v;
    }
    src += take;
    avail -= take;
  }
  return pixels;
}

}  // namespace kova
