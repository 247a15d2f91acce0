// Shared scene pieces of the 3D image tests and the benchmark: a textured cube, world
// matrices and procedural textures.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics3d/engine.h"

namespace kova {
namespace scene {

// A 64 x 64 tile: 8-texel checker tinted by position, with dark borders.
inline std::vector<uint32_t> TileTexture() {
  std::vector<uint32_t> t(64 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      bool dark = ((r >> 3) + (c >> 3)) & 1;
      uint32_t R = 60 + c * 3, G = 60 + r * 3, B = dark ? 60 : 200;
      if (r < 2 || c < 2) R = G = B = 20;
      t[r * 64 + c] = (R << 16) | (G << 8) | B;
    }
  return t;
}

// A soft round light of 64 x 64.
inline std::vector<uint32_t> LightTexture() {
  std::vector<uint32_t> t(64 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      float d = std::sqrt(float((r - 32) * (r - 32) + (c - 32) * (c - 32))) / 32;
      int v = d >= 1 ? 0 : static_cast<int>(180 * (1 - d));
      t[r * 64 + c] = (v << 16) | ((v / 2) << 8) | (v / 3);
    }
  return t;
}

// Alpha in blue: vertical bands ramping from 0 to 255.
inline std::vector<uint32_t> AlphaTexture() {
  std::vector<uint32_t> t(64 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) t[r * 64 + c] = static_cast<uint32_t>((c & 31) * 255 / 31);
  return t;
}

inline std::vector<uint32_t> Background(int w, int h) {
  std::vector<uint32_t> b(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[y * w + x] = ((x * 160 / w) << 16) | ((y * 160 / h) << 8) | 90;
  return b;
}

// world = scale, then rotation about x and y, then translation.
inline void World(tz3D& e, float scale, float ax, float ay, float tx, float ty, float tz) {
  float s[16], rx[16], ry[16], t[16], a[16], b[16], m[16];
  const float v[3] = {tx, ty, tz};
  e.CreateScaleMatrix(s, scale);
  e.CreateAxisRotMatrix(rx, ax, 0);
  e.CreateAxisRotMatrix(ry, ay, 1);
  e.CreateTranslationMatrix(t, v);
  e.MulMatrix(a, rx, s);
  e.MulMatrix(b, ry, a);
  e.MulMatrix(m, t, b);
  e.SetWorldMatrix(m);
}

// The 12 triangles of the unit cube (corners at +-1), wound so that the engine with
// flipSides draws their outsides. skipFace (0..5) leaves one face open.
struct Tri {
  float p[9];
  float uv[6];
  float n[9];
};
inline std::vector<Tri> Cube(int skipFace = -1) {
  // The near face (normal -z) in screen order top-left, top-right, bottom-right, bottom-left;
  // the others are rotations of it.
  const float quad[4][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
  const float quv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto rot = [](int f, const float* in, float* out) {
    float x = in[0], y = in[1], z = in[2];
    switch (f) {
      case 0:
        out[0] = x;
        out[1] = y;
        out[2] = z;
        break;  // near
      case 1:
        out[0] = -x;
        out[1] = y;
        out[2] = -z;
        break;  // far
      case 2:
        out[0] = z;
        out[1] = y;
        out[2] = -x;
        break;  // side
      case 3:
        out[0] = -z;
        out[1] = y;
        out[2] = x;
        break;  // other side
      case 4:
        out[0] = x;
        out[1] = z;
        out[2] = -y;
        break;  // top/bottom
      default:
        out[0] = x;
        out[1] = -z;
        out[2] = y;
        break;
    }
  };
  std::vector<Tri> tris;
  const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 6; ++f) {
    if (f == skipFace) continue;
    float normal[3];
    const float nz[3] = {0, 0, -1};
    rot(f, nz, normal);
    for (auto& o : order) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        rot(f, quad[o[k]], t.p + 3 * k);
        t.uv[2 * k] = quv[o[k]][0];
        t.uv[2 * k + 1] = quv[o[k]][1];
        for (int j = 0; j < 3; ++j) t.n[3 * k + j] = normal[j];
      }
      tris.push_back(t);
    }
  }
  return tris;
}

inline void DrawCube(tz3D& e, const std::vector<Tri>& cube, int tex1, int tex2, int flags) {
  for (const Tri& t : cube) e.TexturedTri(t.p, t.uv, t.uv, t.n, tex1, tex2, flags);
}

}  // namespace scene
}  // namespace kova
