// The span fillers: per-row texel fetch, depth test and blend for every polygon type, the fog
// pass, the additive sprite blit and the anti-aliased line. Internal to the rasteriser; tests
// compare the fillers with their plain reference versions.
#pragma once

#include <cstdint>

namespace kova {

// Attribute slots of a polygon vertex and of a section's left edge: perspective fills keep
// s/z * 65536, t/z * 65536 per texture and 1/z; affine fills s * 65536, t * 65536 and 2^34 / z.
// One-texture polygons carry only the first three.
enum : int { kAttrA1 = 0, kAttrB1 = 1, kAttrQ = 2, kAttrA2 = 3, kAttrB2 = 4, kAttrCount = 5 };
constexpr int kAttrS[2] = {kAttrA1, kAttrA2};  // per texture: the s (row) attribute
constexpr int kAttrT[2] = {kAttrB1, kAttrB2};  // and the t (column) attribute

// The fillers that fetch texels (thirteen), named by fill kind and blend.
enum SpanFiller : int {
  kSpanPerspCopy1,        // dst = t1, depth written
  kSpanPerspAverage1,     // half target + half t1, depth written
  kSpanPerspAdditive1,    // saturating add of t1, no depth write
  kSpanPerspAdd2,         // second pass of cmultiadd: add t2
  kSpanPerspSubb2,        // second pass of cmultisubb: subtract t2
  kSpanPerspAlphaMask2,   // first pass of cmultialpha: top byte = t2's blue
  kSpanPerspAlphaBlend1,  // second pass of cmultialpha: t1 over the target by the top byte
  kSpanAffCopy,
  kSpanAffAverage,
  kSpanAffAdditive,
  kSpanAffCMultiAdd,
  kSpanAffCMultiSubb,
  kSpanAffCMultiAlpha,
  kSpanFillerCount
};

// Constant for one polygon.
struct SpanSetup {
  uint32_t* screen = nullptr;
  uint16_t* zBuffer = nullptr;
  int32_t width = 0;
  int32_t centre = 0;
  int32_t colMin = 0, colMax = 0;  // centred column range that may be written
  const uint32_t* tex[2] = {};
  int32_t lw[2] = {}, lh[2] = {};         // log2 of width and height
  float grad[kAttrCount] = {};            // horizontal gradients of the attributes
  int32_t depthStep = 0;                  // integer depth step per pixel
  uint32_t stepS[2] = {}, stepT[2] = {};  // affine fixed-point texel steps (shifted)
};

// One row of a section: the stored left value (left X + 1), the right X, the centred row and
// the left edge's attributes at this row.
struct SpanRow {
  float left = 0, right = 0;
  int32_t row = 0;
  float edge[kAttrCount] = {};
};

// Fills one row with a filler; the plain reference does the same arithmetic without the fast
// paths (scalar channels, no specialised fetch).
void FillSpan(SpanFiller f, const SpanSetup& s, const SpanRow& r);
// The row loop of a filler prepared for the polygon's texture sizes (done once per polygon).
using SpanFn = void (*)(const SpanSetup&, const SpanRow&);
SpanFn PrepareSpanFiller(SpanFiller f, const SpanSetup& s);
void FillSpanReference(SpanFiller f, const SpanSetup& s, const SpanRow& r);
// The fog pass over one row (perspective uses 1/z, affine the depth value).
void FogSpan(bool perspective, const SpanSetup& s, const SpanRow& r, const uint16_t* table,
             uint32_t fogColour);
// Fogs one colour with a 16-bit depth value (the fog-pass formula).
uint32_t FogColour(uint32_t colour, const uint16_t* table, uint32_t depth16, uint32_t fogColour);

// Additive sprite blit in absolute pixel coordinates on a width x height target.
void SpriteBlit(uint32_t* screen, int width, int height, int x0, int y0, const uint32_t* texels, int tw,
                int th, float sx, float sy);
// Anti-aliased line in absolute pixel coordinates (depths as 2^18 / z).
void AALine(uint32_t* screen, uint16_t* zBuffer, int width, int height, float x0, float y0, float z0,
            float x1, float y1, float z1, uint32_t colour);

// Per-byte saturating arithmetic on four packed bytes.
uint32_t AddSat8x4(uint32_t a, uint32_t b);
uint32_t SubSat8x4(uint32_t a, uint32_t b);

// floor(x) as a 64-bit integer wrapped to 32 bits; values that do not fit (and NaN) give
// 0x80000000, as the processor's own conversion does.
inline uint32_t FloorWrap(double x) {
  if (!(x > -4.6e18 && x < 4.6e18)) return 0x80000000u;
  int64_t i = static_cast<int64_t>(x);
  if (static_cast<double>(i) > x) --i;
  return static_cast<uint32_t>(static_cast<uint64_t>(i));
}
// The same for floats, without the round trip through double.
inline uint32_t FloorWrap(float x) {
  if (!(x > -4.6e18f && x < 4.6e18f)) return 0x80000000u;
  int64_t i = static_cast<int64_t>(x);
  if (static_cast<float>(i) > x) --i;
  return static_cast<uint32_t>(static_cast<uint64_t>(i));
}
// floor(x) as a 32-bit integer; INT32_MIN where it does not fit.
inline int32_t FloorInt(double x) {
  if (!(x > -2147483648.0 && x < 2147483647.0)) return INT32_MIN;
  int64_t i = static_cast<int64_t>(x);
  if (static_cast<double>(i) > x) --i;
  return static_cast<int32_t>(i);
}
inline int32_t FloorInt(float x) {
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  int64_t i = static_cast<int64_t>(x);
  if (static_cast<float>(i) > x) --i;
  return static_cast<int32_t>(i);
}

}  // namespace kova
