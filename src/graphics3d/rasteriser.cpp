// The rasteriser: render contexts, the polygon pipeline and drawers, sprites, wire lines, fog.
#include "graphics3d/rasteriser.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "graphics3d/engine.h"
#include "graphics3d/spans.h"

namespace kova {

// Draws textured polygons, additive sprites and wire outlines into a 32-bit screen supplied by the
// caller, with a 16-bit depth buffer that each context owns. A polygon passes through UV_Tex_Poly,
// which drops back faces, clips at the near plane, projects and clips at the screen edges;
// DrawPolygon then walks its left and right sides row by row and calls the span fillers.
// kPolyKinds ties blend flags to those fillers. Fog settings and the selected context are shared
// by the whole process. A context needs Init_tz3DsoftRender first, and tz3DsoftStart clears its
// depth before new drawing.
int tz3DsoftCpuOverride = -1;

namespace {

int32_t gNextContextId = 3;         // ids of new contexts
tzSoftContext* gCurrent = nullptr;  // the selected context
int32_t gCurrentId = 0;

struct FogState {
  bool enabled = false;
  uint32_t colour = 0x00FFFFFF;
  float start = -1.0f;
  float end = 0.0f;
  bool built = false;
  int builds = 0;
  // Indexed by 16-bit depth value. A built entry is (f + 1) * 255 for a fog amount f of 0 to 255,
  // so it lies between 255 and 65280 and fits 16 bits.
  uint16_t table[65536];
};
FogState gFog;  // process-wide fog state

constexpr float kNearZ = 5.0f;
constexpr double kTwo34 = 17179869184.0;
// A convex polygon gains at most one vertex per clipping plane, so 50 can become 55 after the near
// plane and four screen edges. The work buffers leave room for that, and DrawPolygon applies the
// limit of 50 again.
constexpr int kMaxPolyVertices = 50;
constexpr int kWorkVertices = 128;

void Select(tzSoftContext* c) {
  // The id is compared as well as the pointer, because a new context may lie at the address of an
  // earlier one.
  if (gCurrent == c && gCurrentId == c->id) return;
  gCurrent = c;
  gCurrentId = c->id;
}

bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3u) == 0; }

int Log2Size(int n) {
  // n & (n - 1) is zero only for a power of two: 256 gives 8, while 96 & 95 is 64 and gives -1.
  // The bound of 1024 keeps results at 10 or less, so shifts such as 16 - lh stay positive.
  if (n < 2 || n > 1024 || (n & (n - 1)) != 0) return -1;
  return __builtin_ctz(static_cast<unsigned>(n));
}

// A projected vertex: centred screen position and the fill's attributes.
struct ScreenVertex {
  float X, Y;
  float attr[kAttrCount];
};

// Clips camera-space vertices against z = 5 (inside: z >= 5). Returns the new count.
int ClipNear(const tzPolyVertex* in, int n, tzPolyVertex* out) {
  // Walks the edges a to b in order, with the last vertex joined to the first. An inside a is kept
  // and a crossing adds one point, so the order of the vertices survives, which the left and right
  // chains of DrawPolygon depend on.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const tzPolyVertex& a = in[i];
    const tzPolyVertex& b = in[(i + 1) % n];
    bool aIn = a.z >= kNearZ, bIn = b.z >= kNearZ;
    if (aIn) {
      if (m >= kWorkVertices) return 0;
      out[m++] = a;
    }
    if (aIn != bIn) {
      if (m >= kWorkVertices) return 0;
      // One end is inside and the other is not, so the divisor is never zero. From a.z = 1 to b.z
      // = 9, t is 4 / 8 = 0.5.
      float t = (kNearZ - a.z) / (b.z - a.z);
      tzPolyVertex& v = out[m++];
      v.x = a.x + (b.x - a.x) * t;
      v.y = a.y + (b.y - a.y) * t;
      // Set exactly rather than interpolated, so rounding cannot leave the point nearer than the
      // plane.
      v.z = kNearZ;
      v.s1 = a.s1 + (b.s1 - a.s1) * t;
      v.t1 = a.t1 + (b.t1 - a.t1) * t;
      v.s2 = a.s2 + (b.s2 - a.s2) * t;
      v.t2 = a.t2 + (b.t2 - a.t2) * t;
    }
  }
  return m;
}

