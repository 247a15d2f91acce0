// Ownership of decoded pictures: allocation under the size limit, freeing.
#include <cstdlib>

#include "picture/decode_internal.h"
#include "picture/picture.h"

namespace kova {

namespace {
// Allocates and frees pixel arrays under one adjustable byte limit and holds the shared interface
// pictures with the table of their files. Public and decoder allocations both end in
// AllocatePixels, and the freeing functions all end in FreePixels, so the C allocator is used on
// both sides.
constexpr size_t kDefaultPictureByteLimit = size_t{256} << 20;
}

size_t PictureByteLimit = kDefaultPictureByteLimit;
uint32_t* AllocatePixels(int64_t width, int64_t height, bool zero) {
  if (width <= 0 || height <= 0) return nullptr;
  // Both fit in 32 bits, so the product of the three fits in 64.
  if (width > INT32_MAX || height > INT32_MAX) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  // A size equal to the limit passes: at the default, 8192 x 8192 x 4 is exactly 256 MiB and is
  // accepted. The limit is a size_t, so sizes that pass also survive the casts below.
  if (bytes > PictureByteLimit) return nullptr;
  void* p = zero ? std::calloc(static_cast<size_t>(bytes), 1) : std::malloc(static_cast<size_t>(bytes));
  return static_cast<uint32_t*>(p);
}

uint32_t* AllocatePicturePixels(int width, int height) { return AllocatePixels(width, height, true); }

void FreePixels(uint32_t* pixels) { std::free(pixels); }

void FreePicture(Picture& picture) {
  FreePixels(picture.pixels);
  // Resetting pointer and sizes makes a second call harmless, as free ignores null.
  picture = Picture{};
}

void ResetPicture() { PictureByteLimit = kDefaultPictureByteLimit; }

}  // namespace kova
