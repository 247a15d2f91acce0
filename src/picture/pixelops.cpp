// The pixel operations: clipping of the copies, the portable path, and the public entry points.
#include <algorithm>
#include <cstring>

#include "picture/picture.h"
#include "picture/pixelops_paths.h"

namespace kova {

namespace {

inline int ClampLevel(int level) { return std::min(std::max(level, 0), 255); }

// Applies `op` to each of the four bytes of a pixel.
template <typename Op>
inline uint32_t PerByte(uint32_t p, Op op) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= static_cast<uint32_t>(op(static_cast<int>((p >> shift) & 0xFF))) << shift;
  }
  return out;
}

template <typename Op>
inline uint32_t PerByte2(uint32_t p, uint32_t q, Op op) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int a = static_cast<int>((p >> shift) & 0xFF);
    int b = static_cast<int>((q >> shift) & 0xFF);
    out |= static_cast<uint32_t>(op(a, b)) << shift;
  }
  return out;
}

}  // namespace

bool ClipCopy(int frameWidth, int frameHeight, int x, int y, int width, int height, CopyClip* clip) {
  if (frameWidth <= 0 || frameHeight <= 0 || width <= 0 || height <= 0) return false;
  const int64_t W = frameWidth, H = frameHeight, w = width, h = height;
  const int64_t px = x, py = y;
  if (px + w < 1 || py + h < 1 || px >= W || py >= H) return false;
  int64_t skipRows = 0, dstY = py, rows = h;
  if (py < 0) {
    skipRows = -py;
    rows = h + py;
    dstY = 0;
  }
  rows = std::min(rows, H - dstY);
  int64_t skipCols = 0, dstX = px, cols = w;
  if (px < 0) {
    skipCols = -px;
    cols = w + px;
    dstX = 0;
  }
  cols = std::min(cols, W - dstX);
  if (rows <= 0 || cols <= 0) return false;
  clip->rows = static_cast<int>(rows);
  clip->columns = static_cast<int>(cols);
  clip->frameStart = dstY * W + dstX;
  clip->pictureStart = skipRows * w + skipCols;
  return true;
}

// ---------------------------------------------------------------- portable path

namespace portable {

void HalfMix(uint32_t* dst, const uint32_t* src, int count) {
  const int n = (count / 2) * 2;
  for (int i = 0; i < n; ++i) {
    dst[i] = ((dst[i] >> 1) & 0x7F7F7F7Fu) + ((src[i] >> 1) & 0x7F7F7F7Fu);
  }
}

void DarkenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  amount = std::min(amount, 255);
  const int n = (count / 2) * 2;
  for (int i = 0; i < n; ++i) {
    pixels[i] = PerByte(pixels[i], [amount](int c) { return std::max(c - amount, 0); });
  }
}

void BrightenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  amount = std::min(amount, 255);
  const int n = (count / 2) * 2;
  for (int i = 0; i < n; ++i) {
    pixels[i] = PerByte(pixels[i], [amount](int c) { return std::min(c + amount, 255); });
  }
}

void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  const int f = ClampLevel(level);
  const int n = (count / 2) * 2;
  for (int i = 0; i < n; ++i) {
    dst[i] = PerByte2(dst[i], src[i], [f](int d, int s) {
      return std::min(255, std::max(s - f, 0) + std::max(d - (255 - f), 0));
    });
  }
}

void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  const int f = ClampLevel(level);
  for (int i = 0; i < count; ++i) {
    dst[i] = PerByte2(a[i], b[i], [f](int x, int y) {
      return std::min(x * (255 - f) + y * f, 0xFFFF) >> 8;
    });
  }
}

void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                 const uint32_t* picture, int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    std::memmove(d, s, static_cast<size_t>(c.columns) * 4);
  }
}

void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                const uint32_t* picture, int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    for (int i = 0; i < c.columns; ++i) {
      d[i] = PerByte2(d[i], s[i], [](int p, int q) { return std::min(p + q, 255); });
    }
  }
}

void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                      const uint32_t* picture, int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    for (int i = 0; i < c.columns; ++i) {
      if (s[i] != 0) d[i] = s[i];
    }
  }
}

}  // namespace portable

// ---------------------------------------------------------------- public entry points

#if defined(KOVA_HAVE_SSE2_PIXELOPS)
namespace path = sse2;
#else
namespace path = portable;
#endif

void HalfMix(uint32_t* dst, const uint32_t* src, int count) { path::HalfMix(dst, src, count); }
void DarkenPixels(uint32_t* pixels, int count, int amount) { path::DarkenPixels(pixels, count, amount); }
void BrightenPixels(uint32_t* pixels, int count, int amount) { path::BrightenPixels(pixels, count, amount); }
void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  path::SubtractiveFade(dst, src, level, count);
}
void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  path::CrossFade(dst, a, b, level, count);
}
void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                 const uint32_t* picture, int width, int height) {
  path::CopyPicture(frame, frameWidth, frameHeight, x, y, picture, width, height);
}
void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                const uint32_t* picture, int width, int height) {
  path::AddPicture(frame, frameWidth, frameHeight, x, y, picture, width, height);
}
void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,
                      const uint32_t* picture, int width, int height) {
  path::CopyPictureKeyed(frame, frameWidth, frameHeight, x, y, picture, width, height);
}

}  // namespace kova
