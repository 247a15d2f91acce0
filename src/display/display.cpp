// The main window's display: opening it, Present, and its activate/size/refresh/close handling.
#include "display/display.h"

#include <cstdio>

#include "display/input.h"

namespace kova {

int PixelDepth = 32;

namespace {

struct DisplayState {
  bool windowed = true;
  int width = kFrameWidth, height = kFrameHeight;
  bool active = true;
  bool suspended = false;
  const uint32_t* lastPage = nullptr;  // identity only: the refresh re-shows the back buffer
};
DisplayState gDisplay;  // the display of the one main window

// The surface layer reports no result codes of its own; failures show the generic one.
constexpr unsigned long kFailureCode = 0x80004005UL;
const char* const kCaption = "KOVA error";

void Box(const char* text) { platform::MessageBox(text, kCaption); }

void CodeBox() {
  char text[64];
  std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08lx)\n", kFailureCode);
  Box(text);
}

// Windowed failures: the failed step's line, every earlier step's line, last first, then the code.
void StepTrail(int failedStep) {
  static const char* const kLines[] = {"-> DirectDrawCreate", "-> SetCooperativeLevel",
                                       "-> CreateSurface",    "-> CreateClipper",
                                       "-> SetHwnd",          "-> SetClipper",
                                       "-> Generating BackBuffer"};
  for (int i = failedStep; i >= 0; --i) Box(kLines[i]);
  CodeBox();
}
constexpr int kStepDevice = 0, kStepBackBuffer = 6;

// The pixel format of a back buffer created in `depth` (full screen: the mode asked for).
platform::PixelFormat FormatOfDepth(int depth) {
  switch (depth) {
    case 15: return {16, 0x7C00, 0x03E0, 0x001F};
    case 16: return {16, 0xF800, 0x07E0, 0x001F};
    case 24: return {24, 0xFF0000, 0x00FF00, 0x0000FF};
    case 32: return {32, 0xFF0000, 0x00FF00, 0x0000FF};
    default: return {depth, 0, 0, 0};
  }
}

void ReportReason() {
  if (!platform::LastError().empty())
    std::fprintf(stderr, "display: %s\n", platform::LastError().c_str());
}

void FailAndClose(const char* text) {
  ReportReason();
  if (text) Box(text);
  ReleaseDisplay();
  platform::DestroyMainWindow();
}

void ShowAgain() {
  if (gDisplay.lastPage && !gDisplay.suspended && gDisplay.active && platform::HasBackBuffer())
    platform::PresentBackBuffer();
}

}  // namespace

int OpenDisplay(int width, int height, int depth, int windowed, const char* title) {
  gDisplay.windowed = windowed != 0;
  gDisplay.width = width;
  gDisplay.height = height;
  gDisplay.lastPage = nullptr;
  SetConverterMode(width, height, depth);
  SetCursorShape(104);
  if (!windowed) {
    if (!platform::CreateMainWindow(title, 0, 0, width, height, false)) {
      ReportReason();
      return 0;
    }
    platform::ShowMainWindow();
    gDisplay.active = true;
    if (!platform::OpenVideoDevice()) {
      ReportReason();
      CodeBox();
      ReleaseDisplay();
      platform::DestroyMainWindow();
      return 0;
    }
    // The mode's format decides the depth; a depth no surface has (a stored 8, say)
    // is an unsupported video mode.
    platform::PixelFormat f = FormatOfDepth(depth);
    int classified = ClassifyPixelFormat(f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask);
    if (classified == 0) {
      ReportReason();
      Box("Videomode not supported!\nPlease switch to a 16, 24 or 32 BPP mode.");
      return 0;
    }
    if (!platform::CreateBackBuffer(width, height, classified)) {
      FailAndClose("Display mode not supported!\nPlease select different bit depth");
      return 0;
    }
    PixelDepth = classified;
    SetConverterMode(width, height, PixelDepth);
    return 1;
  }

  int dw = 0, dh = 0;
  platform::DesktopSize(&dw, &dh);
  int x = dw / 2 - width / 2, y = dh / 2 - height / 2;
  if (!platform::CreateMainWindow(title, x, y, width, height, true)) {
    ReportReason();
    return 0;
  }
  gDisplay.active = true;
  if (!platform::OpenVideoDevice()) {
    ReportReason();
    StepTrail(kStepDevice);
    ReleaseDisplay();
    platform::DestroyMainWindow();
    return 0;
  }
  platform::PixelFormat f = platform::DesktopFormat();
  int classified = ClassifyPixelFormat(f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask);
  if (classified == 0) {
    Box("Videomode not supported!\nPlease switch to a 16, 24 or 32 BPP mode.");
    return 0;
  }
  PixelDepth = classified;
  SetConverterMode(width, height, PixelDepth);
  if (!platform::CreateBackBuffer(width, height, PixelDepth)) {
    ReportReason();
    StepTrail(kStepBackBuffer);
    ReleaseDisplay();
    platform::DestroyMainWindow();
    return 0;
  }
  platform::ShowMainWindow();
  return 1;
}

void ReleaseDisplay() {
  if (platform::HasBackBuffer()) platform::DestroyBackBuffer();
}

void Present(const uint32_t* page, int pixelCount) {
  if (!platform::HasBackBuffer() || gDisplay.suspended) return;
  const int w = gDisplay.width, h = gDisplay.height;
  int expectedPitch = PixelDepth == 32 ? w * 4 : PixelDepth == 24 ? -1 : w * 2;
  if (!gDisplay.active) return;
  // A count beyond the back buffer would write past it; rows follow the count.
  if (pixelCount > w * h) pixelCount = w * h;
  void* pixels = nullptr;
  int pitch = 0;
  if (page && pixelCount > 0 && platform::LockBackBuffer(&pixels, &pitch)) {
    if (pitch == expectedPitch) {
      ConvertPixels(pixels, page, pixelCount);
    } else {
      int rows = pixelCount / w;
      for (int row = 0; row < rows; ++row)
        ConvertPixels(static_cast<uint8_t*>(pixels) + static_cast<size_t>(row) * pitch,
                      page + static_cast<size_t>(row) * w, w);
    }
    platform::UnlockBackBuffer();
    gDisplay.lastPage = page;
  }
  platform::PresentBackBuffer();
}

void SuspendPresenting() { gDisplay.suspended = true; }

bool DisplayActive() { return gDisplay.active; }

bool HasPresentedPage() { return gDisplay.lastPage != nullptr; }

void DestroyDisplayWindow() {
  if (!platform::MainWindowExists()) return;
  ReleaseDisplay();
  platform::DestroyMainWindow();
}

void HandleDisplayEvent(const platform::Event& e) {
  switch (e.type) {
    case platform::EventType::Close:
      // The default handling destroys the window; its destroy handling releases the display.
      DestroyDisplayWindow();
      break;
    case platform::EventType::Activate:
      gDisplay.active = !e.minimised;
      break;
    case platform::EventType::Size:
      if (e.minimised) {
        gDisplay.active = false;
        break;
      }
      gDisplay.active = true;
      if (gDisplay.windowed) ShowAgain();
      break;
    case platform::EventType::Move:
      // The client area is asked for when needed; only the picture is shown again.
      if (gDisplay.active && gDisplay.windowed) ShowAgain();
      break;
    case platform::EventType::Refresh:
      InputState.redrawRequest = 1;
      ShowAgain();
      break;
    default:
      break;
  }
}

void ResetDisplay() {
  ReleaseDisplay();
  gDisplay = DisplayState{};
  PixelDepth = 32;
  SetConverterMode(kFrameWidth, kFrameHeight, 32);
}

}  // namespace kova