// Clips against one screen edge: axis 0 = X, 1 = Y; keep >= limit when lower, else <= limit.
int ClipScreen(const ScreenVertex* in, int n, ScreenVertex* out, int axis, float limit, bool lower,
               int nAttr) {
  auto inside = [&](const ScreenVertex& v) {
    float c = axis == 0 ? v.X : v.Y;
    return lower ? c >= limit : c <= limit;
  };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ScreenVertex& a = in[i];
    const ScreenVertex& b = in[(i + 1) % n];
    bool aIn = inside(a), bIn = inside(b);
    if (aIn) {
      if (m >= kWorkVertices) return 0;
      out[m++] = a;
    }
    if (aIn != bIn) {
      if (m >= kWorkVertices) return 0;
      float ca = axis == 0 ? a.X : a.Y, cb = axis == 0 ? b.X : b.Y;
      float t = (limit - ca) / (cb - ca);
      ScreenVertex& v = out[m++];
      v.X = a.X + (b.X - a.X) * t;
      v.Y = a.Y + (b.Y - a.Y) * t;
      if (axis == 0)
        v.X = limit;
      else
        v.Y = limit;
      // Straight interpolation holds for perspective types because their attributes were already
      // divided by z, which makes them linear on the screen.
      for (int k = 0; k < nAttr; ++k) v.attr[k] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
    }
  }
  return m;
}

// Everything a polygon type decides, indexed by type: the blend flag that selects it (0 for
// the plain copy), whether it is perspective-correct, whether it reads texture 2, and its
// filler passes (at most two).
struct PolyKind {
  int blend;
  bool perspective;
  bool usesTexture2;
  int passCount;
  SpanFiller passes[2];
};
// Rows must stand in the order of the type constants, since the type is the index. Each blend has
// one perspective and one affine row. Where passCount is 1, the second filler only repeats the
// first and is not used.
constexpr PolyKind kPolyKinds[kPolyTypeCount] = {
    /* kPolyCopy */ {0, true, false, 1, {kSpanPerspCopy1, kSpanPerspCopy1}},
    /* kPolyCopyAff */ {0, false, false, 1, {kSpanAffCopy, kSpanAffCopy}},
    /* kPolyAverage */ {TRI_AVERAGE, true, false, 1, {kSpanPerspAverage1, kSpanPerspAverage1}},
    /* kPolyAverageAff */ {TRI_AVERAGE, false, false, 1, {kSpanAffAverage, kSpanAffAverage}},
    /* kPolyCMultiAddAff */ {TRI_CMULTIADD, false, true, 1, {kSpanAffCMultiAdd, kSpanAffCMultiAdd}},
    /* kPolyCMultiSubbAff */ {TRI_CMULTISUBB, false, true, 1, {kSpanAffCMultiSubb, kSpanAffCMultiSubb}},
    /* kPolyCMultiAdd */ {TRI_CMULTIADD, true, true, 2, {kSpanPerspCopy1, kSpanPerspAdd2}},
    /* kPolyCMultiSubb */ {TRI_CMULTISUBB, true, true, 2, {kSpanPerspCopy1, kSpanPerspSubb2}},
    /* kPolyAdditive */ {TRI_ADDITIVE, true, false, 1, {kSpanPerspAdditive1, kSpanPerspAdditive1}},
    /* kPolyAdditiveAff */ {TRI_ADDITIVE, false, false, 1, {kSpanAffAdditive, kSpanAffAdditive}},
    /* kPolyCMultiAlphaAff */ {TRI_CMULTIALPHA, false, true, 1, {kSpanAffCMultiAlpha, kSpanAffCMultiAlpha}},
    /* kPolyCMultiAlpha */ {TRI_CMULTIALPHA, true, true, 2, {kSpanPerspAlphaMask2, kSpanPerspAlphaBlend1}},
};

// A type out of range reads no texture 2 and is refused before it is drawn.
bool IsPerspective(int type) { return type >= 0 && type < kPolyTypeCount && kPolyKinds[type].perspective; }
bool UsesTexture2(int type) { return type >= 0 && type < kPolyTypeCount && kPolyKinds[type].usesTexture2; }

