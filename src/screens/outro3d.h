// The 3D outro screen: the scene's animation in a band between two black bars, a text
// scroller, motion blur, the "lowq" noise effects and sounds, and the fade with the music.
#pragma once

#include <cstdint>
#include <memory>

#include "screens/screen.h"

namespace kova {

// The screen (start-up's last one). Uses OutroScene (graphics3d/scene.h), the menu and article
// pages (the article page holds the picture before it, shown on the scene's screen texture) and
// the "!outro" settings of Config; ends at once without an engine or texture manager.
std::unique_ptr<Screen> Outro3DScreen(ScreenPages& pages);
// Forgets what the last run's frame watch saw (ResetScreens).
void ResetOutroWatch();

// Lines of a scroller text file: slots of 256 bytes, each a NUL-terminated line of at most
// 255 characters (longer lines are cut). count 0 and no slots when there is no text.
struct ScrollerText {
  char (*lines)[256] = nullptr;
  int count = 0;
};
ScrollerText LoadScrollerText(const char* name);
void FreeScrollerText(ScrollerText& text);
// Writes the lines right-aligned 20 pixels from the right edge into a band 640 pixels wide in
// the current text style, the first baseline at row top and each next one 20 rows lower; a
// line whose baseline is above the band or 10 or more rows below the frame is skipped.
void DrawScroller(const ScrollerText& text, const Frame& band, int top);

// Fills the 512 x 256 screen texture from a 640 x 480 page; the page's top row lands in the
// texture's last row.
void UpdateScreenTexture(uint32_t* texels, const uint32_t* page);

// The noise effects on a band of w x h pixels (they draw with rand()).
void GreyFromBlue(uint32_t* band, int w, int h);
void Posterize(uint32_t* band, int w, int h);
// Posterize at a given level (10 .. 21), the step the random one takes.
void PosterizeLevel(uint32_t* band, int w, int h, int level);
void DarkenRandom(uint32_t* band, int w, int h, int max);
void DarkenRun(uint32_t* band, int w, int h, int maxAmount, int maxLength);
// Draws nothing on a band of maxRows rows or fewer (its source must start maxRows + 1 rows
// above the band's end).
void SmearBand(uint32_t* band, int w, int h, int maxRows);
void ShiftRun(uint32_t* band, int w, int h, int maxShift, int maxLength);
// (rand() << 16) + rand(), the high part drawn first.
uint32_t Rand32();

}  // namespace kova
