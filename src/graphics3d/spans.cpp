// The span fillers, the fog pass, the additive sprite blit and the anti-aliased line.
#include "graphics3d/spans.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kova {

// floor of a difference, arithmetically divided by 16 (>> 4), wrapped.
static inline uint32_t FloorShr4(double x) {
  // Values an int64_t cannot hold would make the cast undefined. The negated test also catches
  // NaN, since a comparison with NaN is false.
  if (!(x > -4.6e18 && x < 4.6e18)) return 0x80000000u;
  int64_t i = static_cast<int64_t>(x);
  // The cast truncates towards zero, so negative fractions are one too high. For x = -0.5 it gives
  // 0, this makes it -1, and -1 >> 4 stays -1.
  if (static_cast<double>(i) > x) --i;
  return static_cast<uint32_t>(static_cast<uint64_t>(i >> 4));
}

// Adds four packed bytes at once, clamping each at 255. The low seven bits are summed with the top
// bits masked off, so no carry can cross into the next byte; the top bits are then put back with
// xor.
uint32_t AddSat8x4(uint32_t a, uint32_t b) {
  uint32_t low = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
  uint32_t high = (a ^ b) & 0x80808080u;
  uint32_t sum = low ^ high;
  // A byte overflows when both top bits are set, or when one is set and the sum's top bit came out
  // clear. For 0xF0 + 0x20 the sum byte is 0x10 and the carry bit is set, so the next line turns
  // it into 0xFF.
  uint32_t carry = ((a & b) | (high & ~sum)) & 0x80808080u;
  return sum | ((carry >> 7) * 0xFFu);
}

// Subtracts four packed bytes, clamping each at 0. Forcing the top bit of a on and clearing that
// of b keeps any borrow inside its byte, and the xor restores the true top bit. For 0x10 - 0x20
// the difference is 0xF0 with the borrow bit set, so the byte is masked to 0.
uint32_t SubSat8x4(uint32_t a, uint32_t b) {
  uint32_t diff = ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
  uint32_t borrow = ((~a & b) | (~(a ^ b) & diff)) & 0x80808080u;
  return diff & ~((borrow >> 7) * 0xFFu);
}

