// Classification of surface formats and the conversion of 0x00RRGGBB pixels into 15/16/24/32-bit surfaces.
#include <cstring>

#include "display/display.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 the 15/16-bit conversion has an AVX2 path of its own, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KOVA_CONVERT_AVX2 1
#endif

namespace kova {
namespace {

struct ConverterMode {
  int width = 640, height = 480, depth = 32;
};
ConverterMode gConverter;  // the converter's width, height and depth

inline uint16_t To15(uint32_t p) {
  return static_cast<uint16_t>(((p >> 3) & 0x1F) + ((p >> 6) & 0x3E0) + ((p >> 9) & 0x7C00));
}
inline uint16_t To16(uint32_t p) {
  return static_cast<uint16_t>(((p >> 3) & 0x1F) + ((p >> 5) & 0x7C0) + ((p >> 8) & 0xF800));
}

// Four pixels into three little-endian words: B G R of each, the top byte dropped.
inline void Pack24(uint8_t* dst, const uint32_t* s) {
  uint32_t w[3] = {(s[0] & 0xFFFFFF) | (s[1] << 24), ((s[1] >> 8) & 0xFFFF) | (s[2] << 16),
                   ((s[2] >> 16) & 0xFF) | (s[3] << 8)};
  std::memcpy(dst, w, 12);
}

// Surfaces may start at any byte, so words are stored without assuming alignment.
inline void Store16(uint8_t* d, uint16_t v) { std::memcpy(d, &v, 2); }

#if defined(KOVA_CONVERT_AVX2)
// The same arithmetic as the SSE2 loop below, eight pixels a register. The pack works within
// each 128-bit half, so the four 64-bit quarters are put back in order before the store.
// Gives how many pixels it converted (a multiple of 32).
template <bool kFifteen>
__attribute__((target("avx2"))) int Convert16BitAvx2(uint8_t* d, const uint32_t* s, int count) {
  const __m256i blue = _mm256_set1_epi32(0x1F);
  const __m256i green = _mm256_set1_epi32(kFifteen ? 0x3E0 : 0x7C0);
  const __m256i red = _mm256_set1_epi32(kFifteen ? 0x7C00 : static_cast<int>(0xFFFFF800u));
  auto eight = [&](const uint32_t* at) __attribute__((target("avx2"))) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i b = _mm256_and_si256(_mm256_srli_epi32(p, 3), blue);
    __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, kFifteen ? 6 : 5), green);
    __m256i r = kFifteen ? _mm256_and_si256(_mm256_srli_epi32(p, 9), red)
                         : _mm256_and_si256(_mm256_srai_epi32(_mm256_slli_epi32(p, 8), 16), red);
    return _mm256_or_si256(_mm256_or_si256(b, g), r);
  };
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i a0 = eight(s + i), a1 = eight(s + i + 8), a2 = eight(s + i + 16), a3 = eight(s + i + 24);
    __m256i lo = _mm256_permute4x64_epi64(_mm256_packs_epi32(a0, a1), 0xD8);
    __m256i hi = _mm256_permute4x64_epi64(_mm256_packs_epi32(a2, a3), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i + 32), hi);
  }
  return i;
}

bool ConvertAvx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

template <bool kFifteen>
void Convert16Bit(uint8_t* d, const uint32_t* s, int count) {
  int i = 0;
#if defined(KOVA_CONVERT_AVX2)
  if (ConvertAvx2Available()) i = Convert16BitAvx2<kFifteen>(d, s, count);
#endif
#if defined(__SSE2__)
  const __m128i blue = _mm_set1_epi32(0x1F);
  const __m128i green = _mm_set1_epi32(kFifteen ? 0x3E0 : 0x7C0);
  // Red comes out of a left shift by 8 (15: 9 - 1) and an arithmetic right shift by 16,
  // which also sign-extends the word so the saturating pack keeps all 16 bits.
  const __m128i red = _mm_set1_epi32(kFifteen ? 0x7C00 : static_cast<int>(0xFFFFF800u));
  auto four = [&](const uint32_t* at) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), blue);
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, kFifteen ? 6 : 5), green);
    __m128i r = kFifteen ? _mm_and_si128(_mm_srli_epi32(p, 9), red)
                         : _mm_and_si128(_mm_srai_epi32(_mm_slli_epi32(p, 8), 16), red);
    return _mm_or_si128(_mm_or_si128(b, g), r);
  };
  for (; i + 16 <= count; i += 16) {
    __m128i a0 = four(s + i), a1 = four(s + i + 4), a2 = four(s + i + 8), a3 = four(s + i + 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_packs_epi32(a0, a1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_packs_epi32(a2, a3));
  }
#endif
  for (; i < count; ++i) Store16(d + 2 * i, kFifteen ? To15(s[i]) : To16(s[i]));
}

