// The main window, the back buffer, pixel conversion and Present.
#pragma once

#include <cstdint>

#include "display/framebuffer.h"
#include "platform/platform.h"

namespace kova {

// 15, 16, 24 or 32: the back buffer's pixel format.
extern int PixelDepth;

// Classifies a surface format; 0 when unsupported.
int ClassifyPixelFormat(int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// Stores the converter's width, height and depth.
void SetConverterMode(int width, int height, int depth);

// Converts `count` 0x00RRGGBB pixels into the current PixelDepth at `dst`.
// count >= 1; a multiple of 4 for depth 24.
void ConvertPixels(void* dst, const uint32_t* src, int count);
// The same for an explicit depth (benchmarks, tests).
void ConvertPixelsTo(int depth, void* dst, const uint32_t* src, int count);
// The plain one-pixel-at-a-time converter the fast one must match byte for byte (tests).
void ConvertPixelsReference(int depth, void* dst, const uint32_t* src, int count);

// Opens the main window "title" and its back buffer; 1 on success, 0 after a
// failure (which has shown its message where it has one). Windowed uses the
// desktop's depth; full screen the `depth` asked for.
int OpenDisplay(int width, int height, int depth, int windowed, const char* title);
// Releases the back buffer; safe to call twice.
void ReleaseDisplay();
// Converts the page into the back buffer and shows it (see display.cpp for the rules).
void Present(const uint32_t* page, int pixelCount);
// Makes Present do nothing from now on (ErrorBox).
void SuspendPresenting();
// The window's activity (false while minimised); Present does nothing while inactive.
bool DisplayActive();
// Destroys the main window the way the window procedure does: ReleaseDisplay,
// then the window, which queues the quit message (no-op without a window).
void DestroyDisplayWindow();
// The display half of the main window procedure (activate, size, refresh,
// close); PumpMessages calls it for every such event of the main window.
void HandleDisplayEvent(const platform::Event& event);
// Whether a page has been presented since OpenDisplay (the refresh shows it again).
bool HasPresentedPage();
// Forgets every display state: closed, active, not suspended, depth 32 (tests).
void ResetDisplay();

}  // namespace kova