namespace {

// Scales q to the 32-bit depth accumulator, whose top 16 bits are what the depth buffer holds. q =
// 0.125 gives 2^31, a stored depth of 32768; q must stay below 0.25 to fit in 32 bits.
constexpr double kTwo34 = 17179869184.0;

// Which texture a perspective filler reads, and whether it writes the depth.
constexpr int TextureOf(int f) {
  return (f == kSpanPerspAdd2 || f == kSpanPerspSubb2 || f == kSpanPerspAlphaMask2) ? 1 : 0;
}
// The fillers listed here test the depth but leave it unchanged. Both the fast and the reference
// pixel code ask this function, so a new filler needs its choice made here once.
constexpr bool WritesDepth(int f) {
  return !(f == kSpanPerspAdditive1 || f == kSpanPerspAdd2 || f == kSpanPerspSubb2 ||
           f == kSpanPerspAlphaMask2 || f == kSpanAffAdditive);
}

// The blend of a filler on one pixel (t1/t2 the texels the filler uses).
template <int F>
inline uint32_t Blend(uint32_t dst, uint32_t t1, uint32_t t2) {
  if constexpr (F == kSpanPerspCopy1 || F == kSpanAffCopy) {
    return t1;
  } else if constexpr (F == kSpanPerspAverage1 || F == kSpanAffAverage) {
    // Halving first keeps the sum within a byte, and the mask drops bits shifted in from the
    // neighbouring byte. Two channels of 255 give 254, and the top byte ends up 0.
    return ((dst >> 1) & 0x7F7F7Fu) + ((t1 >> 1) & 0x7F7F7Fu);
  } else if constexpr (F == kSpanPerspAdditive1 || F == kSpanAffAdditive) {
    return (AddSat8x4(dst, t1) & 0xFFFFFFu) | (t1 & 0xFF000000u);
  } else if constexpr (F == kSpanPerspAdd2) {
    return (AddSat8x4(dst, t2) & 0xFFFFFFu) | (t2 & 0xFF000000u);
  } else if constexpr (F == kSpanPerspSubb2) {
    // Clearing the texel's top byte makes the subtraction leave the top byte of dst as it was.
    return SubSat8x4(dst, t2 & 0xFFFFFFu);
  } else if constexpr (F == kSpanPerspAlphaMask2) {
    // Stores the texel's low byte in the top byte of the screen pixel and keeps the colour.
    // kSpanPerspAlphaBlend1 reads its weight from that same byte, so a mask pass has to come
    // before the blend pass that uses it.
    return (dst & 0xFFFFFFu) | ((t2 & 0xFFu) << 24);
  } else if constexpr (F == kSpanPerspAlphaBlend1) {
    uint32_t a = dst >> 24;
    // The weighting subtracts instead of multiplying: dst loses a, the texel loses 255 - a. With a
    // = 100, dst 200 and texel 180 give 100 + 25 = 125. The parts are at most 255 - a and a, so
    // the plain addition cannot carry into the next channel.
    uint32_t rgb =
        SubSat8x4(dst & 0xFFFFFFu, a * 0x010101u) + SubSat8x4(t1 & 0xFFFFFFu, (255u - a) * 0x010101u);
    return rgb | (((a + (t1 >> 24)) & 0xFFu) << 24);
  } else if constexpr (F == kSpanAffCMultiAdd) {
    return (AddSat8x4(t1, t2) & 0xFFFFFFu) | (t1 & 0xFF000000u);
  } else if constexpr (F == kSpanAffCMultiSubb) {
    return SubSat8x4(t1, t2 & 0xFFFFFFu);
  } else {  // kSpanAffCMultiAlpha
    // Same blend as kSpanPerspAlphaBlend1, but the weight comes from the second texture's low
    // byte, so no earlier mask pass is needed.
    uint32_t a = t2 & 0xFFu;
    uint32_t rgb =
        SubSat8x4(dst & 0xFFFFFFu, a * 0x010101u) + SubSat8x4(t1 & 0xFFFFFFu, (255u - a) * 0x010101u);
    return rgb | ((((dst >> 24) + (t1 >> 24)) & 0xFFu) << 24);
  }
}

// Column range of a row, clamped to the writable columns; false when the row is empty.
struct RowStart {
  // First column to write, number of columns, and the distance from the exact left edge to the
  // point where the attributes are sampled.
  int32_t xl, n;
  float dx;
};
inline bool StartRow(const SpanSetup& s, const SpanRow& r, RowStart& out) {
  int32_t xl = FloorInt(r.left);
  int32_t xr = FloorInt(r.right);
  // INT32_MIN is treated as an edge without a usable column, and the row is dropped before any
  // arithmetic on it.
  if (xl == INT32_MIN || xr == INT32_MIN) return false;
  // Attributes are sampled at xl + 1, not at xl: a left edge of 10.25 gives xl = 10 and dx = 0.75.
  float dx = static_cast<float>(xl + 1) - r.left;
  // Float error at clipped edges may reach one column past the target; never write there.
  if (xl < s.colMin) {
    // The skipped columns are added to dx so the attributes stay aligned with the pixels. With
    // left = -2.5 and colMin = 0, dx goes from 0.5 to 3.5.
    dx += static_cast<float>(s.colMin - xl);
    xl = s.colMin;
  }
  if (xr > s.colMax) xr = s.colMax;
  if (xr < xl) return false;
  out.xl = xl;
  // Both end columns are included, so a row from 10.25 to 14.5 covers columns 10 to 14 and n is 5.
  out.n = xr - xl + 1;
  out.dx = dx;
  return true;
}

// Fast texel fetch with the polygon's shift counts prepared once: fixed at compile time for
// square textures of side 2^L, kept in variables otherwise (L = 0).
template <int L>
struct Fetch {
  const uint32_t* tex;
  uint32_t shRow, rowMask, shCol;
  Fetch(const SpanSetup& s, int k)
      : tex(s.tex[k]),
        shRow(32u - s.lh[k] - s.lw[k]),
        rowMask(((1u << s.lh[k]) - 1u) << s.lw[k]),
        shCol(32u - s.lw[k]) {}
  // The top bits of S pick the row and the top bits of T the column, so 32-bit overflow of either
  // coordinate repeats the texture without extra masking. For a 256 x 256 texture the index is ((S
  // >> 16) & 0xFF00) | (T >> 24).
  uint32_t operator()(uint32_t S, uint32_t T) const {
    if constexpr (L > 0) {
      return tex[((S >> (32 - 2 * L)) & (((1u << L) - 1u) << L)) | (T >> (32 - L))];
    } else {
      return tex[((S >> shRow) & rowMask) | (T >> shCol)];
    }
  }
};

template <int F, int L>
inline void Pixel(uint32_t* dst, uint16_t* zb, uint32_t Z, const Fetch<L>& f1, uint32_t S, uint32_t T) {
  uint32_t z16 = Z >> 16;
  // Larger depths win and equal ones pass, so a further pass over the same polygon, computing the
  // same Z, still reaches its pixels.
  if (*zb <= z16) {
    uint32_t t = f1(S, T);
    *dst = Blend<F>(*dst, t, t);
    if constexpr (WritesDepth(F)) *zb = static_cast<uint16_t>(z16);
  }
}

// Fills one perspective-correct row. The exact a/q and b/q are computed at 16-pixel intervals and
// the texture coordinates run linearly in between, which costs one pair of divisions per full
// block. RefPerspRow has to follow any change to the arithmetic here.
template <int F, int L>
void PerspRow(const SpanSetup& s, const SpanRow& r) {
  RowStart rs;
  if (!StartRow(s, r, rs)) return;
  constexpr int k = TextureOf(F);
  const int ia = k ? kAttrA2 : kAttrA1, ib = k ? kAttrB2 : kAttrB1;
  const float ga = s.grad[ia], gb = s.grad[ib], gq = s.grad[kAttrQ];
  float a = r.edge[ia] + ga * rs.dx;
  float b = r.edge[ib] + gb * rs.dx;
  float q = r.edge[kAttrQ] + gq * rs.dx;
  uint32_t Z = FloorWrap(kTwo34 * q);
  const uint32_t dZ = static_cast<uint32_t>(s.depthStep);
  // The quotients count 65536 units per texel. With lh = 8 the shift is 8, so texel row 3
  // (0x30000) becomes 0x3000000, whose top 8 bits are 3.
  const int shS = 16 - s.lh[k], shT = 16 - s.lw[k];
  const Fetch<L> fetch(s, k);
  const int32_t start = s.centre + r.row * s.width + rs.xl;
  uint32_t* dst = s.screen + start;
  uint16_t* zb = s.zBuffer + start;
  int blocks = rs.n >> 4;
  const float ga16 = 16.0f * ga, gb16 = 16.0f * gb, gq16 = 16.0f * gq;
  float u0 = a / q, v0 = b / q;
  while (blocks-- > 0) {
    // S and T restart from the exact quotient at every block, so the rounding of the steps cannot
    // build up over more than 16 pixels.
    uint32_t S = FloorWrap(u0) << shS;
    uint32_t T = FloorWrap(v0) << shT;
    a += ga16;
    b += gb16;
    q += gq16;
    float u1 = a / q, v1 = b / q;
    // The step is rounded down and converted to unsigned; a negative step works through wraparound
    // when it is added to S.
    const uint32_t dS = FloorShr4(u1 - u0) << shS;
    const uint32_t dT = FloorShr4(v1 - v0) << shT;
    for (int i = 0; i < 16; ++i) {
      Pixel<F, L>(dst, zb, Z, fetch, S, T);
      S += dS;
      T += dT;
      Z += dZ;
      ++dst;
      ++zb;
    }
    // The end of this block is the start of the next, so its quotients are reused.
    u0 = u1;
    v0 = v1;
  }
  int rem = rs.n & 15;
  // Returning here also skips the setup for a tail that does not exist.
  if (rem == 0) return;
  uint32_t S = FloorWrap(u0) << shS;
  uint32_t T = FloorWrap(v0) << shT;
  uint32_t dS = 0, dT = 0;
  // The tail is interpolated to its own last pixel, not 16 pixels ahead. For n = 37 there are two
  // blocks and rem = 5, so m = 4 steps lie between the first and last tail pixels. A single pixel
  // needs no step, and m would be 0 as a divisor.
  if (rem > 1) {
    float m = static_cast<float>(rem - 1);
    float ae = a + m * ga, be = b + m * gb, qe = q + m * gq;
    dS = FloorWrap((ae / qe - u0) / m) << shS;
    dT = FloorWrap((be / qe - v0) / m) << shT;
  }
  for (int i = 0; i < rem; ++i) {
    Pixel<F, L>(dst, zb, Z, fetch, S, T);
    S += dS;
    T += dT;
    Z += dZ;
    ++dst;
    ++zb;
  }
}

// Fills one row with texture coordinates that are linear across the screen, so there is no
// division. The two-texture fillers walk a second pair of coordinates beside the first.
template <int F, int L>
void AffRow(const SpanSetup& s, const SpanRow& r) {
  RowStart rs;
  if (!StartRow(s, r, rs)) return;
  constexpr bool two = F == kSpanAffCMultiAdd || F == kSpanAffCMultiSubb || F == kSpanAffCMultiAlpha;
  uint32_t S1 = FloorWrap(r.edge[kAttrA1] + s.grad[kAttrA1] * rs.dx) << (16 - s.lh[0]);
  uint32_t T1 = FloorWrap(r.edge[kAttrB1] + s.grad[kAttrB1] * rs.dx) << (16 - s.lw[0]);
  uint32_t S2 = 0, T2 = 0;
  if constexpr (two) {
    S2 = FloorWrap(r.edge[kAttrA2] + s.grad[kAttrA2] * rs.dx) << (16 - s.lh[1]);
    T2 = FloorWrap(r.edge[kAttrB2] + s.grad[kAttrB2] * rs.dx) << (16 - s.lw[1]);
  }
  // In affine rows the Q slot already holds the depth on the accumulator's scale, so it is neither
  // multiplied by kTwo34 nor moved by dx. FogSpan reads it the same way and must keep doing so for
  // its depth test to match.
  uint32_t Z = FloorWrap(r.edge[kAttrQ]);
  const uint32_t dZ = static_cast<uint32_t>(s.depthStep);
  // These steps are added to the shifted coordinates as they are, so the setup must supply them
  // already shifted for the texture size.
  const uint32_t dS1 = s.stepS[0], dT1 = s.stepT[0], dS2 = s.stepS[1], dT2 = s.stepT[1];
  const Fetch<L> f1(s, 0);
  const Fetch<L> f2(s, two ? 1 : 0);
  const int32_t start = s.centre + r.row * s.width + rs.xl;
  uint32_t* dst = s.screen + start;
  uint16_t* zb = s.zBuffer + start;
  for (int i = rs.n; i > 0; --i) {
    uint32_t z16 = Z >> 16;
    if (*zb <= z16) {
      uint32_t t1 = f1(S1, T1);
      uint32_t t2 = two ? f2(S2, T2) : t1;
      *dst = Blend<F>(*dst, t1, t2);
      if constexpr (WritesDepth(F)) *zb = static_cast<uint16_t>(z16);
    }
    // The coordinates and Z advance for hidden pixels too; otherwise the texture would slip after
    // each one that fails the depth test.
    S1 += dS1;
    T1 += dT1;
    if constexpr (two) {
      S2 += dS2;
      T2 += dT2;
    }
    Z += dZ;
    ++dst;
    ++zb;
  }
}

// ---- The plain reference: the same rules written out one step at a time ----

uint32_t RefFetch(const SpanSetup& s, int k, uint32_t S, uint32_t T) {
  uint32_t row = S >> (32 - s.lh[k]);
  uint32_t col = T >> (32 - s.lw[k]);
  return s.tex[k][(row << s.lw[k]) | col];
}

// floor(x) / 16 rounding down, wrapped to 32 bits (0x80000000 where x does not fit).
uint32_t RefFloorDiv16(double x) {
  if (!(std::fabs(x) < 4.6e18)) return 0x80000000u;
  // Flooring x / 16 directly equals flooring first and shifting by 4, which is what FloorShr4
  // does: 33.9 gives 2 either way.
  double f = std::floor(x / 16.0);
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f)));
}

