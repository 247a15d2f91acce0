// The main window's display: opening it, Present, and its activate/size/refresh/close handling.
#include "display/display.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "display/input.h"
#include "platform/platform.h"

namespace kova {

int PixelDepth = 32;

namespace {

struct DisplayState {
  bool windowed = true;
  int width = kFrameWidth, height = kFrameHeight;
  bool active = true;
  bool suspended = false;
  const uint32_t* lastPage = nullptr;  // identity only: the refresh re-shows the back buffer
  std::vector<uint32_t> shown;         // the last presented frame as composed (screenshots)
  unsigned presented = 0;              // frames presented since the start
  bool noticeWaiting = false;          // a screenshot's notice not yet taken
  std::string notice[2];
  // The window's place as read from the settings store at the open (x, y, width, height).
  int placement[4] = {0, 0, 0, 0};
  bool placementStored = false;
};
DisplayState gDisplay;  // the display of the one main window

const char* const kPlacementNames[4] = {"window x", "window y", "window width", "window height"};
constexpr int kMinWindowSide = 64, kMaxWindowSide = 16384;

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
  static const char* const kLines[] = {
      "-> DirectDrawCreate", "-> SetCooperativeLevel", "-> CreateSurface",        "-> CreateClipper",
      "-> SetHwnd",          "-> SetClipper",          "-> Generating BackBuffer"};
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
    platform::Log(platform::LogCategory::Video, platform::LogPriority::Error,
                  ("display: " + platform::LastError()).c_str());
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

// Where the window goes: the stored place when it is sound and shows on the desktop, the
// stored size centred when only the place is off, else the first start's size, centred.
void ChooseWindowPlace(int width, int height, int* x, int* y, int* w, int* h) {
  int ux = 0, uy = 0, uw = 0, uh = 0;
  platform::UsableDesktop(&ux, &uy, &uw, &uh);
  uint32_t v[4];
  gDisplay.placementStored = true;
  for (int i = 0; i < 4; ++i)
    if (!platform::ReadSetting(kPlacementNames[i], &v[i])) gDisplay.placementStored = false;
  if (gDisplay.placementStored)
    for (int i = 0; i < 4; ++i) gDisplay.placement[i] = static_cast<int32_t>(v[i]);
  const int* p = gDisplay.placement;
  if (gDisplay.placementStored && p[2] >= kMinWindowSide && p[2] <= kMaxWindowSide &&
      p[3] >= kMinWindowSide && p[3] <= kMaxWindowSide) {
    *w = p[2];
    *h = p[3];
    bool overlaps = int64_t{p[0]} + p[2] > ux && p[0] < int64_t{ux} + uw && int64_t{p[1]} + p[3] > uy &&
                    p[1] < int64_t{uy} + uh;
    *x = overlaps ? p[0] : ux + uw / 2 - *w / 2;
    *y = overlaps ? p[1] : uy + uh / 2 - *h / 2;
    return;
  }
  int scale = WindowScale(width, height, uw, uh);
  *w = width * scale;
  *h = height * scale;
  *x = ux + uw / 2 - *w / 2;
  *y = uy + uh / 2 - *h / 2;
}

// Keeps the window's place as a window for the next start; one write, and none when
// nothing changed.
void StorePlacement() {
  int p[4];
  if (!platform::MainWindowPlacement(&p[0], &p[1], &p[2], &p[3])) return;
  if (gDisplay.placementStored && std::memcmp(p, gDisplay.placement, sizeof p) == 0) return;
  platform::SettingValue values[4];
  for (int i = 0; i < 4; ++i) values[i] = {kPlacementNames[i], static_cast<uint32_t>(p[i])};
  if (platform::WriteSettings(values, 4)) {
    std::memcpy(gDisplay.placement, p, sizeof p);
    gDisplay.placementStored = true;
  }
}

}  // namespace

int WindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight) {
  if (frameWidth < 1 || frameHeight < 1) return 1;
  int64_t sx = int64_t{desktopWidth} * 9 / (int64_t{frameWidth} * 10);
  int64_t sy = int64_t{desktopHeight} * 9 / (int64_t{frameHeight} * 10);
  int64_t s = sx < sy ? sx : sy;
  return s < 1 ? 1 : s > 64 ? 64 : static_cast<int>(s);
}

