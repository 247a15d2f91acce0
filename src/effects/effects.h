// Screen effects shared by the screens: the fade curve, rectangle tints, and the pictures of the
// hidden beat effect.
//
// Frames are base/frame.h's, pixels 0x00RRGGBB; rectangles (x1, y1, x2, y2)
// cover columns x1..x2-1 and rows y1..y2-1; colours are given as r, g, b (0..255). Results
// have 0 in the top byte. Main thread only.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "picture/picture.h"

namespace kova {

// The cosine ease of every fade: trunc(256 x (1 - (cos(v / 256 x pi) + 1) / 2)), in double
// precision. FadeCurve(0) = 0, (128) = 127, (192) = 218, (255) = 255.
int FadeCurve(int v);

// Each pixel of the rectangle becomes (channel + colour channel) >> 1. The rectangle is
// clipped to the frame.
void AverageArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b);
// Adds the colour per channel, capped at 255. The rectangle must satisfy x1 < x2, y1 < y2,
// x1 >= 0, x2 < width, y1 >= 0, y2 < height; otherwise it reports "bad coords in bright
// area: ..." through ReportException (which returns; the program ends at the next pump) and draws nothing.
void BrightArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b);
// Subtracts the colour per channel, floored at 0. The rectangle is clipped to the frame.
void DarkArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b);

// The pictures of the hidden beat effect: d0..d3 from "d0.bmp".."d3.bmp", six copies of
// "d4.bmp" tinted with 0x906427, 0x692E92, 0x029031, 0xE1A428, 0x375CAA and 0x8D1F23, and a
// work frame of the frame's size. ready is set only when all of them are there.
struct BeatPictureSet {
  int ready = 0;
  Picture d[4];
  Picture tinted[6];
  uint32_t* work = nullptr;
  int width = 0;
  int height = 0;
};
extern BeatPictureSet BeatPictures;  // loaded at start-up, freed at shutdown
extern const uint32_t kBeatTints[6];

// Loads the ten pictures (all ten first); with any missing the effect stays unavailable,
// silently, and nothing is kept. Then tints the six copies and allocates the work frame.
void LoadBeatPictures(int width, int height);
// Frees whatever LoadBeatPictures kept; safe to call twice or without a load.
void FreeBeatPictures();
// Every global of the effects library back to its start: the beat pictures freed, no restart
// pending. For tests.
void ResetEffects();
// Each pixel becomes ((r x l) >> 8) << 16 | ((g x l) >> 8) << 8 | ((b x l) >> 8), with l its
// lowest byte and r, g, b the tint's bytes.
void TintPicture(uint32_t* pixels, int count, uint32_t tint);

}  // namespace kova