// The filler passes of a type (at most two).
int PassesOf(int type, SpanFiller* p) {
  const PolyKind& k = kPolyKinds[type];
  for (int i = 0; i < k.passCount; ++i) p[i] = k.passes[i];
  return k.passCount;
}

struct Edge {
  float x, dxdy;
  float attr[kAttrCount], dattr[kAttrCount];
  float yEnd;
};

// Sets up the edge a -> b pre-stepped to row.
void MakeEdge(Edge& e, const ScreenVertex& a, const ScreenVertex& b, int32_t row, int nAttr) {
  float dy = b.Y - a.Y;
  // Moves the start from the vertex to the row's exact position. For a = (10, 2.5), b = (20, 7.5)
  // and row 3, dxdy is 2, pre is 0.5 and x becomes 11. DrawPolygon passes only edges that reach
  // row and skips those level with the top, so dy is above zero.
  float pre = static_cast<float>(row) - a.Y;
  e.dxdy = (b.X - a.X) / dy;
  e.x = a.X + e.dxdy * pre;
  for (int k = 0; k < nAttr; ++k) {
    e.dattr[k] = (b.attr[k] - a.attr[k]) / dy;
    e.attr[k] = a.attr[k] + e.dattr[k] * pre;
  }
  e.yEnd = b.Y;
}

