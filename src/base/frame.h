// The frames drawing writes into: a view of pixels with its size and pitch (`Frame`), and the
// 640 x 480 pages of the screens (`FramePage`), which own theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kova {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// 640 x 480 pixels 0x00RRGGBB (blue first in memory), rows top down, no padding.
// A 640 x 480 Picture's pixels can be used as one.
using FrameBuffer = uint32_t*;

// What a drawing function draws into: width x height pixels 0x00RRGGBB, rows top down, each
// `pitch` pixels after the one before. A subregion shares its parent's pixels.
struct Frame {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;

  Frame() = default;
  // A frame of rows that follow each other with no gap (pitch = width) unless a pitch is given.
  Frame(uint32_t* p, int w, int h, int rowPitch = 0)
      : pixels(p), width(w), height(h), pitch(rowPitch ? rowPitch : w) {}

  bool Empty() const { return !pixels || width <= 0 || height <= 0; }
  // Rows follow each other with no gap: the frame is one run of width x height pixels.
  bool Contiguous() const { return pitch == width; }
  uint32_t* Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch; }
  // The part at (x, y) of w x h pixels, clipped to this frame (empty when nothing is left).
  Frame Subregion(int x, int y, int w, int h) const;
};

// A 640 x 480 frame that owns its pixels (zeroed when allocated).
class FramePage {
 public:
  // False when the memory is not there (the page stays empty).
  bool Allocate();
  void Free() { pixels_.reset(); }
  FrameBuffer pixels() const { return pixels_.get(); }
  Frame frame() const { return pixels_ ? Frame(pixels_.get(), kFrameWidth, kFrameHeight) : Frame(); }

 private:
  std::unique_ptr<uint32_t[]> pixels_;
};

}  // namespace kova
