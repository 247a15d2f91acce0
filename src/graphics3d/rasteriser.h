// The software rasteriser: render context and z-buffer, textured convex polygons (near and
// screen clipping, back-face test, perspective or affine filling), additive sprites,
// anti-aliased wire lines and fog.
//
// Contract:
// - Pixel coordinates are centred: pixel (X, Y) is index centre + Y * width + X of the target
//   and of the z-buffer; columns c with X_left < c <= X_right and rows ceil(top)..floor(bottom)
//   are filled, so side-by-side polygons never fill a pixel of a shared slanted edge twice.
// - Depth is 2^34 / z as an unsigned 32-bit value; the z-buffer keeps its upper 16 bits
//   (larger is nearer, 0 is infinitely far) and a pixel passes when stored <= new.
// - Every float-to-integer conversion rounds down (explicit floor) unless a step truncates.
// - Failures are reported through tz3DError and draw nothing; degenerate input draws nothing
//   silently. Nothing ever writes outside the target's width x height pixels or the z-buffer.
// - One current context and one fog state per process: one render block at a time.
#pragma once

#include <cstdint>

namespace kova {

// One render context per tz3Dsoftware.
struct tzSoftContext {
  int32_t id = 0;                                  // unique: 3, 4, 5, ... in creation order
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // clip rectangle, centred
  int32_t width = 0, height = 0;
  int32_t centre = 0;           // index of the pixel at camera-space (0, 0)
  float focal = 0;              // width * zoom * 0.5
  uint32_t* screen = nullptr;   // target picture
  uint16_t* zBuffer = nullptr;  // owned, zBufferSize entries
  int32_t zBufferSize = 0;
};

// The twelve polygon types of UV_Tex_Poly.
enum : int {
  kPolyCopy = 0,
  kPolyCopyAff = 1,
  kPolyAverage = 2,
  kPolyAverageAff = 3,
  kPolyCMultiAddAff = 4,
  kPolyCMultiSubbAff = 5,
  kPolyCMultiAdd = 6,
  kPolyCMultiSubb = 7,
  kPolyAdditive = 8,
  kPolyAdditiveAff = 9,
  kPolyCMultiAlphaAff = 10,
  kPolyCMultiAlpha = 11,
  kPolyTypeCount = 12,
};
// The type that draws a triangle with the TRI_* flags `triFlags`: the first of TRI_AVERAGE,
// TRI_ADDITIVE, TRI_CMULTIADD, TRI_CMULTISUBB, TRI_CMULTIALPHA that is set (none: the copy), in
// its affine or its perspective-correct form.
int PolyTypeFor(int triFlags, bool affine);

// A camera-space vertex and its texel pairs (s along the texture height, t along its width).
struct tzPolyVertex {
  float x, y, z;
  float s1, t1, s2, t2;
};

// Gives the context the next id, allocates its z-buffer for width x height and sizes it.
// 1, or 0 after reporting (unaligned screen, no memory, no packed-integer arithmetic).
int Init_tz3DsoftRender(tzSoftContext* c, uint32_t* screen, int width, int height, float zoom);
// Selects c and sets its target; reports null and unaligned screens (then returns 0).
int tz3DsoftSetScreen(tzSoftContext* c, uint32_t* screen);
// Resizes the clip rectangle, centre and focal length (the z-buffer keeps its size; a size
// beyond it is refused with 0).
int tz3DsoftSetSize(tzSoftContext* c, int width, int height, float zoom);
void tz3DsoftSetZoom(tzSoftContext* c, float zoom);
void tz3DsoftStart(tzSoftContext* c);     // selects and clears the z-buffer
void tz3DsoftContinue(tzSoftContext* c);  // selects, keeps the z-buffer
void tz3DsoftEnd(tzSoftContext* c);
void tz3DsoftDone(tzSoftContext* c);  // frees the z-buffer
// The current context (null when none), and a test reset of the id counter and selection.
tzSoftContext* tz3DsoftCurrent();
void tz3DsoftResetContexts();

// Draws one convex polygon of n camera-space vertices. tex1/tex2 are texel arrays of the
// given power-of-two sizes; tex2 is only read by the two-texture types (4 to 7, 10, 11).
int UV_Tex_Poly(tzSoftContext* c, int n, const tzPolyVertex* v, const uint32_t* tex1, int width1, int height1,
                const uint32_t* tex2, int width2, int height2, int type);
// Additive sprite W x H (camera units) centred on camera-space position p.
void Additive3DSprite(tzSoftContext* c, const float* p, float w, float h, const uint32_t* texels,
                      int texWidth, int texHeight);
// The wire path: edges of n camera-space vertices (xyz triples) as anti-aliased lines;
// sides bit 0 = front, bit 1 = back.
void tz3DsoftWire(tzSoftContext* c, int n, const float* xyz, uint32_t colour, int sides);

// Fog (process-wide): builds the table for start..end unless the arguments equal the cached
// ones, then switches fog on. FogTableBuilds counts the builds (for tests).
void tz3DsoftEnableFog(float start, float end, uint32_t colour);
void tz3DsoftDisableFog();
bool tz3DsoftFogEnabled();
const uint16_t* tz3DsoftFogTable();
int tz3DsoftFogTableBuilds();
void tz3DsoftResetFog();

// Whether the processor has packed 8-bit saturating arithmetic. Tests may pretend it lacks
// it by setting tz3DsoftCpuOverride to 0 (-1 = ask the processor).
bool tz3DsoftHasPackedArithmetic();
extern int tz3DsoftCpuOverride;  // -1 (default) or 0/1 for tests

}  // namespace kova
