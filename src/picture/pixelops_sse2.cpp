// The SSE2 path of the pixel operations: four pixels a register, sixteen a loop step, pairs at the tail.
#include "picture/pixelops_paths.h"

#if defined(KOVA_HAVE_SSE2_PIXELOPS)

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace kova {
namespace sse2 {

namespace {

// Unaligned access is needed because a clipped row can start at any pixel, not just on a 16-byte
// boundary.
inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Reads just eight bytes and zeroes the upper half, so a pair at the end of a run is never read
// past.
inline __m128i Load2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store2(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load1(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }
inline void Store1(uint32_t* p, __m128i v) { *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

// Asks for the cache line 1 KiB ahead of a stream (never faults, even past the end).
// The address is formed as an integer: past the end of the run it is never a pointer.
inline void Ahead(const uint32_t* p) {
  // 1024 bytes are 256 pixels, which is sixteen steps of the sixteen-pixel loops.
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 1024), _MM_HINT_T0);
}

inline int ClampLevel(int level) { return std::min(std::max(level, 0), 255); }

// Runs `op` over the even-length prefix of a run: sixteen pixels a step, then fours, then one pair.
template <typename Op>
inline void PairRun1(uint32_t* d, int count, Op op) {
  // Rounds down to an even count. For 23 pixels n is 22: one step of sixteen, one of four, one
  // pair, and pixel 22 is left alone.
  const int n = (count / 2) * 2;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    Ahead(d + i);
    const __m128i p0 = Load4(d + i), p1 = Load4(d + i + 4), p2 = Load4(d + i + 8), p3 = Load4(d + i + 12);
    Store4(d + i, op(p0));
    Store4(d + i + 4, op(p1));
    Store4(d + i + 8, op(p2));
    Store4(d + i + 12, op(p3));
  }
  for (; i + 4 <= n; i += 4) Store4(d + i, op(Load4(d + i)));
  // After the fours at most one pair remains, so no loop is needed. The operation also runs on the
  // empty upper half, but Store2 discards that part.
  if (i < n) Store2(d + i, op(Load2(d + i)));
}

// The two-input form of PairRun1. The operation gets the destination first and the source second,
// an order that SubtractiveFade relies on. Each step computes its sixteen results before storing
// the first.
template <typename Op>
inline void PairRun2(uint32_t* d, const uint32_t* s, int count, Op op) {
  const int n = (count / 2) * 2;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    Ahead(s + i);
    Ahead(d + i);
    const __m128i d0 = Load4(d + i), d1 = Load4(d + i + 4), d2 = Load4(d + i + 8), d3 = Load4(d + i + 12);
    const __m128i s0 = Load4(s + i), s1 = Load4(s + i + 4), s2 = Load4(s + i + 8), s3 = Load4(s + i + 12);
    const __m128i r0 = op(d0, s0), r1 = op(d1, s1), r2 = op(d2, s2), r3 = op(d3, s3);
    Store4(d + i, r0);
    Store4(d + i + 4, r1);
    Store4(d + i + 8, r2);
    Store4(d + i + 12, r3);
  }
  for (; i + 4 <= n; i += 4) Store4(d + i, op(Load4(d + i), Load4(s + i)));
  if (i < n) Store2(d + i, op(Load2(d + i), Load2(s + i)));
}

// Row-wise driver of the clipped copies.
template <typename Op>
inline void CopyRows(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                     int width, int height, Op op) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  // Held in 64 bits because the merged run below multiplies rows by columns, which may not fit in
  // an int.
  int64_t cols = c.columns, rows = c.rows;
  // Both strides equal the copied width, so each row starts where the last one ended, even when
  // rows were clipped at the top or bottom.
  if (cols == frameWidth && cols == width) {
    // Whole rows on both sides: one run.
    cols *= rows;
    rows = 1;
  }
  for (int64_t r = 0; r < rows; ++r, d += frameWidth, s += width) {
    int64_t i = 0;
    for (; i + 16 <= cols; i += 16) {
      Ahead(s + i);
      Ahead(d + i);
      const __m128i d0 = Load4(d + i), d1 = Load4(d + i + 4), d2 = Load4(d + i + 8), d3 = Load4(d + i + 12);
      const __m128i s0 = Load4(s + i), s1 = Load4(s + i + 4), s2 = Load4(s + i + 8), s3 = Load4(s + i + 12);
      const __m128i r0 = op(d0, s0), r1 = op(d1, s1), r2 = op(d2, s2), r3 = op(d3, s3);
      Store4(d + i, r0);
      Store4(d + i + 4, r1);
      Store4(d + i + 8, r2);
      Store4(d + i + 12, r3);
    }
    for (; i + 4 <= cols; i += 4) Store4(d + i, op(Load4(d + i), Load4(s + i)));
    // Up to three pixels are left, done singly. Unlike the pair runs, this covers an odd last
    // column.
    for (; i < cols; ++i) Store1(d + i, op(Load1(d + i), Load1(s + i)));
  }
}

}  // namespace

