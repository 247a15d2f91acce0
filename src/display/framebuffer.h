// The 640 x 480 frame buffers every screen draws into, and the four pages.
#pragma once

#include <cstdint>

namespace kova {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// 640 x 480 pixels 0x00RRGGBB (blue first in memory), rows top down, no padding.
// A 640 x 480 Picture's pixels can be used as one.
using FrameBuffer = uint32_t*;

// The four pages, allocated by InitMagazine and freed by FreeMagazine.
extern FrameBuffer MenuPage;     // main menu; the 3D outro presents from it too
extern FrameBuffer ArticlePage;  // article viewer frames; last menu image for the outro
extern FrameBuffer ScreenPage;   // title, outro and page cross-fade frames
extern FrameBuffer NoticePage;   // notice and help overlay layer

// Allocates the four pages (zeroed); false when any allocation fails (the
// pages already allocated stay, FreePages frees them).
bool AllocatePages();
void FreePages();

}  // namespace kova