// The drawers: walk the edges of a clipped polygon and fill its rows.
void DrawPolygon(tzSoftContext* c, int type, const ScreenVertex* in, int n, const uint32_t* tex1, int lw1,
                 int lh1, const uint32_t* tex2, int lw2, int lh2) {
  bool persp = IsPerspective(type);
  const int nAttr = UsesTexture2(type) ? kAttrCount : 3;
  if (n > kMaxPolyVertices) {
    tz3DError(3, persp ? "polygon too long in TzDrawPoly"
                       : (UsesTexture2(type) ? "polygon too long in TzDrawPolyUAffCMulti"
                                             : "polygon too long in TzDrawPolyUAff"));
    return;
  }
  // The top vertex: the first with the smallest Y; rotate it to the front.
  int top = -1;
  for (int i = 0; i < n; ++i)
    if (in[i].Y < 10000.0f && (top < 0 || in[i].Y < in[top].Y)) top = i;
  if (top < 0) return;
  ScreenVertex P[kMaxPolyVertices + 1];
  for (int i = 0; i < n; ++i) P[i] = in[(top + i) % n];
  // The top vertex stands at both ends, so the left chain can count up from 0 while the right one
  // counts down from n.
  P[n] = P[0];
  const float yTop = P[0].Y;
  // li and rj step over a flat top from both sides. Corners (1,-1), (-1,-1), (-1,1), (1,1) give li
  // = 1 and rj = 4, so the left chain starts at X = -1 and the right at X = 1. This relies on the
  // facing test in UV_Tex_Poly, by which going forward leads down the left side.
  int li = 0;
  while (li + 1 < n && P[li + 1].Y == yTop) ++li;
  if (li >= n - 1) return;  // all on one row
  int rj = n;
  while (rj - 1 > li && P[rj - 1].Y == yTop) --rj;

  SpanSetup s;
  s.screen = c->screen;
  s.zBuffer = c->zBuffer;
  s.width = c->width;
  s.centre = c->centre;
  s.colMin = c->xMin + 1;
  s.colMax = c->xMax;
  s.tex[0] = tex1;
  s.lw[0] = lw1;
  s.lh[0] = lh1;
  s.tex[1] = tex2 ? tex2 : tex1;
  s.lw[1] = tex2 ? lw2 : lw1;
  s.lh[1] = tex2 ? lh2 : lh1;

  // Horizontal gradients from the first left and right edges.
  const ScreenVertex& la = P[li];
  const ScreenVertex& lb = P[li + 1];
  const ScreenVertex& ra = P[rj];
  const ScreenVertex& rb = P[rj - 1];
  if (la.X != ra.X) {
    float w = ra.X - la.X;
    for (int k = 0; k < nAttr; ++k) s.grad[k] = (ra.attr[k] - la.attr[k]) / w;
  } else {
    // Both sides start at one point, so width and attribute difference are compared one row
    // further down. With attribute slopes 2 and 8 and X slopes -1 and 2, the gradient is 6 / 3 = 2
    // per column.
    float ldy = lb.Y - la.Y, rdy = rb.Y - ra.Y;
    float lslope = (lb.X - la.X) / ldy, rslope = (rb.X - ra.X) / rdy;
    float den = rslope - lslope;
    for (int k = 0; k < nAttr; ++k) {
      float l = (lb.attr[k] - la.attr[k]) / ldy, r = (rb.attr[k] - ra.attr[k]) / rdy;
      s.grad[k] = (r - l) / den;
    }
  }
  if (persp) {
    s.depthStep = FloorInt(kTwo34 * s.grad[kAttrQ]);
  } else {
    s.depthStep = FloorInt(s.grad[kAttrQ]);
    for (int k = 0; k < nAttr / 2; ++k) {
      s.stepS[k] = FloorWrap(s.grad[kAttrS[k]]) << (16 - s.lh[k]);
      s.stepT[k] = FloorWrap(s.grad[kAttrT[k]]) << (16 - s.lw[k]);
    }
  }

  SpanFiller passes[2] = {};  // PassesOf sets passCount of them
  const int passCount = PassesOf(type, passes);
  SpanFn fill[2] = {PrepareSpanFiller(passes[0], s),
                    passCount > 1 ? PrepareSpanFiller(passes[1], s) : nullptr};
  const bool fog = gFog.enabled;

  // Rows from ceil(top); each section to the lower of the two edge ends, inclusive.
  int32_t row = FloorInt(yTop);
  if (row == INT32_MIN) return;
  if (static_cast<float>(row) != yTop) ++row;
  Edge L = {}, R = {};
  bool haveL = false, haveR = false;
  int lNext = li, rNext = rj;  // the vertices the chains stand on
  SpanRow sr;
  for (;;) {
    // Each chain needs an edge that reaches the current row.
    while (!haveL || FloorInt(L.yEnd) < row) {
      if (lNext >= rNext) return;
      const ScreenVertex& a = P[lNext];
      const ScreenVertex& b = P[lNext + 1];
      ++lNext;
      if (FloorInt(b.Y) < row) {
        haveL = false;
        continue;
      }
      MakeEdge(L, a, b, row, nAttr);
      // The left edge's attributes live in the row record, stepped in place.
      for (int k = 0; k < nAttr; ++k) sr.edge[k] = L.attr[k];
      haveL = true;
    }
    while (!haveR || FloorInt(R.yEnd) < row) {
      if (rNext <= lNext) return;
      const ScreenVertex& a = P[rNext];
      const ScreenVertex& b = P[rNext - 1];
      --rNext;
      if (FloorInt(b.Y) < row) {
        haveR = false;
        continue;
      }
      MakeEdge(R, a, b, row, nAttr);
      haveR = true;
    }
    int32_t lEnd = FloorInt(L.yEnd), rEnd = FloorInt(R.yEnd);
    int32_t last = lEnd < rEnd ? lEnd : rEnd;
    if (last > c->yMax) last = c->yMax;
    for (; row <= last; ++row) {
      if (row >= c->yMin) {
        // The added 1 matches xMin, which lies one column left of the screen: an edge clipped to
        // xMin gives -(width / 2), which is colMin.
        sr.left = L.x + 1.0f;
        sr.right = R.x;
        sr.row = row;
        fill[0](s, sr);
        if (passCount > 1) fill[1](s, sr);
        // Fog goes over the row after all passes, so it tints the finished blend and not a
        // half-done one.
        if (fog) FogSpan(persp, s, sr, gFog.table, gFog.colour);
      }
      L.x += L.dxdy;
      R.x += R.dxdy;
      for (int k = 0; k < nAttr; ++k) sr.edge[k] += L.dattr[k];
    }
    if (row > c->yMax) return;
  }
}

}  // namespace