void HalfMix(uint32_t* dst, const uint32_t* src, int count) {
  const __m128i mask = _mm_set1_epi8(0x7F);
  PairRun2(dst, src, count, [mask](__m128i d, __m128i s) {
    // There is no byte-wide shift, so the 16-bit one drags the low bit of each upper byte into the
    // byte below: 0x0100 becomes 0x0080. The mask clears it, which gives the same rounding as the
    // portable path.
    return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(d, 1), mask), _mm_and_si128(_mm_srli_epi16(s, 1), mask));
  });
}

void DarkenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  // The limit comes before the cast to char, where 256 would otherwise become 0 and darken
  // nothing.
  const __m128i a = _mm_set1_epi8(static_cast<char>(std::min(amount, 255)));
  PairRun1(pixels, count, [a](__m128i p) { return _mm_subs_epu8(p, a); });
}

void BrightenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  const __m128i a = _mm_set1_epi8(static_cast<char>(std::min(amount, 255)));
  PairRun1(pixels, count, [a](__m128i p) { return _mm_adds_epu8(p, a); });
}

// Subtracts the level from src and its complement from dst, then adds the remainders; the clamp
// keeps both amounts within a byte.
void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  const int f = ClampLevel(level);
  const __m128i vf = _mm_set1_epi8(static_cast<char>(f));
  const __m128i vg = _mm_set1_epi8(static_cast<char>(255 - f));
  PairRun2(dst, src, count, [vf, vg](__m128i d, __m128i s) {
    return _mm_adds_epu8(_mm_subs_epu8(s, vf), _mm_subs_epu8(d, vg));
  });
}

void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  const int f = ClampLevel(level);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<short>(255 - f));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(f));
  // Products of bytes by 0..255 fit in 16 unsigned bits; the sum saturates.
  auto half = [wa, wb](__m128i x, __m128i y) {
    // At level 64, bytes of 200 and 100 give 200 * 191 + 100 * 64 = 44600, and the shift makes
    // that 174. The weights total 255 but the division is by 256, so a result is never above 254.
    return _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wb)), 8);
  };
  auto mix = [&](__m128i x, __m128i y) {
    // Interleaving with zero widens each byte to a 16-bit lane, two pixels to a half; the pack
    // below restores the pixel order.
    __m128i lo = half(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    __m128i hi = half(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    return _mm_packus_epi16(lo, hi);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    // A step covers only 32 bytes of each stream, so every second step asks for a new 64-byte
    // line.
    if ((i & 15) == 0) {
      Ahead(a + i);
      Ahead(b + i);
    }
    __m128i a0 = Load4(a + i), a1 = Load4(a + i + 4);
    __m128i b0 = Load4(b + i), b1 = Load4(b + i + 4);
    Store4(dst + i, mix(a0, b0));
    Store4(dst + i + 4, mix(a1, b1));
  }
  for (; i + 4 <= count; i += 4) Store4(dst + i, mix(Load4(a + i), Load4(b + i)));
  // Single pixels finish the run, so an odd count is blended to the end here.
  for (; i < count; ++i) Store1(dst + i, mix(Load1(a + i), Load1(b + i)));
}

void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                 int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  // Full-width rows lie back to back in both buffers. The size is multiplied as size_t, not int,
  // so that a large picture does not overflow it.
  if (c.columns == frameWidth && c.columns == width) {
    // Whole rows on both sides: one block.
    std::memmove(d, s, static_cast<size_t>(c.rows) * static_cast<size_t>(c.columns) * 4);
    return;
  }
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    std::memmove(d, s, static_cast<size_t>(c.columns) * 4);
  }
}

void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                int width, int height) {
  CopyRows(frame, frameWidth, frameHeight, x, y, picture, width, height,
           [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); });
}

void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                      int width, int height) {
  const __m128i zero = _mm_setzero_si128();
  CopyRows(frame, frameWidth, frameHeight, x, y, picture, width, height, [zero](__m128i d, __m128i s) {
    // Each pixel becomes a mask of all ones where the source is zero as a whole, otherwise all
    // zeros.
    const __m128i empty = _mm_cmpeq_epi32(s, zero);
    // Picks the frame pixel under the mask and the source pixel elsewhere. Skipped frame pixels
    // are therefore written back with their own value, whereas the portable loop does not write
    // them.
    return _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, s));
  });
}

}  // namespace sse2
}  // namespace kova

#endif  // KOVA_HAVE_SSE2_PIXELOPS