int Chan(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }
int Sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Works channel by channel with plain integers and has to give the same 32 bits as Blend, top byte
// included, for the filler in question.
uint32_t RefBlend(int f, uint32_t dst, uint32_t t1, uint32_t t2) {
  uint32_t out = 0;
  switch (f) {
    case kSpanPerspCopy1:
    case kSpanAffCopy: return t1;
    case kSpanPerspAverage1:
    case kSpanAffAverage:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Chan(dst, c) / 2 + Chan(t1, c) / 2) << (8 * c);
      return out;
    case kSpanPerspAdditive1:
    case kSpanAffAdditive:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Sat(Chan(dst, c) + Chan(t1, c))) << (8 * c);
      return out | (t1 & 0xFF000000u);
    case kSpanPerspAdd2:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Sat(Chan(dst, c) + Chan(t2, c))) << (8 * c);
      return out | (t2 & 0xFF000000u);
    case kSpanPerspSubb2:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Sat(Chan(dst, c) - Chan(t2, c))) << (8 * c);
      return out | (dst & 0xFF000000u);
    case kSpanPerspAlphaMask2: return (dst & 0xFFFFFFu) | (static_cast<uint32_t>(Chan(t2, 0)) << 24);
    case kSpanPerspAlphaBlend1: {
      int a = Chan(dst, 3);
      for (int c = 0; c < 3; ++c)
        out |= static_cast<uint32_t>(Sat(Chan(dst, c) - a) + Sat(Chan(t1, c) - (255 - a))) << (8 * c);
      return out | (static_cast<uint32_t>((a + Chan(t1, 3)) & 255) << 24);
    }
    case kSpanAffCMultiAdd:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Sat(Chan(t1, c) + Chan(t2, c))) << (8 * c);
      return out | (t1 & 0xFF000000u);
    case kSpanAffCMultiSubb:
      for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(Sat(Chan(t1, c) - Chan(t2, c))) << (8 * c);
      return out | (t1 & 0xFF000000u);
    default: {  // kSpanAffCMultiAlpha
      int a = Chan(t2, 0);
      for (int c = 0; c < 3; ++c)
        out |= static_cast<uint32_t>(Sat(Chan(dst, c) - a) + Sat(Chan(t1, c) - (255 - a))) << (8 * c);
      return out | (static_cast<uint32_t>((Chan(dst, 3) + Chan(t1, 3)) & 255) << 24);
    }
  }
}

