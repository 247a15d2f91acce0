// The clock: four digits and a colon of the local time, added from the digit strip.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "picture/picture.h"

namespace kova {

// The ten digits cut from "_clkfont.bmp": each digitWidth x digitHeight.
struct ClockFontData {
  int digitWidth = 0;
  int digitHeight = 0;
  Picture digits[10];
};
extern ClockFontData ClockFont;  // loaded at start-up, freed at shutdown

// Loads "_clkfont.bmp" (a BMP), cuts the ten digits, frees the strip; false when it cannot.
bool LoadClockFont();
// Frees the ten digits; safe without a load.
void FreeClockFont();
// Draws hh:mm with its top left corner at (x, y) into the frame; background is null or the
// pixel, in a picture of the frame's width, under the clock's top left corner (its blocks are
// copied back under each digit first). Nothing when the clock does not fit.
void DrawClock(const Frame& frame, int x, int y, const uint32_t* background);

}  // namespace kova
