// The four mouse cursors and the window icon, drawn in code.
#pragma once

#include <cstdint>
#include <vector>

namespace kova::platform::detail {

// A 32 x 32 two-colour cursor: each pixel 0 transparent, 1 black, 2 white.
struct CursorPicture {
  int hotX = 0, hotY = 0;
  std::vector<uint8_t> pixels;  // 32 * 32, rows top down
};
constexpr int kCursorSize = 32;

// The shapes of platform.h (kCursorArrow ...); empty pixels for any other.
CursorPicture MakeCursorPicture(int shape);
// The program icon: 32 x 32 pixels 0xAARRGGBB.
std::vector<uint32_t> MakeIconPixels();

}  // namespace kova::platform::detail