void RefPixel(int f, const SpanSetup& s, int32_t index, uint32_t Z, uint32_t t1, uint32_t t2) {
  uint32_t d = s.zBuffer[index];
  if (d > (Z >> 16)) return;
  s.screen[index] = RefBlend(f, s.screen[index], t1, t2);
  if (WritesDepth(f)) s.zBuffer[index] = static_cast<uint16_t>(Z >> 16);
}

// Recomputes a / q and b / q where PerspRow carries them over. The advances and the tail formula
// use the same float expressions, because a different order of operations could round differently
// and change texels.
void RefPerspRow(int f, const SpanSetup& s, const SpanRow& r) {
  RowStart rs;
  if (!StartRow(s, r, rs)) return;
  int k = TextureOf(f);
  int ia = k ? kAttrA2 : kAttrA1, ib = k ? kAttrB2 : kAttrB1;
  float a = r.edge[ia] + s.grad[ia] * rs.dx;
  float b = r.edge[ib] + s.grad[ib] * rs.dx;
  float q = r.edge[kAttrQ] + s.grad[kAttrQ] * rs.dx;
  uint32_t Z = FloorWrap(kTwo34 * q);
  int32_t index = s.centre + r.row * s.width + rs.xl;
  int done = 0;
  while (done < rs.n) {
    int count = rs.n - done >= 16 ? 16 : rs.n - done;
    uint32_t S = FloorWrap(a / q) << (16 - s.lh[k]);
    uint32_t T = FloorWrap(b / q) << (16 - s.lw[k]);
    uint32_t dS = 0, dT = 0;
    if (count == 16) {
      float a1 = a + 16.0f * s.grad[ia], b1 = b + 16.0f * s.grad[ib], q1 = q + 16.0f * s.grad[kAttrQ];
      dS = RefFloorDiv16(a1 / q1 - a / q) << (16 - s.lh[k]);
      dT = RefFloorDiv16(b1 / q1 - b / q) << (16 - s.lw[k]);
      a = a1;
      b = b1;
      q = q1;
    } else if (count > 1) {
      float m = static_cast<float>(count - 1);
      float ae = a + m * s.grad[ia], be = b + m * s.grad[ib], qe = q + m * s.grad[kAttrQ];
      dS = FloorWrap((ae / qe - a / q) / m) << (16 - s.lh[k]);
      dT = FloorWrap((be / qe - b / q) / m) << (16 - s.lw[k]);
    }
    for (int i = 0; i < count; ++i) {
      uint32_t t = RefFetch(s, k, S, T);
      RefPixel(f, s, index, Z, t, t);
      S += dS;
      T += dT;
      Z += static_cast<uint32_t>(s.depthStep);
      ++index;
    }
    done += count;
  }
}

