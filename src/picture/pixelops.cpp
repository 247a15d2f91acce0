// The pixel operations: clipping of the copies, the portable path, and the public entry points.
#include <algorithm>
#include <cstring>

#include "picture/picture.h"
#include "picture/pixelops_paths.h"

namespace kova {

namespace {

// Keeps both weights of a fade within a byte: with f in 0..255, 255 - f is too.
inline int ClampLevel(int level) { return std::min(std::max(level, 0), 255); }

// Byte-wise arithmetic inside a 64-bit word (two pixels): no byte carries into the next.
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
// Times a byte value of 0..255, this repeats the value in all eight bytes: 0x20 gives
// 0x2020202020202020.
constexpr uint64_t kOnes = 0x0101010101010101ull;

// Turns the top bit of each byte into a whole byte of ones.
inline uint64_t SpreadHigh(uint64_t bits) { return (bits >> 7) * 0xFF; }

// Adds the low seven bits of each byte, which cannot carry out of it, then puts the top bit in by
// xor. The carry out of each byte is worked out apart and forces that byte to 255: 0xF0 + 0x20
// leaves 0x10 with a carry, so the result is 0xFF.
inline uint64_t AddSat8(uint64_t x, uint64_t y) {
  const uint64_t sum = ((x & kLow7) + (y & kLow7)) ^ ((x ^ y) & kHigh);
  const uint64_t carry = ((x & y) | ((x | y) & ~sum)) & kHigh;
  return sum | SpreadHigh(carry);
}

// Setting the top bit of each byte of x first means no byte borrows from its neighbour; the xor
// then corrects that bit. A byte that borrowed is cleared: 0x10 - 0x20 leaves 0xF0 with a borrow,
// so the result is 0.
inline uint64_t SubSat8(uint64_t x, uint64_t y) {
  const uint64_t diff = ((x | kHigh) - (y & kLow7)) ^ ((x ^ ~y) & kHigh);
  const uint64_t borrow = ((~x & y) | (~(x ^ y) & diff)) & kHigh;
  return diff & ~SpreadHigh(borrow);
}

// The mask drops the bit shifted in from the byte above. Each side is halved before the sum, so
// 255 and 255 give 254, and 1 and 1 give 0.
inline uint64_t HalfSum8(uint64_t x, uint64_t y) { return ((x >> 1) & kLow7) + ((y >> 1) & kLow7); }

// Goes through memcpy because a pixel pointer need not be aligned for a 64-bit read.
inline uint64_t LoadPair(const uint32_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void StorePair(uint32_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Runs `op` over the pairs of a run, leaving an odd last pixel alone.
template <typename Op>
inline void Pairs1(uint32_t* d, int count, Op op) {
  // With count 5 the pairs start at 0 and 2, and pixel 4 stays as it was; a count below 2 does
  // nothing.
  for (int i = 0; i + 1 < count; i += 2) StorePair(d + i, op(LoadPair(d + i)));
}
template <typename Op>
inline void Pairs2(uint32_t* d, const uint32_t* s, int count, Op op) {
  for (int i = 0; i + 1 < count; i += 2) StorePair(d + i, op(LoadPair(d + i), LoadPair(s + i)));
}

}  // namespace

// Finds the part of the picture inside the frame; on false, clip is not written. A 4 x 3 picture
// at (-1, 6) in a 10 x 8 frame gives 2 rows, 3 columns, frameStart 60 and pictureStart 1.
bool ClipCopy(int frameWidth, int frameHeight, int x, int y, int width, int height, CopyClip* clip) {
  if (frameWidth <= 0 || frameHeight <= 0 || width <= 0 || height <= 0) return false;
  // In 64 bits, neither x + width nor -x can overflow, even at the ends of the int range.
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
  // Comes after the left cut, as a picture can overhang both sides: 20 wide at x = -5 in a frame
  // of 10 goes from 20 to 15 to 10 columns.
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

void HalfMix(uint32_t* dst, const uint32_t* src, int count) { Pairs2(dst, src, count, HalfSum8); }

void DarkenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  // The cap matters before the multiplication: 256 would spill into the neighbouring bytes.
  const uint64_t a = kOnes * static_cast<uint64_t>(std::min(amount, 255));
  Pairs1(pixels, count, [a](uint64_t p) { return SubSat8(p, a); });
}

void BrightenPixels(uint32_t* pixels, int count, int amount) {
  if (amount <= 0) return;
  const uint64_t a = kOnes * static_cast<uint64_t>(std::min(amount, 255));
  Pairs1(pixels, count, [a](uint64_t p) { return AddSat8(p, a); });
}

// The final sum never passes 255, since the source part is at most 255 - f and the destination
// part at most f. At level 128, source 200 and destination 100 give 72 + 0.
void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  const int f = ClampLevel(level);
  const uint64_t vf = kOnes * static_cast<uint64_t>(f), vg = kOnes * static_cast<uint64_t>(255 - f);
  Pairs2(dst, src, count,
         [vf, vg](uint64_t d, uint64_t s) { return AddSat8(SubSat8(s, vf), SubSat8(d, vg)); });
}

// Handles an odd last pixel too. The weights add up to 255 but the shift divides by 256, so level
// 0 turns a channel of 200 into 199, not 200.
void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  const uint32_t f = static_cast<uint32_t>(ClampLevel(level)), g = 255 - f;
  // Two channels a word in 16-bit lanes; a lane's sum is at most 255 x 255, so it never
  // carries and never reaches the 16-bit saturation.
  for (int i = 0; i < count; ++i) {
    const uint32_t x = a[i], y = b[i];
    const uint32_t even = (((x & 0x00FF00FFu) * g + (y & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    // These channels are shifted down before the multiplication so that the products fit. The high
    // byte of each product then already lies in its final place, so a mask replaces the shift.
    const uint32_t odd = (((x >> 8) & 0x00FF00FFu) * g + ((y >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    dst[i] = even | odd;
  }
}

void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                 int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    std::memmove(d, s, static_cast<size_t>(c.columns) * 4);
  }
}

void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    // An odd column count adds the first pixel on its own, the rest in pairs.
    const int odd = c.columns & 1;
    // Pairs2 would skip an odd last pixel, which here would leave a column of the picture out.
    if (odd) d[0] = static_cast<uint32_t>(AddSat8(d[0], s[0]));
    Pairs2(d + odd, s + odd, c.columns - odd, AddSat8);
  }
}

void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                      int width, int height) {
  CopyClip c;
  if (!ClipCopy(frameWidth, frameHeight, x, y, width, height, &c)) return;
  uint32_t* d = frame + c.frameStart;
  const uint32_t* s = picture + c.pictureStart;
  for (int r = 0; r < c.rows; ++r, d += frameWidth, s += width) {
    for (int i = 0; i < c.columns; ++i) {
      // The whole word is tested: black with a fourth byte of 255 is copied, black with 0 leaves
      // the frame pixel.
      if (s[i] != 0) d[i] = s[i];
    }
  }
}

}  // namespace portable

// ---------------------------------------------------------------- public entry points

#if defined(KOVA_HAVE_SSE2_PIXELOPS) && defined(KOVA_HAVE_AVX2_PIXELOPS)
bool Avx2Available() {
  // The processor is asked on the first call only; later calls reuse the answer.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
// The AVX2 path where the processor has it, else SSE2.
#define KOVA_PATH_CALL(fn, ...) (Avx2Available() ? avx2::fn(__VA_ARGS__) : sse2::fn(__VA_ARGS__))
#elif defined(KOVA_HAVE_SSE2_PIXELOPS)
#define KOVA_PATH_CALL(fn, ...) sse2::fn(__VA_ARGS__)
#else
#define KOVA_PATH_CALL(fn, ...) portable::fn(__VA_ARGS__)
#endif

void HalfMix(uint32_t* dst, const uint32_t* src, int count) { KOVA_PATH_CALL(HalfMix, dst, src, count); }
void DarkenPixels(uint32_t* pixels, int count, int amount) {
  KOVA_PATH_CALL(DarkenPixels, pixels, count, amount);
}
void BrightenPixels(uint32_t* pixels, int count, int amount) {
  KOVA_PATH_CALL(BrightenPixels, pixels, count, amount);
}
void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count) {
  KOVA_PATH_CALL(SubtractiveFade, dst, src, level, count);
}
void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count) {
  KOVA_PATH_CALL(CrossFade, dst, a, b, level, count);
}
void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                 int width, int height) {
  KOVA_PATH_CALL(CopyPicture, frame, frameWidth, frameHeight, x, y, picture, width, height);
}
void CopyPicture(const Frame& frame, int x, int y, const uint32_t* picture, int width, int height) {
  if (frame.Empty()) return;
  // Without gaps between rows, the frame's width serves as its pitch, so the plain overload can do
  // the clipping and copying.
  if (frame.Contiguous())
    return CopyPicture(frame.pixels, frame.width, frame.height, x, y, picture, width, height);
  // Rows apart by the pitch: copied a row at a time, clipped to the frame's columns.
  const int x0 = std::max(x, 0), x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + width, frame.width));
  // For y = -2 and height 5 the rows are 0 to 2, and row 0 reads picture row 2.
  const int y0 = std::max(y, 0), y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + height, frame.height));
  // x0 < x1 must hold before the copy: a negative column count would become a huge size_t.
  for (int row = y0; row < y1 && x0 < x1; ++row)
    std::memmove(frame.Row(row) + x0, picture + static_cast<int64_t>(row - y) * width + (x0 - x),
                 static_cast<size_t>(x1 - x0) * 4);
}
void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                int width, int height) {
  // Odd widths are added completely: the portable path does the first column alone, the AVX2 path
  // its leftover columns one by one.
  KOVA_PATH_CALL(AddPicture, frame, frameWidth, frameHeight, x, y, picture, width, height);
}
void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,
                      int width, int height) {
  KOVA_PATH_CALL(CopyPictureKeyed, frame, frameWidth, frameHeight, x, y, picture, width, height);
}

#undef KOVA_PATH_CALL

}  // namespace kova
