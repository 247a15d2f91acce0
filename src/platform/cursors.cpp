// The cursor pictures (arrow, page back, page forward, hand) and the program icon.
#include "platform/cursors.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace kova::platform::detail {
namespace {

// 'X' black, '.' white, anything else transparent.
void Paint(CursorPicture* c, const char* const* rows, int count, int offsetX) {
  for (int y = 0; y < count && y < kCursorSize; ++y) {
    for (int x = 0; rows[y][x] && x + offsetX < kCursorSize; ++x) {
      uint8_t v = rows[y][x] == 'X' ? 1 : rows[y][x] == '.' ? 2 : 0;
      if (v) c->pixels[y * kCursorSize + x + offsetX] = v;
    }
  }
}

const char* const kArrow[] = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",        "X....X",     "X.....X",
    "X......X",  "X.......X", "X........X", "X.........X", "X......XXXXX", "X...X..X",   "X..XX..X",
    "X.X  X..X", "XX   X..X", "X     X..X", "      X..X",  "       X..X",  "       XXX",
};

const char* const kHand[] = {
    " XX",          "X..X",         "X..X",          "X..X",          "X..XXX",        "X..X..XXX",
    "X..X..X..XX",  "X..X..X..X.X", "X..X..X..X..X", "X...........X", "X...........X", "X...........X",
    " X.........X", " X.........X", "  X.......X",   "  X.......X",   "  XXXXXXXXX",
};

// A page of text 15 x 20 with one lower corner folded over.
void PaintPage(CursorPicture* c, bool foldLeft, int offsetX) {
  const int w = 15, h = 20, f = 5;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Fold geometry is computed as if the fold were at the right and mirrored for the left.
      int fx = foldLeft ? w - 1 - x : x;
      int dx = fx - (w - 1 - f), dy = y - (h - 1 - f);
      uint8_t v;
      if (dx >= 0 && dy >= 0) {
        if (dx + dy > f) continue;                         // the corner folded away
        v = (dx + dy == f || dx == 0 || dy == 0) ? 1 : 2;  // the flap and its edges
      } else if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        v = 1;
      } else if (y % 2 == 0 && y < h - 1 - f && x >= 2 && x <= w - 3 - (y * 7) % 4) {
        v = 1;  // a line of text
      } else {
        v = 2;
      }
      c->pixels[y * kCursorSize + x + offsetX] = v;
    }
  }
}

}  // namespace

CursorPicture MakeCursorPicture(int shape) {
  CursorPicture c;
  c.pixels.assign(kCursorSize * kCursorSize, 0);
  switch (shape) {
    case kCursorArrow: Paint(&c, kArrow, sizeof kArrow / sizeof *kArrow, 0); break;
    case kCursorPageBack:
      PaintPage(&c, true, 1);
      c.hotX = 1;
      break;
    case kCursorPageForward:
      PaintPage(&c, false, 2);
      c.hotX = 2;
      break;
    case kCursorHand:
      Paint(&c, kHand, sizeof kHand / sizeof *kHand, 0);
      c.hotX = 2;
      c.hotY = 1;
      break;
    default: break;
  }
  return c;
}

std::vector<uint32_t> MakeIconPixels() {
  // A dark blue tile with a light border and a white "K".
  std::vector<uint32_t> icon(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint32_t p = 0xFF1A2F6Bu;
      if (x < 2 || y < 2 || x > 29 || y > 29) p = 0xFF6F8FD8u;
      int d = y - 16;
      bool stem = x >= 8 && x <= 11 && y >= 6 && y <= 25;
      bool arm = y >= 6 && y <= 25 && x >= 12 && std::abs(x - 12 - (d < 0 ? -d : d)) <= 1 && x <= 24;
      if (stem || arm) p = 0xFFFFFFFFu;
      icon[y * 32 + x] = p;
    }
  }
  return icon;
}

}  // namespace kova::platform::detail