void RefAffRow(int f, const SpanSetup& s, const SpanRow& r) {
  RowStart rs;
  if (!StartRow(s, r, rs)) return;
  bool two = f == kSpanAffCMultiAdd || f == kSpanAffCMultiSubb || f == kSpanAffCMultiAlpha;
  uint32_t S[2], T[2];
  for (int k = 0; k < (two ? 2 : 1); ++k) {
    S[k] = FloorWrap(r.edge[kAttrS[k]] + s.grad[kAttrS[k]] * rs.dx) << (16 - s.lh[k]);
    T[k] = FloorWrap(r.edge[kAttrT[k]] + s.grad[kAttrT[k]] * rs.dx) << (16 - s.lw[k]);
  }
  uint32_t Z = FloorWrap(r.edge[kAttrQ]);
  int32_t index = s.centre + r.row * s.width + rs.xl;
  for (int i = 0; i < rs.n; ++i) {
    uint32_t t1 = RefFetch(s, 0, S[0], T[0]);
    uint32_t t2 = two ? RefFetch(s, 1, S[1], T[1]) : t1;
    RefPixel(f, s, index, Z, t1, t2);
    for (int k = 0; k < 2; ++k) {
      S[k] += s.stepS[k];
      T[k] += s.stepT[k];
    }
    Z += static_cast<uint32_t>(s.depthStep);
    ++index;
  }
}

using RowFn = void (*)(const SpanSetup&, const SpanRow&);

