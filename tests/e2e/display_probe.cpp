// A small program on the display core for whole-program tests: opens the display, draws a
// test page, and reports on stdout what reaches InputState until the window is closed.
//
//   display_probe [--fullscreen] [--depth N] [--seconds N] [--splash]
//
// With --splash it first shows a 200 x 200 splash shaped as the triangle above its
// diagonal (x >= y), prints "splash up", waits for a key or button on it, prints
// "splash skipped" and closes it.
//
// Prints "open DEPTH CLIENTWxCLIENTH" once the window is up, then one line per input:
// "key VK", "click X Y", "right X Y", "wheel N"; "quit" when QuitRequested rose, and exits 0.
// Exits 1 when the display does not open, 2 when N seconds (platform time) pass first.
// Like the main menu it presents only when something changed (a click, a refresh), so it
// idles between events; at the end it prints "cpu C wall W" (milliseconds used / passed).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/input.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

// Colour bands with a white cross where the last click landed.
void DrawPage(std::vector<uint32_t>& page, int markX, int markY) {
  for (int y = 0; y < kova::kFrameHeight; ++y)
    for (int x = 0; x < kova::kFrameWidth; ++x)
      page[y * kova::kFrameWidth + x] = (static_cast<uint32_t>(x * 255 / 639) << 16) |
                                        (static_cast<uint32_t>(y * 255 / 479) << 8) |
                                        ((x / 80 + y / 60) % 2 ? 0x80u : 0x20u);
  if (markX < 0) return;
  for (int d = -10; d <= 10; ++d) {
    int x = markX + d, y = markY + d;
    if (x >= 0 && x < kova::kFrameWidth) page[markY * kova::kFrameWidth + x] = 0x00FFFFFF;
    if (y >= 0 && y < kova::kFrameHeight) page[y * kova::kFrameWidth + markX] = 0x00FFFFFF;
  }
}

bool gSplashSkipped = false;  // a key or button reached the splash

void SplashHandler(const kova::platform::Event& e) {
  using kova::platform::EventType;
  if (e.type == EventType::KeyDown || e.type == EventType::ButtonDown) gSplashSkipped = true;
}

// Shows the triangle splash until it is keyed or clicked; false on timeout.
bool RunSplash(int seconds) {
  const int size = 200;
  std::vector<uint32_t> pixels(size * size, 0x00C02020);
  std::vector<uint8_t> mask(size * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) mask[y * size + x] = x >= y ? 1 : 0;
  if (!kova::platform::CreateSplashWindow(pixels.data(), size, size, mask)) {
    std::fprintf(stderr, "display_probe: %s\n", kova::platform::LastError().c_str());
    return false;
  }
  std::printf("splash up\n");
  std::fflush(stdout);
  uint32_t start = kova::platform::Milliseconds();
  while (!gSplashSkipped && kova::platform::Milliseconds() - start < static_cast<uint32_t>(seconds) * 1000u) {
    kova::PumpMessages();
    for (const kova::platform::Event& e : kova::TakeWindowEvents()) SplashHandler(e);
  }
  kova::platform::DestroySplashWindow();
  if (!gSplashSkipped) return false;
  std::printf("splash skipped\n");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool windowed = true, splash = false;
  int depth = 32, seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--fullscreen")) {
      windowed = false;
    } else if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) {
      depth = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--splash")) {
      splash = true;
    } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "display_probe: unknown argument '%s'\n", argv[i]);
      return 64;
    }
  }
  if (!kova::platform::Init(kova::platform::kDesktopBackends, kova::platform::kDesktopBackendCount)) {
    std::fprintf(stderr, "display_probe: %s\n", kova::platform::LastError().c_str());
    return 1;
  }
  kova::platform::CatchEndSignals();
  if (splash && !RunSplash(seconds)) return 2;
  if (!kova::OpenDisplay(640, 480, depth, windowed ? 1 : 0, "KOVA")) return 1;
  std::vector<uint32_t> page(kova::kFramePixels);
  DrawPage(page, -1, -1);
  kova::Present(page.data(), kova::kFramePixels);
  kova::PumpMessages();
  int cw = 0, ch = 0;
  kova::platform::ClientSize(&cw, &ch);
  std::printf("open %d %dx%d\n", kova::PixelDepth, cw, ch);
  std::fflush(stdout);
  uint32_t start = kova::platform::Milliseconds();
  clock_t cpuStart = clock();
  int status = 2;
  bool dirty = false;
  while (kova::platform::Milliseconds() - start < static_cast<uint32_t>(seconds) * 1000u) {
    if (dirty || kova::InputState.redrawRequest) {
      kova::Present(page.data(), kova::kFramePixels);
      dirty = false;
      kova::InputState.redrawRequest = 0;
    }
    kova::PumpMessages();
    if (kova::QuitRequested) {
      std::printf("quit\n");
      status = 0;
      break;
    }
    kova::InputStateData& in = kova::InputState;
    if (in.lastKey) std::printf("key %d\n", in.lastKey);
    if (in.clickX != -1) {
      std::printf("click %d %d\n", in.clickX, in.clickY);
      DrawPage(page, in.clickX, in.clickY);
      dirty = true;
    }
    if (in.rightX != -1 && !in.rightDown) std::printf("right %d %d\n", in.rightX, in.rightY);
    if (in.wheel) std::printf("wheel %d\n", in.wheel);
    if (in.rightX != -1 && !in.rightDown) in.rightX = in.rightY = -1;
    in.lastKey = 0;
    in.clickX = in.clickY = -1;
    in.wheel = 0;
    std::fflush(stdout);
  }
  std::printf("cpu %ld wall %u\n", static_cast<long>((clock() - cpuStart) * 1000 / CLOCKS_PER_SEC),
              kova::platform::Milliseconds() - start);
  kova::ReleaseDisplay();
  kova::DestroyDisplayWindow();
  kova::platform::Shutdown();
  return status;
}
