// load3ds on arbitrary bytes, then SetFrame and ApplyMorph at a few frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics3d/reader3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy so that any read past the end is caught.
  std::vector<uint8_t> buffer(data, data + size);
  kova::Reader3DS r;
  if (!r.load3ds(buffer.empty() ? nullptr : buffer.data(), buffer.size(), "fuzz.3ds")) return 0;
  for (float t : {0.0f, 0.5f, 7.25f, 100.0f, 4000.0f}) {
    r.SetFrame(t);
    r.ApplyMorph();
    for (int c = 0; c < r.cameraCount; ++c) r.CameraMatrix(c);
  }
  return 0;
}