// Relies on the enum order: fillers numbered below kSpanAffCopy are perspective and the rest
// affine. SquareSide and FillSpanReference make the same split.
template <int F, int L>
constexpr RowFn RowOf() {
  if constexpr (F < kSpanAffCopy) {
    return PerspRow<F, L>;
  } else {
    return AffRow<F, L>;
  }
}

template <int F, int... Ls>
constexpr std::array<RowFn, sizeof...(Ls)> RowsOf(std::integer_sequence<int, Ls...>) {
  return {RowOf<F, Ls>()...};
}

// [filler][L]: L = 0 is the general loop, 1..10 the square textures of side 2^L.
template <int... Fs>
constexpr std::array<std::array<RowFn, 11>, sizeof...(Fs)> Table(std::integer_sequence<int, Fs...>) {
  return {RowsOf<Fs>(std::make_integer_sequence<int, 11>())...};
}
constexpr auto kRowFns = Table(std::make_integer_sequence<int, kSpanFillerCount>());

// The square side of the textures a filler reads (all of the same size), else 0.
int SquareSide(SpanFiller f, const SpanSetup& s) {
  int k = f < kSpanAffCopy ? TextureOf(f) : 0;
  if (s.lw[k] != s.lh[k] || s.lw[k] < 1 || s.lw[k] > 10) return 0;
  bool two = f == kSpanAffCMultiAdd || f == kSpanAffCMultiSubb || f == kSpanAffCMultiAlpha;
  // One L drives both fetches in AffRow, so two textures of different sizes must use the general
  // loop.
  if (two && (s.lw[1] != s.lw[0] || s.lh[1] != s.lh[0])) return 0;
  return s.lw[k];
}

}  // namespace

// Picks the row function by filler and texture size, and returns null for a filler out of range.
// The result depends on the sizes in the setup, so it may be reused for further rows only while lw
// and lh stay the same.
SpanFn PrepareSpanFiller(SpanFiller f, const SpanSetup& s) {
  return f >= 0 && f < kSpanFillerCount ? kRowFns[f][SquareSide(f, s)] : nullptr;
}

void FillSpan(SpanFiller f, const SpanSetup& s, const SpanRow& r) {
  if (SpanFn fn = PrepareSpanFiller(f, s)) fn(s, r);
}

void FillSpanReference(SpanFiller f, const SpanSetup& s, const SpanRow& r) {
  if (f < kSpanAffCopy) {
    RefPerspRow(f, s, r);
  } else if (f < kSpanFillerCount) {
    RefAffRow(f, s, r);
  }
}

// The low byte of the table entry weights the pixel and the high byte the fog colour, both in
// 256ths. With weights 192 and 64, channels 200 and 100 give 150 + 25 = 175. The two weights must
// not add up to more than 256, or a bright channel can spill into the next. The pixel's top byte
// is kept.
uint32_t FogColour(uint32_t colour, const uint16_t* table, uint32_t depth16, uint32_t fogColour) {
  uint32_t e = table[depth16 & 0xFFFF];
  uint32_t lo = e & 255, hi = e >> 8;
  uint32_t out = colour & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    uint32_t d = (colour >> (8 * c)) & 255, f = (fogColour >> (8 * c)) & 255;
    out |= (((d * lo) >> 8) + ((f * hi) >> 8)) << (8 * c);
  }
  return out;
}

// Fogs what is already on the screen, so it must run after the polygon's colour is drawn. It
// leaves the depth buffer alone, so a second call on the same row fogs the pixels again.
void FogSpan(bool perspective, const SpanSetup& s, const SpanRow& r, const uint16_t* table,
             uint32_t fogColour) {
  RowStart rs;
  if (!StartRow(s, r, rs)) return;
  // Z is derived exactly as the fillers derive it, so pixels that hold this polygon's own depth
  // pass the test on equality.
  uint32_t Z =
      perspective ? FloorWrap(kTwo34 * (r.edge[kAttrQ] + s.grad[kAttrQ] * rs.dx)) : FloorWrap(r.edge[kAttrQ]);
  const uint32_t dZ = static_cast<uint32_t>(s.depthStep);
  int32_t index = s.centre + r.row * s.width + rs.xl;
  for (int i = 0; i < rs.n; ++i, ++index, Z += dZ) {
    uint32_t z16 = Z >> 16;
    if (s.zBuffer[index] <= z16) s.screen[index] = FogColour(s.screen[index], table, z16, fogColour);
  }
}

