// Fuzz target of the splash outline ("!splash" "shape"): the first two bytes give the picture's
// size, the rest is the outline text, parsed and filled as a mask of that size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/splash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] * 3, height = 1 + data[1] * 2;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  kova::ShapeRegion region = kova::BuildShapeRegion(text.c_str());
  std::vector<uint8_t> mask = kova::FillShapeMask(region, width, height);
  if (mask.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) std::abort();
  for (uint8_t m : mask)
    if (m > 1) std::abort();
  return 0;
}