int PolyTypeFor(int triFlags, bool affine) {
  // The first blend flag set decides, in this order; none is the plain copy.
  int blend = 0;
  for (int flag : {TRI_AVERAGE, TRI_ADDITIVE, TRI_CMULTIADD, TRI_CMULTISUBB, TRI_CMULTIALPHA})
    if (triFlags & flag) {
      blend = flag;
      break;
    }
  // Each blend value occurs in the table in both forms, so the search finds a row. TRI_CMULTIADD
  // with affine set gives kPolyCMultiAddAff.
  for (int type = 0; type < kPolyTypeCount; ++type)
    if (kPolyKinds[type].blend == blend && kPolyKinds[type].perspective == !affine) return type;
  return kPolyCopy;
}

bool tz3DsoftHasPackedArithmetic() {
  // A negative override asks the processor, 0 forces a refusal and a positive value forces
  // acceptance.
  if (tz3DsoftCpuOverride >= 0) return tz3DsoftCpuOverride != 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx") || __builtin_cpu_supports("sse2");
#else
  // Other processors get the same per-byte saturation from the portable packed code.
  return true;
#endif
}

tzSoftContext* tz3DsoftCurrent() { return gCurrent; }

void tz3DsoftResetContexts() {
  gNextContextId = 3;
  gCurrent = nullptr;
  gCurrentId = 0;
}

int tz3DsoftSetSize(tzSoftContext* c, int width, int height, float zoom) {
  // The depth buffer is not reallocated, so a size that needs more entries than it has is refused
  // with the context unchanged. The product is taken in 64 bits so that it cannot overflow.
  // Without a buffer this test is passed over, which lets Init_tz3DsoftRender fill the fields even
  // after a failed allocation.
  if (c->zBuffer && static_cast<int64_t>(width) * height > c->zBufferSize) return 0;
  c->width = width;
  c->height = height;
  // Coordinates count from the screen centre. For 320 by 200, xMin is -161, xMax 159, yMin -100,
  // yMax 99 and centre 100 * 320 + 160 = 32160.
  c->xMin = -(width / 2) - 1;
  c->xMax = width / 2 - 1;
  c->yMin = -(height / 2);
  c->yMax = (height + 1) / 2 - 1;
  c->centre = (height / 2) * width + width / 2;
  // With a zoom of 1 and a width of 320 this is 160, so a point with x equal to z lands 160
  // columns from the centre.
  c->focal = static_cast<float>(width) * zoom * 0.5f;
  gCurrent = nullptr;  // size changes always re-select
  Select(c);
  return 1;
}

int Init_tz3DsoftRender(tzSoftContext* c, uint32_t* screen, int width, int height, float zoom) {
  c->id = gNextContextId;
  gNextContextId = gNextContextId == INT32_MAX ? 3 : gNextContextId + 1;
  c->screen = screen;
  c->zBuffer = nullptr;
  c->zBufferSize = 0;
  if (width > 0 && height > 0) {
    c->zBuffer = new (std::nothrow) uint16_t[static_cast<size_t>(width) * height];
    if (c->zBuffer) c->zBufferSize = width * height;
  }
  tz3DsoftSetSize(c, width, height, zoom);
  if (screen && !Aligned(screen)) {
    tz3DError(2, "screen not aligned in Init_tz3DsoftRender");
    return 0;
  }
  if (!c->zBuffer) {
    tz3DError(1, "no memory for zscreen in Init_tz3DsoftRender");
    return 0;
  }
  if (!Aligned(c->zBuffer)) {
    tz3DError(2, "zscreen not aligned in Init_tz3DsoftRender");
    return 0;
  }
  if (!tz3DsoftHasPackedArithmetic()) {
    tz3DError(8, "No MMX support found!");
    return 0;
  }
  // The fillers take their shift counts per polygon; there is no code to prepare.
  return 1;
}

int tz3DsoftSetScreen(tzSoftContext* c, uint32_t* screen) {
  Select(c);
  if (!screen) {
    tz3DError(12, "tz3dsoft_screen was null in tz3DsoftSetScreen");
    return 0;
  }
  if (!Aligned(screen)) {
    tz3DError(2, "screen not aligned in tz3DsoftSetScreen");
    return 0;
  }
  c->screen = screen;
  return 1;
}

void tz3DsoftSetZoom(tzSoftContext* c, float zoom) {
  Select(c);
  c->focal = static_cast<float>(c->width) * zoom * 0.5f;
}

