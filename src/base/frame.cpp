// Frames and the pages that own theirs.
#include "base/frame.h"

#include <algorithm>
#include <new>

namespace kova {

// Clips by intersecting edges, the far ones summed in 64 bits so that x + w cannot overflow: x =
// -5, w = 20 leaves columns 0 to 14 of a wider frame.
Frame Frame::Subregion(int x, int y, int w, int h) const {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + w, width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + h, height));
  if (Empty() || x0 >= x1 || y0 >= y1) return Frame();
  return Frame(Row(y0) + x0, x1 - x0, y1 - y0, pitch);
}

bool FramePage::Allocate() {
  // Pages already allocated keep their pixels and contents.
  if (!pixels_) pixels_.reset(new (std::nothrow) uint32_t[kFramePixels]());
  return pixels_ != nullptr;
}

}  // namespace kova
