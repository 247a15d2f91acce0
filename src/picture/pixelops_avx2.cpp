// The AVX2 path of the pixel operations: eight pixels a register, thirty-two a loop step; the
// tails and the operations that gain nothing from wider registers go to the SSE2 path.
// This file alone is built with -mavx2: it uses only intrinsics and its own internal helpers, so
// no inline function shared with the rest of the program is ever compiled for AVX2.
#include "picture/pixelops_paths.h"

#if defined(KOVA_HAVE_AVX2_PIXELOPS)

#include <immintrin.h>

namespace kova {
namespace avx2 {

namespace {

inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i Load1(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }
inline void Store1(uint32_t* p, __m128i v) { *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

// Asks for the cache line 1 KiB ahead of a stream (never faults, even past the end).
// The address is formed as an integer: past the end of the run it is never a pointer.
inline void Ahead(const uint32_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 1024), _MM_HINT_T0);
}

inline int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Runs `op` over the first count - count % 8 pixels of a two-input run, thirty-two a step
// (two cache lines of each stream); returns how many pixels it did.
template <typename Op, typename Count>
inline Count Run2(uint32_t* d, const uint32_t* s, Count count, Op op) {
  Count i = 0;
  for (; i + 32 <= count; i += 32) {
    Ahead(s + i);
    Ahead(d + i);
    Ahead(s + i + 16);
    Ahead(d + i + 16);
    const __m256i d0 = Load8(d + i), d1 = Load8(d + i + 8), d2 = Load8(d + i + 16), d3 = Load8(d + i + 24);
    const __m256i s0 = Load8(s + i), s1 = Load8(s + i + 8), s2 = Load8(s + i + 16), s3 = Load8(s + i + 24);
    const __m256i r0 = op(d0, s0), r1 = op(d1, s1), r2 = op(d2, s2), r3 = op(d3, s3);
    Store8(d + i, r0);
    Store8(d + i + 8, r1);
    Store8(d + i + 16, r2);
    Store8(d + i + 24, r3);
  }
  for (; i + 8 <= count; i += 8) Store8(d + i, op(Load8(d + i), Load8(s + i)));
  return i;
}

template <typename Op>
inline int Run1(uint32_t* d, int count, Op op) {
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    Ahead(d + i);
    Ahead(d + i + 16);
    const __m256i p0 = Load8(d + i), p1 = Load8(d + i + 8), p2 = Load8(d + i + 16), p3 = Load8(d + i + 24);
    Store8(d + i, op(p0));
    Store8(d + i + 8, op(p1));
    Store8(d + i + 16, op(p2));
    Store8(d + i + 24, op(p3));
  }
  for (; i + 8 <= count; i += 8) Store8(d + i, op(Load8(d + i)));
  return i;
}

// Row-wise driver of the clipped copies; `op` works on 256-bit registers, `op1` on one pixel.
template <typename Op, typename Op1>
inline void CopyRows(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                     int width, int height, Op op, Op1 op1) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  int64_t cols = c.columns, rows = c.rows;
  if (cols == frameWidth && cols == width) {
    // Whole rows on both sides: one run.
    cols *= rows;
    rows = 1;
  }
  for (int64_t r = 0; r < rows; ++r, d += frameWidth, s += width) {
    int64_t i = Run2(d, s, cols, op);
    for (; i < cols; ++i) Store1(d + i, op1(Load1(d + i), Load1(s + i)));
  }
}

}  // namespace

// The tails (count % 8 pixels, an even number of them done and an odd last one left alone)
// go to the SSE2 path, so both paths treat them alike.

void HalfMix(uint32_t* dst, const uint32_t* src, int count) {
  const __m256i mask = _mm256_set1_epi8(0x7F);
  const int done = Run2(dst, src, count, [mask](__m256i d, __m256i s) {
    return _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(d, 1), mask),
                           _mm256_and_si256(_mm256_srli_epi16(s, 1), mask));
  });
  sse2::HalfMix(dst + done, src + done, count - done);
}

void DarkenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  const __m256i a = _mm256_set1_epi8(static_cast<char>(amount > 255 ? 255 : amount));
  const int done = Run1(pixels, count, [a](__m256i p) { return _mm256_subs_epu8(p, a); });
  sse2::DarkenPixels(pixels + done, count - done, amount);
}

void BrightenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  const __m256i a = _mm256_set1_epi8(static_cast<char>(amount > 255 ? 255 : amount));
  const int done = Run1(pixels, count, [a](__m256i p) { return _mm256_adds_epu8(p, a); });
  sse2::BrightenPixels(pixels + done, count - done, amount);
}

void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  const int f = ClampByte(level);
  const __m256i vf = _mm256_set1_epi8(static_cast<char>(f));
  const __m256i vg = _mm256_set1_epi8(static_cast<char>(255 - f));
  const int done = Run2(dst, src, count, [vf, vg](__m256i d, __m256i s) {
    return _mm256_adds_epu8(_mm256_subs_epu8(s, vf), _mm256_subs_epu8(d, vg));
  });
  sse2::SubtractiveFade(dst + done, src + done, level, count - done);
}

void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  sse2::CrossFade(dst, a, b, level, count);
}

void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                 int width, int height) {
  sse2::CopyPicture(frame, frameWidth, frameHeight, x, y, picture, width, height);
}

void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                int width, int height) {
  CopyRows(
      frame, frameWidth, frameHeight, x, y, picture, width, height,
      [](__m256i d, __m256i s) { return _mm256_adds_epu8(d, s); },
      [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); });
}

void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                      int width, int height) {
  CopyRows(
      frame, frameWidth, frameHeight, x, y, picture, width, height,
      [](__m256i d, __m256i s) {
        return _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi32(s, _mm256_setzero_si256()));
      },
      [](__m128i d, __m128i s) {
        const __m128i empty = _mm_cmpeq_epi32(s, _mm_setzero_si128());
        return _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, s));
      });
}

}  // namespace avx2
}  // namespace kova

#endif  // KOVA_HAVE_AVX2_PIXELOPS