void tz3DsoftStart(tzSoftContext* c) {
  Select(c);
  if (c->zBuffer) {
    int64_t n = static_cast<int64_t>(c->width) * c->height;
    if (n > c->zBufferSize) n = c->zBufferSize;
    // Depth values grow as z shrinks, so 0 means infinitely far.
    std::memset(c->zBuffer, 0, static_cast<size_t>(n) * sizeof(uint16_t));
  }
}

void tz3DsoftContinue(tzSoftContext* c) { Select(c); }

void tz3DsoftEnd(tzSoftContext* c) { Select(c); }

void tz3DsoftDone(tzSoftContext* c) {
  Select(c);
  delete[] c->zBuffer;
  c->zBuffer = nullptr;
  c->zBufferSize = 0;
  gCurrent = nullptr;
  gCurrentId = 0;
}

int UV_Tex_Poly(tzSoftContext* c, int n, const tzPolyVertex* v, const uint32_t* tex1, int width1, int height1,
                const uint32_t* tex2, int width2, int height2, int type) {
  Select(c);
  if (!tex1) {
    tz3DError(12, "tex1 was null in UV_Tex_Poly");
    return 0;
  }
  if (!c->screen) {
    tz3DError(12, "tz3dsoft_screen was null in UV_Tex_Poly");
    return 0;
  }
  const bool two = UsesTexture2(type);
  if (two && !tex2) {
    tz3DError(12, "tex2 was null in UV_Tex_Poly");
    return 0;
  }
  if (type < 0 || type >= kPolyTypeCount) {
    tz3DError(8, "wrong type in UV_Tex_Poly");
    return 0;
  }
  if (!c->zBuffer || static_cast<int64_t>(c->width) * c->height > c->zBufferSize) return 0;
  int lw1 = Log2Size(width1), lh1 = Log2Size(height1);
  int lw2 = two ? Log2Size(width2) : lw1, lh2 = two ? Log2Size(height2) : lh1;
  if (lw1 < 0 || lh1 < 0 || lw2 < 0 || lh2 < 0 || n < 3 || n > kMaxPolyVertices) {
    if (n > kMaxPolyVertices) {
      tz3DError(3, IsPerspective(type) ? "polygon too long in TzDrawPoly"
                                       : (two ? "polygon too long in TzDrawPolyUAffCMulti"
                                              : "polygon too long in TzDrawPolyUAff"));
    }
    return 0;
  }

  // Back-face test on the first three vertices as given.
  {
    // D is the triple product of the three points, whose sign tells on which side of their plane
    // the camera at the origin lies. A negative value is a back face, which counts as success with
    // nothing drawn. A value of 0 passes.
    const tzPolyVertex &p0 = v[0], &p1 = v[1], &p2 = v[2];
    float D = (p1.x * p0.y - p0.x * p1.y) * p2.z + (p0.z * p1.y - p0.y * p1.z) * p2.x +
              (p0.x * p1.z - p1.x * p0.z) * p2.y;
    if (D < 0) return 1;
  }

  // Near plane.
  tzPolyVertex nearOut[kWorkVertices];
  int nearCount = 0;
  for (int i = 0; i < n; ++i)
    if (v[i].z < kNearZ) ++nearCount;
  if (nearCount == n) return 1;
  const tzPolyVertex* cam = v;
  int m = n;
  if (nearCount > 0) {
    m = ClipNear(v, n, nearOut);
    cam = nearOut;
    if (m < 3) return 1;
  }

  // Projection.
  const bool persp = IsPerspective(type);
  const float focal = c->focal;
  ScreenVertex bufA[kWorkVertices], bufB[kWorkVertices];
  int inside = 0, left = 0, right = 0, above = 0, below = 0;
  for (int i = 0; i < m; ++i) {
    const tzPolyVertex& p = cam[i];
    ScreenVertex& o = bufA[i];
    float iz = 1.0f / p.z;
    o.X = focal * p.x / p.z;
    o.Y = focal * p.y / p.z;
    if (persp) {
      o.attr[kAttrA1] = p.s1 * iz * 65536.0f;
      o.attr[kAttrB1] = p.t1 * iz * 65536.0f;
      o.attr[kAttrA2] = p.s2 * iz * 65536.0f;
      o.attr[kAttrB2] = p.t2 * iz * 65536.0f;
      o.attr[kAttrQ] = iz;
    } else {
      o.attr[kAttrA1] = p.s1 * 65536.0f;
      o.attr[kAttrB1] = p.t1 * 65536.0f;
      o.attr[kAttrA2] = p.s2 * 65536.0f;
      o.attr[kAttrB2] = p.t2 * 65536.0f;
      o.attr[kAttrQ] = static_cast<float>(kTwo34 / p.z);
    }
    if (!std::isfinite(o.X) || !std::isfinite(o.Y)) return 1;
    bool l = o.X<c->xMin, r = o.X> c->xMax, a = o.Y<c->yMin, b = o.Y> c->yMax;
    left += l;
    right += r;
    above += a;
    below += b;
    inside += !(l || r || a || b);
  }
  if (left == m || right == m || above == m || below == m) return 1;
  ScreenVertex* poly = bufA;
  ScreenVertex* spare = bufB;
  if (inside != m) {
    const float limits[4] = {static_cast<float>(c->xMin), static_cast<float>(c->xMax),
                             static_cast<float>(c->yMin), static_cast<float>(c->yMax)};
    const int beyond[4] = {left, right, above, below};
    // e / 2 picks the axis and an even e the lower limit: 0 left, 1 right, 2 top, 3 bottom. Clip
    // points lie between existing vertices, so an edge that nothing lay beyond at the start needs
    // no clipping later. After the swap, poly is the newest result.
    for (int e = 0; e < 4; ++e) {
      if (!beyond[e]) continue;
      m = ClipScreen(poly, m, spare, e / 2, limits[e], (e & 1) == 0, two ? kAttrCount : 3);
      std::swap(poly, spare);
      if (m < 3) return 1;
    }
  }
  DrawPolygon(c, type, poly, m, tex1, lw1, lh1, two ? tex2 : nullptr, lw2, lh2);
  return 1;
}