void SpriteBlit(uint32_t* screen, int width, int height, int x0, int y0, const uint32_t* texels, int tw,
                int th, float sx, float sy) {
  // Written as negated comparisons so that NaN scales are rejected too.
  if (!(sx > 0) || !(sy > 0) || tw <= 0 || th <= 0) return;
  // The drawn size is rounded down: 10 texels at a scale of 1.25 cover 12 pixels. A sprite that
  // shrinks below one pixel is not drawn.
  double pwf = std::trunc(static_cast<double>(tw) * sx);
  double phf = std::trunc(static_cast<double>(th) * sy);
  if (!(pwf >= 1) || !(phf >= 1)) return;
  // Sizes beyond the picture only matter up to its edge.
  int64_t pw = pwf > 1e9 ? 1000000000 : static_cast<int64_t>(pwf);
  int64_t ph = phf > 1e9 ? 1000000000 : static_cast<int64_t>(phf);
  if (x0 + pw <= 0 || y0 + ph <= 0 || x0 >= width || y0 >= height) return;
  int skipRows = 0, skipCols = 0;
  int64_t rows = ph, cols = pw;
  if (y0 < 0) {
    // Pixels cut off at the top are turned into source rows: y0 = -10 at a scale of 2 skips 5
    // rows. This has to happen before y0 is reset to 0.
    skipRows = static_cast<int>(std::trunc(-static_cast<double>(y0) / sy));
    rows += y0;
    y0 = 0;
  }
  if (y0 + rows > height) rows = height - y0;
  if (x0 < 0) {
    skipCols = static_cast<int>(std::trunc(-static_cast<double>(x0) / sx));
    cols += x0;
    x0 = 0;
  }
  if (x0 + cols > width) cols = width - x0;
  if (rows <= 0 || cols <= 0) return;
  // Source steps in 1/65536 texel per pixel; a scale of 2 gives 32768, so each texel is used for
  // two pixels. The cap keeps the conversion bounded for tiny scales.
  double duf = std::trunc(65536.0 / sx), dvf = std::trunc(65536.0 / sy);
  uint64_t du = duf > 4e9 ? 4000000000u : static_cast<uint64_t>(duf);
  uint64_t dv = dvf > 4e9 ? 4000000000u : static_cast<uint64_t>(dvf);
  uint64_t vAcc = 0;
  for (int64_t y = 0; y < rows; ++y, vAcc += dv) {
    uint64_t tr = static_cast<uint64_t>(skipRows) + (vAcc >> 16);
    // Keeps the read inside the texture whatever the skip and the accumulator add up to.
    if (tr >= static_cast<uint64_t>(th)) tr = th - 1;
    const uint32_t* src = texels + tr * tw;
    uint32_t* dst = screen + (y0 + y) * static_cast<int64_t>(width) + x0;
    uint64_t uAcc = 0;
    for (int64_t x = 0; x < cols; ++x, uAcc += du) {
      uint64_t tc = static_cast<uint64_t>(skipCols) + (uAcc >> 16);
      if (tc >= static_cast<uint64_t>(tw)) tc = tw - 1;
      dst[x] = AddSat8x4(dst[x], src[tc]);
    }
  }
}

namespace {

// Weights all four bytes, the top one included. The callers pass weights that sum to 255 while the
// shift divides by 256, so results come out slightly low: 255 mixed with 255 gives 254.
inline uint32_t MixBytes(uint32_t dst, uint32_t colour, uint32_t wd, uint32_t wc) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t d = (dst >> (8 * c)) & 255, k = (colour >> (8 * c)) & 255;
    out |= (((d * wd) + (k * wc)) >> 8) << (8 * c);
  }
  return out;
}

// Clips the segment to lo <= a <= hi on coordinate a (p[0] or p[1]), interpolating the
// others; false when it lies outside.
bool ClipAxis(float* p, float* q, int axis, float lo, float hi) {
  // Orders the ends along the axis so that p is the lower one. The swap is made in the caller's
  // arrays and takes the depth along, so the caller cannot rely on the original direction.
  if (p[axis] > q[axis]) {
    for (int i = 0; i < 3; ++i) std::swap(p[i], q[i]);
  }
  if (q[axis] < lo || p[axis] > hi) return false;
  float d = q[axis] - p[axis];
  if (p[axis] < lo && d > 0) {
    float t = (lo - p[axis]) / d;
    for (int i = 0; i < 3; ++i) p[i] += (q[i] - p[i]) * t;
    // Set outright, because the interpolation could land just beside the limit through rounding.
    p[axis] = lo;
  }
  if (q[axis] > hi && d > 0) {
    // p may have moved in the step above, so the length is taken afresh here.
    float t = (hi - p[axis]) / (q[axis] - p[axis]);
    for (int i = 0; i < 3; ++i) q[i] = p[i] + (q[i] - p[i]) * t;
    q[axis] = hi;
  }
  return true;
}

}  // namespace