bool OpenDisplay(int width, int height, int depth, int windowed, const char* title) {
  gDisplay.windowed = windowed != 0;
  gDisplay.width = width;
  gDisplay.height = height;
  gDisplay.lastPage = nullptr;
  gDisplay.shown.clear();
  SetConverterMode(width, height, depth);
  SetCursorShape(platform::kCursorArrow);
  int wx = 0, wy = 0, ww = width, wh = height;
  ChooseWindowPlace(width, height, &wx, &wy, &ww, &wh);
  if (!windowed) {
    if (!platform::CreateMainWindow(title, wx, wy, ww, wh, false)) {
      ReportReason();
      return false;
    }
    platform::ShowMainWindow();
    gDisplay.active = true;
    if (!platform::OpenVideoDevice()) {
      ReportReason();
      CodeBox();
      ReleaseDisplay();
      platform::DestroyMainWindow();
      return false;
    }
    // The mode's format decides the depth; a depth no surface has (a stored 8, say)
    // is an unsupported video mode.
    platform::PixelFormat f = FormatOfDepth(depth);
    int classified = ClassifyPixelFormat(f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask);
    if (classified == 0) {
      ReportReason();
      Box("Videomode not supported!\nPlease switch to a 16, 24 or 32 BPP mode.");
      return false;
    }
    if (!platform::CreateBackBuffer(width, height, classified)) {
      FailAndClose("Display mode not supported!\nPlease select different bit depth");
      return false;
    }
    PixelDepth = classified;
    SetConverterMode(width, height, PixelDepth);
    return true;
  }

  if (!platform::CreateMainWindow(title, wx, wy, ww, wh, true)) {
    ReportReason();
    return false;
  }
  gDisplay.active = true;
  if (!platform::OpenVideoDevice()) {
    ReportReason();
    StepTrail(kStepDevice);
    ReleaseDisplay();
    platform::DestroyMainWindow();
    return false;
  }
  platform::PixelFormat f = platform::DesktopFormat();
  int classified = ClassifyPixelFormat(f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask);
  if (classified == 0) {
    Box("Videomode not supported!\nPlease switch to a 16, 24 or 32 BPP mode.");
    return false;
  }
  PixelDepth = classified;
  SetConverterMode(width, height, PixelDepth);
  if (!platform::CreateBackBuffer(width, height, PixelDepth)) {
    ReportReason();
    StepTrail(kStepBackBuffer);
    ReleaseDisplay();
    platform::DestroyMainWindow();
    return false;
  }
  platform::ShowMainWindow();
  return true;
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
    gDisplay.shown.resize(static_cast<size_t>(w) * h);
    std::memcpy(gDisplay.shown.data(), page, sizeof(uint32_t) * static_cast<size_t>(pixelCount));
  }
  ++gDisplay.presented;
  platform::PresentBackBuffer();
}

const uint32_t* ShownFrame() { return gDisplay.shown.empty() ? nullptr : gDisplay.shown.data(); }

unsigned PresentedFrames() { return gDisplay.presented; }

bool TakeScreenshotNotice(std::string* line1, std::string* line2) {
  if (!gDisplay.noticeWaiting) return false;
  gDisplay.noticeWaiting = false;
  *line1 = gDisplay.notice[0];
  *line2 = gDisplay.notice[1];
  return true;
}

void ToggleFullScreen() {
  if (!platform::MainWindowExists()) return;
  bool fullScreen = !platform::MainWindowFullScreen();
  if (!platform::SetMainWindowFullScreen(fullScreen)) {
    ReportReason();
    return;
  }
  gDisplay.windowed = !fullScreen;
  platform::WriteSetting("windowed", fullScreen ? 0 : 1);
  ShowAgain();
}

void TakeScreenshot() {
  const uint32_t* frame = ShownFrame();
  if (!frame || gDisplay.width != kFrameWidth || gDisplay.height != kFrameHeight) return;
  std::string name, error;
  bool saved = platform::SaveScreenshot(frame, &name, &error);
  if (!saved)
    platform::Log(platform::LogCategory::Video, platform::LogPriority::Error,
                  ("screenshot: " + error).c_str());
  gDisplay.noticeWaiting = true;
  gDisplay.notice[0] = saved ? "Screenshot saved: " + name : "Screenshot not saved:";
  gDisplay.notice[1] = saved ? "" : error;
}

void SuspendPresenting() { gDisplay.suspended = true; }

bool DisplayActive() { return gDisplay.active; }

bool HasPresentedPage() { return gDisplay.lastPage != nullptr; }

void DestroyDisplayWindow() {
  if (!platform::MainWindowExists()) return;
  StorePlacement();
  ReleaseDisplay();
  platform::DestroyMainWindow();
}

void HandleDisplayEvent(const platform::Event& e) {
  switch (e.type) {
    case platform::EventType::Close:
      // The default handling destroys the window; its destroy handling releases the display.
      DestroyDisplayWindow();
      break;
    case platform::EventType::Activate: gDisplay.active = !e.minimised; break;
    case platform::EventType::Size:
      if (e.minimised) {
        gDisplay.active = false;
        break;
      }
      gDisplay.active = true;
      // Full screen changes size too now (switched at run time): the bars follow in both.
      ShowAgain();
      break;
    case platform::EventType::Move:
      // The client area is asked for when needed; only the picture is shown again.
      if (gDisplay.active && gDisplay.windowed) ShowAgain();
      break;
    case platform::EventType::Refresh:
      InputState.redrawRequest = 1;
      ShowAgain();
      break;
    default: break;
  }
}

void ResetDisplay() {
  ReleaseDisplay();
  gDisplay = DisplayState{};
  PixelDepth = 32;
  SetConverterMode(kFrameWidth, kFrameHeight, 32);
}

void ResetDisplayLayer() {
  ResetDisplay();
  ResetInput();
}

namespace {

// A fatal report releases the display before its box, then makes Present inert and destroys the
// window (which queues the quit message, so the next pump raises QuitRequested).
void CloseForFatalReport() {
  SuspendPresenting();
  DestroyDisplayWindow();
}
[[maybe_unused]] const bool kFatalCallsSet =
    (SetFatalDisplayCalls({&ReleaseDisplay, &CloseForFatalReport}), true);

}  // namespace

}  // namespace kova