void Additive3DSprite(tzSoftContext* c, const float* p, float w, float h, const uint32_t* texels,
                      int texWidth, int texHeight) {
  Select(c);
  if (!c->screen || !c->zBuffer || !texels || texWidth <= 0 || texHeight <= 0) return;
  float z = p[2];
  if (!(z >= kNearZ) || !std::isfinite(z)) return;
  float cx = c->focal * p[0] / z + static_cast<float>(c->width / 2);
  float cy = c->focal * p[1] / z + static_cast<float>(c->height / 2);
  if (!std::isfinite(cx) || !std::isfinite(cy)) return;
  double tx = std::trunc(cx), ty = std::trunc(cy);
  // A centre off the screen is clamped, so the depth test reads the nearest edge pixel instead of
  // memory outside the buffer.
  int px = tx < 0 ? 0 : (tx > c->width - 1 ? c->width - 1 : static_cast<int>(tx));
  int py = ty < 0 ? 0 : (ty > c->height - 1 ? c->height - 1 : static_cast<int>(ty));
  // For z = 100 this is 41943 >> 4 = 2621, the same scale as 262144 / z. Only the centre pixel is
  // tested here, so one comparison decides for the whole sprite.
  uint32_t spriteDepth = static_cast<uint32_t>(std::trunc(4194304.0 / z)) >> 4;
  if (!(c->zBuffer[py * c->width + px] < spriteDepth)) return;
  float pw = c->focal * w / z, ph = c->focal * h / z;
  float sx = pw / static_cast<float>(texWidth), sy = ph / static_cast<float>(texHeight);
  double x0 = std::trunc(cx - pw * 0.5f), y0 = std::trunc(cy - ph * 0.5f);
  if (!(x0 > -1e9 && x0 < 1e9 && y0 > -1e9 && y0 < 1e9)) return;
  SpriteBlit(c->screen, c->width, c->height, static_cast<int>(x0), static_cast<int>(y0), texels, texWidth,
             texHeight, sx, sy);
}

