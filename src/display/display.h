// The main window, the back buffer, pixel conversion and Present.
#pragma once

#include <cstdint>
#include <string>

#include "base/frame.h"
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

// Opens the main window "title" and its back buffer of `width` x `height`; 1 on
// success, 0 after a failure (which has shown its message where it has one).
// Windowed uses the desktop's depth; full screen the `depth` asked for. The window
// goes where it was last ("window x", "window y", "window width", "window height"
// of the settings store) or, the first time, at the largest whole multiple of the
// frame within 90% of the usable desktop, centred on it.
bool OpenDisplay(int width, int height, int depth, int windowed, const char* title);
// The window size of a first start on a usable desktop of `desktopWidth` x
// `desktopHeight`: `scale` times the frame, the largest whole scale (at least 1)
// within 90% of the desktop.
int WindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight);
// Switches between the window and desktop full screen, at any screen (F11,
// Alt+Enter), and stores the choice as the "windowed" setting.
void ToggleFullScreen();
// Writes the frame last presented (640 x 480 as composed) into the pictures folder
// (F12); what the reader is to be told waits for TakeScreenshotNotice.
void TakeScreenshot();
// The two lines of the notice the last screenshot asks for ("Screenshot saved: NAME", or
// "Screenshot not saved:" and the reason); false when none is waiting. Taken once.
bool TakeScreenshotNotice(std::string* line1, std::string* line2);
// The frame last presented, as composed (empty before the first present).
const uint32_t* ShownFrame();
// How many frames reached Present since the start (the pump waits only in loops
// that showed nothing since its last call).
unsigned PresentedFrames();
// Releases the back buffer; safe to call twice.
void ReleaseDisplay();
// Converts the page into the back buffer and shows it (see display.cpp for the rules).
void Present(const uint32_t* page, int pixelCount);
// Makes Present do nothing from now on (ErrorBox).
void SuspendPresenting();
// The window's activity (false while minimised); Present does nothing while inactive.
bool DisplayActive();
// Destroys the main window the way the window procedure does: ReleaseDisplay,
// then the window, which queues the quit message (no-op without a window). The
// window's place as a window is stored first, in one write of the settings store.
void DestroyDisplayWindow();
// The display half of the main window procedure (activate, size, refresh,
// close); PumpMessages calls it for every such event of the main window.
void HandleDisplayEvent(const platform::Event& event);
// Whether a page has been presented since OpenDisplay (the refresh shows it again).
bool HasPresentedPage();
// Forgets every display state: closed, active, not suspended, depth 32, no notice waiting (tests).
void ResetDisplay();
// Every global of the display library back to its start: ResetDisplay and ResetInput (tests).
void ResetDisplayLayer();

}  // namespace kova