void Convert24Bit(uint8_t* d, const uint32_t* s, int count) {
  int groups = count / 4, g = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i lowHalf = _mm_set_epi32(0, -1, 0, -1);
  const __m128i highHalf = _mm_set_epi32(-1, 0, -1, 0);
  // Four pixels into twelve bytes in the low part of the register: each 64-bit half
  // becomes its two pixels' six bytes, then the upper half moves down next to the lower.
  auto twelve = [&](const uint32_t* at) {
    __m128i q = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), rgb);
    __m128i halves = _mm_or_si128(_mm_and_si128(q, lowHalf), _mm_srli_epi64(_mm_and_si128(q, highHalf), 8));
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
  };
  for (; g + 4 <= groups; g += 4) {
    const uint32_t* at = s + 4 * g;
    __m128i r0 = twelve(at), r1 = twelve(at + 4), r2 = twelve(at + 8), r3 = twelve(at + 12);
    uint8_t* out = d + 12 * g;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(r0, _mm_slli_si128(r1, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_or_si128(_mm_srli_si128(r1, 4), _mm_slli_si128(r2, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     _mm_or_si128(_mm_srli_si128(r2, 8), _mm_slli_si128(r3, 4)));
  }
#endif
  for (; g < groups; ++g) Pack24(d + 12 * g, s + 4 * g);
}

}  // namespace

int ClassifyPixelFormat(int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
  if (bitCount == 15 || bitCount == 16)
    return (redMask == 0x7C00 && greenMask == 0x03E0 && blueMask == 0x001F) ? 15 : 16;
  if (bitCount == 24) return 24;
  if (bitCount == 32) return 32;
  return 0;
}

void SetConverterMode(int width, int height, int depth) {
  gConverter.width = width;
  gConverter.height = height;
  gConverter.depth = depth;
}

void ConvertPixels(void* dst, const uint32_t* src, int count) {
  ConvertPixelsTo(gConverter.depth, dst, src, count);
}

void ConvertPixelsTo(int depth, void* dst, const uint32_t* src, int count) {
  if (count <= 0 || !dst || !src) return;
  switch (depth) {
    case 15: Convert16Bit<true>(static_cast<uint8_t*>(dst), src, count); break;
    case 16: Convert16Bit<false>(static_cast<uint8_t*>(dst), src, count); break;
    case 24: Convert24Bit(static_cast<uint8_t*>(dst), src, count); break;
    case 32: std::memcpy(dst, src, static_cast<size_t>(count) * 4); break;
    default: break;
  }
}

void ConvertPixelsReference(int depth, void* dst, const uint32_t* src, int count) {
  auto* d8 = static_cast<uint8_t*>(dst);
  for (int i = 0; i < count; ++i) {
    uint32_t p = src[i];
    if (depth == 15 || depth == 16) {
      uint16_t v = depth == 15 ? To15(p) : To16(p);
      d8[2 * i] = static_cast<uint8_t>(v);
      d8[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    } else if (depth == 24) {
      if (i >= count / 4 * 4) break;
      d8[3 * i] = static_cast<uint8_t>(p);
      d8[3 * i + 1] = static_cast<uint8_t>(p >> 8);
      d8[3 * i + 2] = static_cast<uint8_t>(p >> 16);
    } else if (depth == 32) {
      for (int b = 0; b < 4; ++b) d8[4 * i + b] = static_cast<uint8_t>(p >> (8 * b));
    }
  }
}

}  // namespace kova