void tz3DsoftWire(tzSoftContext* c, int n, const float* xyz, uint32_t colour, int sides) {
  Select(c);
  if (!c->screen || !c->zBuffer || n < 2) return;
  // Both bits together draw either side and skip the test. Bit 1 alone keeps D <= 0, bit 2 alone D
  // >= 0, the side UV_Tex_Poly draws; with neither, nothing is drawn. Two points have no facing
  // and are not tested.
  if ((sides & 3) != 3 && n >= 3) {
    const float* p0 = xyz;
    const float* p1 = xyz + 3;
    const float* p2 = xyz + 6;
    float D = (p1[0] * p0[1] - p0[0] * p1[1]) * p2[2] + (p0[2] * p1[1] - p0[1] * p1[2]) * p2[0] +
              (p0[0] * p1[2] - p1[0] * p0[2]) * p2[1];
    if (sides & 1) {
      if (!(D <= 0)) return;
    } else if (sides & 2) {
      if (!(D >= 0)) return;
    } else {
      return;
    }
  }
  float X[kMaxPolyVertices], Y[kMaxPolyVertices], Zv[kMaxPolyVertices];
  if (n > kMaxPolyVertices) return;
  for (int i = 0; i < n; ++i) {
    float z = xyz[3 * i + 2];
    // Outlines are not clipped at the near plane: one vertex closer than 5 drops the whole
    // outline.
    if (!(z >= kNearZ)) return;
    X[i] = c->focal * xyz[3 * i] / z;
    Y[i] = c->focal * xyz[3 * i + 1] / z;
    Zv[i] = 262144.0f / z;
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return;
  }
  auto inside = [&](int i) {
    return X[i] >= c->xMin && X[i] <= c->xMax && Y[i] >= c->yMin && Y[i] <= c->yMax;
  };
  const float hw = static_cast<float>(c->width / 2), hh = static_cast<float>(c->height / 2);
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    // A line with both ends off the screen is skipped; one with a single end outside goes to
    // AALine whole.
    if (!inside(i) && !inside(j)) continue;
    uint32_t col = colour;
    if (gFog.enabled) {
      // The smaller depth value belongs to the farther end, so the one fog colour for the whole
      // line is taken there.
      float far = Zv[i] < Zv[j] ? Zv[i] : Zv[j];
      col = FogColour(colour, gFog.table, static_cast<uint32_t>(far), gFog.colour);
    }
    AALine(c->screen, c->zBuffer, c->width, c->height, X[i] + hw, Y[i] + hh, Zv[i], X[j] + hw, Y[j] + hh,
           Zv[j], col);
  }
}

void tz3DsoftEnableFog(float start, float end, uint32_t colour) {
  // Building the table takes 65536 steps, so repeating the same settings only switches fog back
  // on.
  if (!(gFog.built && colour == gFog.colour && start == gFog.start && end == gFog.end)) {
    gFog.start = start;
    gFog.end = end;
    gFog.colour = colour;
    for (int i = 0; i < 65536; ++i) {
      // Camera z of depth value i (depth 0 is infinitely far).
      float zc = i == 0 ? INFINITY : 4194304.0f / static_cast<float>(16 * i);
      int f;
      if (zc < start) {
        f = 0;
      } else if (zc > end) {
        f = 255;
      } else {
        float span = end - start;
        // With start 100, end 300 and zc 200, r is 127.5, f is 127 and the entry 128 * 255 =
        // 32640.
        float r = span > 0 ? 255.0f * (zc - start) / span : 0.0f;
        // Ranges that are not finite give no number here: treat them as no fog.
        f = !(r >= 0.0f) ? 0 : (r >= 255.0f ? 255 : static_cast<int>(r));
      }
      gFog.table[i] = static_cast<uint16_t>((f + 1) * 255);
    }
    gFog.built = true;
    ++gFog.builds;
  }
  gFog.enabled = true;
}

void tz3DsoftDisableFog() { gFog.enabled = false; }
bool tz3DsoftFogEnabled() { return gFog.enabled; }
const uint16_t* tz3DsoftFogTable() { return gFog.table; }
int tz3DsoftFogTableBuilds() { return gFog.builds; }

void tz3DsoftResetFog() {
  gFog.enabled = false;
  gFog.colour = 0x00FFFFFF;
  gFog.start = -1.0f;
  gFog.end = 0.0f;
  // Clearing this flag makes the next enable rebuild the table that is zeroed below, whatever
  // settings it is given.
  gFog.built = false;
  gFog.builds = 0;
  std::memset(gFog.table, 0, sizeof gFog.table);
}

}  // namespace kova
