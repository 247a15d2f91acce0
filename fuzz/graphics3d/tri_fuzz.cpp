// Fuzz target: random triangles, mode flags, textures, cameras, sprites and fog through the
// software engine. Nothing may crash, and nothing outside the block's pixels may change.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics3d/engine.h"

namespace {

// Drives one engine through a scene decoded byte by byte from the input: sizes, four textures,
// camera, zoom and fog first, then triangles, sprites and world matrices until eight or fewer
// bytes remain. Reader yields zeros once the bytes run out, so the setup completes on short inputs
// too. The target lies between canary words, which are compared after EndRender.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  // Mostly modest coordinates, sometimes extreme or not finite.
  float Coord(float scale) {
    uint8_t kind = Byte();
    // Below 200 the result is within 10 * scale of zero: a word of 15000 with scale 2 gives 10.
    // From 240 up the raw bits become the float, so NaN and infinity can occur.
    if (kind < 200) return (static_cast<int>(Word() % 20001) - 10000) * scale / 1000.0f;
    if (kind < 240) return static_cast<float>(static_cast<int32_t>(Word())) / 16.0f;
    float f;
    uint32_t w = Word();
    std::memcpy(&f, &w, 4);
    return f;
  }
};

constexpr uint32_t kCanary = 0xA5A55A5Au;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova;
  Reader in{data, size};
  const int maxW = 2 * (1 + in.Byte() % 48), maxH = 2 * (1 + in.Byte() % 32);
  tz3DResetErrors();
  tz3Dsoftware engine(maxW, maxH, in.Byte() & 1);
  if (!engine.IsInitialized()) return 0;

  // Up to four textures of random power-of-two sizes and random texels.
  std::vector<std::vector<uint32_t>> texels(4);
  for (int i = 0; i < 4; ++i) {
    int lw = 1 + in.Byte() % 10, lh = 1 + in.Byte() % 10;
    // Caps a texture at 2^14 texels: lw 10 with lh 9 becomes 10 and 4.
    if (lw + lh > 14) lh = 14 - lw;
    texels[i].resize(size_t(1) << (lw + lh));
    uint32_t seed = in.Word();
    for (auto& t : texels[i]) t = seed = seed * 1664525u + 1013904223u;
    engine.DirectNewTexture("t", texels[i].data(), 1 << lw, 1 << lh, in.Byte() & 2);
    if (in.Byte() & 1) {
      engine.DirectSetHotRegion(i + 1, in.Coord(1), in.Coord(1), in.Coord(1), in.Coord(1));
    }
  }
  tz3DResetErrors();

  // maxW is at least 2, so the divisor is never zero and w runs from 2 to maxW; h follows the same
  // rule.
  const int w = 2 + in.Byte() % (maxW - 1), h = 2 + in.Byte() % (maxH - 1);
  std::vector<uint32_t> screen(static_cast<size_t>(maxW) * maxH + 64, kCanary);
  uint32_t* target = screen.data() + 32;
  float cam[16];
  for (float& m : cam) m = in.Coord(2);
  if (in.Byte() & 1) engine.CreateIdentityMatrix(cam);
  engine.SetCamMatrix(cam);
  engine.SetZoom(in.Coord(2));
  if (in.Byte() & 1) engine.EnableFog(in.Coord(50), in.Coord(100), in.Word());
  engine.StartRenderColorBack(target, 0, w, h);

  while (in.n > 8) {
    uint8_t op = in.Byte();
    if (op < 200) {
      float poly[9], uv1[6], uv2[6], norm[9];
      for (float& v : poly) v = in.Coord(op & 1 ? 100 : 20);
      for (int k = 0; k < 3; ++k)
        if (op & 2) poly[3 * k + 2] = std::fabs(poly[3 * k + 2]) + 1;
      for (float& v : uv1) v = in.Coord(4);
      for (float& v : uv2) v = in.Coord(4);
      for (float& v : norm) v = in.Coord(1);
      int flags = static_cast<int>(in.Word() & 0x1B3F);
      // Gives -1 to 4, so values below the 1 to 4 used for the hot regions occur too.
      int tex1 = in.Byte() % 6 - 1, tex2 = in.Byte() % 6 - 1;
      engine.TexturedTri(poly, in.Byte() & 1 ? uv1 : nullptr, uv2, norm, tex1, tex2, flags);
    } else if (op < 230) {
      float p[3] = {in.Coord(20), in.Coord(20), in.Coord(100)};
      engine.Sprite3D(p, in.Coord(10), in.Coord(10), in.Byte() % 5, SPRITE_ADDITIVE);
    } else {
      float world[16];
      for (float& m : world) m = in.Coord(3);
      engine.SetWorldMatrix(world);
    }
  }
  engine.EndRender();

  // Nothing outside the block's w x h pixels may change.
  for (size_t i = 0; i < screen.size(); ++i) {
    // Rows are packed w wide from word 32 on, so with w 10 and h 4 only words 32 to 71 may differ.
    bool inBlock = i >= 32 && i < 32 + static_cast<size_t>(w) * h;
    if (!inBlock && screen[i] != kCanary) __builtin_trap();
  }
  tz3DsoftResetFog();
  tz3DResetErrors();
  return 0;
}
