// The clock digits and their drawing.
#include "screens/clock.h"

#include <cstring>

#include "platform/platform.h"

namespace kova {

ClockFontData ClockFont;

bool LoadClockFont() {
  FreeClockFont();
  int w = 0, h = 0;
  uint32_t* strip = LoadBmp("_clkfont.bmp", &w, &h);
  if (!strip) return false;
  int dw = w / 10;
  if (dw < 1 || h < 1) {
    FreePixels(strip);
    return false;
  }
  for (int d = 0; d < 10; ++d) {
    uint32_t* pixels = AllocatePicturePixels(dw, h);
    if (!pixels) {
      FreePixels(strip);
      FreeClockFont();
      return false;
    }
    for (int row = 0; row < h; ++row)
      std::memcpy(pixels + static_cast<size_t>(row) * dw, strip + static_cast<size_t>(row) * w + d * dw,
                  sizeof(uint32_t) * dw);
    ClockFont.digits[d] = Picture{pixels, dw, h};
  }
  FreePixels(strip);
  ClockFont.digitWidth = dw;
  ClockFont.digitHeight = h;
  return true;
}

void FreeClockFont() {
  for (Picture& p : ClockFont.digits) FreePicture(p);
  ClockFont.digitWidth = ClockFont.digitHeight = 0;
}

void DrawClock(const Frame& frame, int x, int y, const uint32_t* background) {
  const int dw = ClockFont.digitWidth, dh = ClockFont.digitHeight;
  const int width = frame.width, height = frame.height;
  if (frame.Empty() || dw < 1) return;
  platform::LocalTime now = platform::Now();
  if (x < 0 || y < 0 || int64_t{x} + 4 * dw + 5 >= width || int64_t{y} + dh + 1 >= height) return;
  const int digits[4] = {now.hour / 10, now.hour % 10, now.minute / 10, now.minute % 10};
  const int columns[4] = {x, x + dw + 1, x + 2 * dw + 3, x + 3 * dw + 4};
  for (int i = 0; i < 4; ++i) {
    const Picture& digit = ClockFont.digits[digits[i] % 10];
    if (background) {
      // The background pointer stands for the clock's corner; each digit's block lies at
      // the same offset from it as the digit from the corner.
      for (int row = 0; row < dh; ++row)
        std::memcpy(frame.Row(y + row) + columns[i],
                    background + static_cast<size_t>(row) * width + (columns[i] - x), sizeof(uint32_t) * dw);
    }
    // The whole clock lies inside the frame: rows a pitch apart need no clipping at the side.
    AddPicture(frame.pixels, frame.pitch, height, columns[i], y, digit.pixels, dw, dh);
  }
  const int colonX = x + 2 * dw + 1;
  const int rows[2] = {y + dh / 4, y + dh - dh / 4};
  for (int r : rows)
    if (colonX >= 0 && colonX < width && r >= 0 && r < height) frame.Row(r)[colonX] = 0xFFFFFF;
}

}  // namespace kova
