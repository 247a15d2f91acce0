// Fuzz target: the BMP decoder over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Large enough for every real picture shape, small enough to keep runs fast.
  kova::PictureByteLimit = size_t{1} << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  uint32_t* pixels = kova::DecodeBmp(data, size, &w, &h);
  if (pixels != nullptr) {
    // Touch every pixel so that a wrong size shows as an overflow.
    uint32_t sum = 0;
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) sum += pixels[i];
    volatile uint32_t sink = sum;
    (void)sink;
  }
  kova::FreePixels(pixels);
  return 0;
}