void AALine(uint32_t* screen, uint16_t* zBuffer, int width, int height, float x0, float y0, float z0,
            float x1, float y1, float z1, uint32_t colour) {
  float p[3] = {x0 + 1.0f, y0 + 1.0f, z0}, q[3] = {x1 + 1.0f, y1 + 1.0f, z1};
  // NaN would slip through the comparisons in ClipAxis and make the integer conversions below
  // undefined.
  for (float v : {p[0], p[1], p[2], q[0], q[1], q[2]})
    if (!std::isfinite(v)) return;
  if (!ClipAxis(p, q, 0, 1.0f, static_cast<float>(width - 1))) return;
  if (!ClipAxis(p, q, 1, 1.0f, static_cast<float>(height - 1))) return;
  const int64_t total = static_cast<int64_t>(width) * height;
  int ix0 = static_cast<int>(p[0]), iy0 = static_cast<int>(p[1]);
  int ix1 = static_cast<int>(q[0]), iy1 = static_cast<int>(q[1]);
  auto plain = [&](int64_t i, uint32_t z) {
    if (zBuffer[i] <= z) {
      zBuffer[i] = static_cast<uint16_t>(z);
      screen[i] = colour;
    }
  };
  // Both ends fall in one pixel, which is drawn directly. Handling it here also guarantees that
  // dMajor is not 0 in the divisions further down.
  if (ix0 == ix1 && iy0 == iy1) {
    int64_t i = static_cast<int64_t>(iy0) * width + ix0;
    int64_t z = static_cast<int64_t>(p[2]);
    if (i >= 0 && i < total && z >= 0) plain(i, static_cast<uint32_t>(z > 65535 ? 65535 : z));
    return;
  }
  int dx = ix1 - ix0, dy = iy1 - iy0;
  bool xMajor = std::abs(dx) > std::abs(dy);
  // Start at the end with the smaller major coordinate.
  if ((xMajor && dx < 0) || (!xMajor && dy < 0)) {
    std::swap(ix0, ix1);
    std::swap(iy0, iy1);
    // The depths are read from p and q later, so they must be swapped along with the integer ends.
    std::swap(p, q);
    dx = -dx;
    dy = -dy;
  }
  int dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
  int major = xMajor ? ix0 : iy0;
  int32_t minor = (xMajor ? iy0 : ix0) * 65536;
  // The minor coordinate is 16.16 fixed point: 3 rows over 4 columns give a step of 49152. The
  // product is formed in 64 bits because it could overflow 32.
  int32_t minorStep = static_cast<int32_t>((static_cast<int64_t>(dMinor) * 65536) / dMajor);
  int64_t depth = static_cast<int64_t>(std::trunc(p[2])) * 65536;
  int64_t depthStep = static_cast<int64_t>(std::trunc(static_cast<double>(q[2] - p[2]) / dMajor * 65536.0));
  // Index distance to the neighbour across the line: one row for a mostly horizontal line, one
  // column otherwise.
  const int64_t m = xMajor ? width : 1;
  // The loop stops before the end pixel, so the far end of the line is not plotted as a centre.
  for (int step = 0; step < dMajor; ++step, ++major, minor += minorStep, depth += depthStep) {
    int row = xMajor ? (minor >> 16) : major;
    int col = xMajor ? major : (minor >> 16);
    int64_t i = static_cast<int64_t>(row) * width + col;
    // Keeps i - m and i + m inside the buffers, since both neighbours may be written below.
    if (i < m || i >= total - m) break;
    int64_t zz = depth >> 16;
    uint32_t Z = static_cast<uint32_t>(zz < 0 ? 0 : (zz > 65535 ? 65535 : zz));
    uint32_t f = (static_cast<uint32_t>(minor) >> 8) & 255;
    plain(i, Z);
    // f is how far the line lies past the centre pixel, in 256ths. Close to 0 the neighbour before
    // it is drawn solid, close to 256 the one after it. In between both are mixed: at f = 64 the
    // pixel at i - m takes 191 parts of the line colour and the one at i + m takes 64.
    if (f < 17) {
      plain(i - m, Z);
    } else if (f >= 241) {
      plain(i + m, Z);
    } else {
      if (zBuffer[i - m] < Z) {
        screen[i - m] = MixBytes(screen[i - m], colour, f, 255 - f);
        // One neighbour of the pair takes the line's depth: i - m up to f = 128, i + m above that.
        // The other keeps its old depth although its colour was mixed.
        if (f <= 128) zBuffer[i - m] = static_cast<uint16_t>(Z);
      }
      if (zBuffer[i + m] < Z) {
        screen[i + m] = MixBytes(screen[i + m], colour, 255 - f, f);
        if (f > 128) zBuffer[i + m] = static_cast<uint16_t>(Z);
      }
    }
  }
}

}  // namespace kova
