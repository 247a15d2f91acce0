// The implementations behind the pixel operations: AVX2 and SSE2 (x86-64) and portable C++.
// The public functions in picture.h use the AVX2 path where it is built and the processor has
// it, else the SSE2 path where it is built; tests and benchmarks call each to check that they
// give the same bytes.
#pragma once

#include <cstdint>

namespace kova {

// The clipped rectangle of a picture copy: `rows` x `columns` pixels, starting at frame
// pixel `frameStart` and picture pixel `pictureStart`; each row then advances the frame by
// its width and the picture by its width.
struct CopyClip {
  int rows = 0;
  int columns = 0;
  int64_t frameStart = 0;
  int64_t pictureStart = 0;
};
// Clips a w x h picture at (x, y) against a W x H frame; false when nothing is drawn.
bool ClipCopy(int frameWidth, int frameHeight, int x, int y, int width, int height, CopyClip* clip);

#define KOVA_PIXELOPS_PATH_DECLS                                                                            \
  void HalfMix(uint32_t* dst, const uint32_t* src, int count);                                              \
  void DarkenPixels(uint32_t* pixels, int count, int amount);                                               \
  void BrightenPixels(uint32_t* pixels, int count, int amount);                                             \
  void SubtractiveFade(uint32_t* dst, const uint32_t* src, int level, int count);                           \
  void CrossFade(uint32_t* dst, const uint32_t* a, const uint32_t* b, int level, int count);                \
  void CopyPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture, \
                   int width, int height);                                                                  \
  void AddPicture(uint32_t* frame, int frameWidth, int frameHeight, int x, int y, const uint32_t* picture,  \
                  int width, int height);                                                                   \
  void CopyPictureKeyed(uint32_t* frame, int frameWidth, int frameHeight, int x, int y,                     \
                        const uint32_t* picture, int width, int height);

namespace portable {
KOVA_PIXELOPS_PATH_DECLS
}  // namespace portable

#if defined(__SSE2__)
#define KOVA_HAVE_SSE2_PIXELOPS 1
namespace sse2 {
KOVA_PIXELOPS_PATH_DECLS
}  // namespace sse2
#endif

// Built (by the build files, with -mavx2 for its own file only) on x86-64; callable only where
// the processor has AVX2.
#if defined(KOVA_HAVE_SSE2_PIXELOPS) && defined(KOVA_HAVE_AVX2_PIXELOPS)
namespace avx2 {
KOVA_PIXELOPS_PATH_DECLS
}  // namespace avx2
// True where the processor runs the AVX2 path.
bool Avx2Available();
#endif

#undef KOVA_PIXELOPS_PATH_DECLS

}  // namespace kova
