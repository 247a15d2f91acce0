// Browser backend: start-up, the canvas and its back buffer, splash, dialog, message boxes as
// an overlay, time, the settings in the browser's storage, links in a new tab and downloads.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/cursors.h"
#include "platform/web/web_driver.h"

// ---- the page's side (KovaPage in site/kova-page.js)

// clang-format off
EM_JS(void, kova_web_main_window, (const char* title, int shown), {
  KovaPage.mainWindow(UTF8ToString(title), shown !== 0);
});
// The page gets a view into the program's own memory here, not a copy, so it must be done with the
// pixels before rgba_ is written again or the heap moves. The splash and dialog calls use slice
// instead, because their pixel buffers are locals freed as soon as the caller returns.
EM_JS(void, kova_web_present, (const uint8_t* rgba, int width, int height), {
  KovaPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, kova_web_splash, (const uint8_t* rgba, int width, int height), {
  if (rgba) KovaPage.splash(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
  else KovaPage.splash(null, 0, 0);
});
// One call serves three purposes: a caption without pixels opens the dialog, pixels without a
// caption fill it, and neither, with a size of 0 by 0, closes it.
EM_JS(void, kova_web_dialog, (const char* caption, const uint8_t* rgba, int width, int height), {
  KovaPage.dialog(caption ? UTF8ToString(caption) : null,
                  rgba ? HEAPU8.slice(rgba, rgba + width * height * 4) : null, width, height);
});
// Modal as on the desktop: the program waits here until the reader presses OK.
EM_JS(void, kova_web_message_box, (const char* text, const char* caption), {
  const t = UTF8ToString(text);
  const c = UTF8ToString(caption);
  Asyncify.handleSleep(function(wakeUp) { KovaPage.messageBox(t, c).then(function() { wakeUp(); }); });
});
// Seconds since local midnight, 0 to 86399. All three parts come from one Date, so they cannot
// straddle a change of minute or hour.
EM_JS(int, kova_web_local_time, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
});
// HEAP32 is indexed in 4-byte units, hence the shift of the byte address; `size` must point at two
// ints.
EM_JS(int, kova_web_screen_size, (int* size), {
  HEAP32[size >> 2] = window.screen.width | 0;
  HEAP32[(size >> 2) + 1] = window.screen.height | 0;
  return 1;
});
// `want` is 1 for full screen and 0 for the window; MainWindowFullScreen passes -1 to ask for the
// present state.
EM_JS(int, kova_web_full_screen, (int want), { return KovaPage.fullScreen(want) ? 1 : 0; });
// Only null means that the setting is absent, so a stored 0 is still found. When it is absent,
// *value stays as the caller left it.
EM_JS(int, kova_web_setting_read, (const char* name, uint32_t* value), {
  const v = KovaPage.readSetting(UTF8ToString(name));
  if (v === null) return 0;
  HEAPU32[value >> 2] = v;
  return 1;
});
// A uint32_t reaches JavaScript as a signed number: 0xFFFFFFFF arrives as -1, and `>>> 0` turns it
// back into 4294967295.
EM_JS(int, kova_web_setting_write, (const char* name, uint32_t value), {
  return KovaPage.writeSetting(UTF8ToString(name), value >>> 0) ? 1 : 0;
});
EM_JS(int, kova_web_open_link, (const char* url), {
  return KovaPage.openLink(UTF8ToString(url)) ? 1 : 0;
});
EM_JS(int, kova_web_download, (const char* path, const char* name), {
  return KovaPage.download(UTF8ToString(path), UTF8ToString(name)) ? 1 : 0;
});
EM_JS(void, kova_web_define_cursor, (int shape, const uint8_t* pixels, int size, int hotX, int hotY), {
  KovaPage.defineCursor(shape, HEAPU8.slice(pixels, pixels + size * size), size, hotX, hotY);
});
// clang-format on

namespace kova::platform::detail {
namespace {

// 0x00RRGGBB pixels into the canvas's R, G, B, A bytes, `mask` (when given) as the alpha.
void ToRgba(const uint32_t* pixels, size_t count, const uint8_t* mask, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = pixels[i];
    out[4 * i] = static_cast<uint8_t>(p >> 16);
    out[4 * i + 1] = static_cast<uint8_t>(p >> 8);
    out[4 * i + 2] = static_cast<uint8_t>(p);
    // Alpha is all or nothing: a zero mask byte makes the pixel transparent, any other value
    // opaque. Without a mask the whole picture is opaque; a pixel 0x00FF8000 becomes FF, 80, 00,
    // FF.
    out[4 * i + 3] = mask && !mask[i] ? 0 : 255;
  }
}

}  // namespace

// The caller owns the driver it gets; null comes with the reason in *error.
Driver* StartWebDriver(std::string* error) {
  auto* d = new WebDriver;
  if (!d->Start(error)) {
    delete d;
    return nullptr;
  }
  return d;
}

bool WebDriver::Start(std::string* error) {
  // clang-format off
  const int pageThere = EM_ASM_INT({ return typeof KovaPage === 'object' ? 1 : 0; });
  // clang-format on
  if (!pageThere) {
    *error = "the page's script (KovaPage) is missing";
    return false;
  }
  startMs_ = emscripten_get_now();
  lastYieldMs_ = startMs_;
  for (int shape : kCursorShapes) {
    CursorPicture pic = MakeCursorPicture(shape);
    // The page is handed kCursorSize * kCursorSize bytes from this pointer whatever the vector
    // holds, so a picture of another size is skipped rather than read past its end.
    if (pic.pixels.size() == static_cast<size_t>(kCursorSize) * kCursorSize)
      kova_web_define_cursor(shape, pic.pixels.data(), kCursorSize, pic.hotX, pic.hotY);
  }
  return true;
}

WebDriver::~WebDriver() {
  CloseAudio();
  DestroyDialogWindow();
  DestroySplashWindow();
  DestroyMainWindow();
  // The program is over: the page says so (a page cannot close itself).
  EM_ASM({ KovaPage.readerEnded(); });
}

// Leaves the outputs untouched when the browser reports no usable size, so callers must fill in a
// fallback first, as UsableDesktop does with 640 by 480.
void WebDriver::DesktopSize(int* width, int* height) {
  int size[2] = {0, 0};
  kova_web_screen_size(size);
  if (size[0] > 0 && size[1] > 0) {
    *width = size[0];
    *height = size[1];
  }
}

void WebDriver::UsableDesktop(int* x, int* y, int* width, int* height) {
  *x = *y = 0;
  *width = 640;
  *height = 480;
  DesktopSize(width, height);
}

// The page is the window: full screen is the browser's (asked for while a key or click is
// fresh, as browsers require), a window is the page in its tab.
bool WebDriver::SetMainWindowFullScreen(bool fullScreen) {
  if (!mainExists_) return false;
  return kova_web_full_screen(fullScreen ? 1 : 0) != 0;
}

bool WebDriver::MainWindowFullScreen() { return mainExists_ && kova_web_full_screen(-1) != 0; }

bool WebDriver::MainWindowPlacement(int* x, int* y, int* width, int* height) {
  if (!mainExists_) return false;
  *x = *y = 0;
  ClientSize(width, height);
  return *width > 0 && *height > 0;
}

// Position, size and `windowed` have no effect here, since the page decides where the canvas goes.
// ClientSize takes its numbers from the back buffer instead.
bool WebDriver::CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) {
  mainExists_ = true;
  kova_web_main_window(title ? title : "", 0);
  return true;
}

void WebDriver::ShowMainWindow() {
  if (mainExists_) kova_web_main_window("", 1);
}

void WebDriver::DestroyMainWindow() {
  if (!mainExists_) return;
  // Must come while the back buffer may still exist: it also closes the video device, so a new
  // window starts again with OpenVideoDevice and then CreateBackBuffer.
  DestroyBackBuffer();
  mainExists_ = false;
  kova_web_main_window("", -1);
  // The queue the program reads next: the window is gone.
  EM_ASM({ KovaPage.queueQuit(); });
}

void WebDriver::ClientSize(int* width, int* height) {
  // The canvas is letter-boxed on the page and positions arrive in frame pixels, as in
  // full screen on the desktop.
  *width = mainExists_ ? (backWidth_ > 0 ? backWidth_ : 640) : 0;
  *height = mainExists_ ? (backHeight_ > 0 ? backHeight_ : 480) : 0;
}

// The order is main window, device, back buffer; each step refuses with SetLastError when the one
// before it is missing.
bool WebDriver::OpenVideoDevice() {
  if (!mainExists_) {
    SetLastError("no main window");
    return false;
  }
  deviceOpen_ = true;
  return true;
}

bool WebDriver::CreateBackBuffer(int width, int height, int depth) {
  if (!deviceOpen_) {
    SetLastError("no video device");
    return false;
  }
  if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
    SetLastError("unsupported depth");
    return false;
  }
  // The limit of 4096 keeps the int arithmetic below far from overflow: at four bytes a pixel the
  // largest buffer is 67108864 bytes.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    SetLastError("bad back buffer size");
    return false;
  }
  backWidth_ = width;
  backHeight_ = height;
  backDepth_ = depth;
  // Rounds each row up to a multiple of four bytes. With 101 pixels of two bytes, 202 + 3 = 205 is
  // cut to 204, so rows must be stepped by backPitch_ and not by the width.
  backPitch_ = (width * BytesPerPixel(depth) + 3) & ~3;
  back_.assign(static_cast<size_t>(backPitch_) * height, 0);
  rgba_.assign(static_cast<size_t>(width) * height * 4, 0);
  return true;
}

// Empties the vectors, which is what HasBackBuffer, LockBackBuffer and PresentBackBuffer test. The
// width and height stay, so ClientSize goes on giving the last frame size while the window exists.
void WebDriver::DestroyBackBuffer() {
  back_.clear();
  rgba_.clear();
  locked_ = false;
  deviceOpen_ = false;
}

// One lock at a time: a second call fails until UnlockBackBuffer. The pointer is good only until
// the buffer is created anew or destroyed.
bool WebDriver::LockBackBuffer(void** pixels, int* pitch) {
  if (back_.empty() || locked_) return false;
  locked_ = true;
  *pixels = back_.data();
  *pitch = backPitch_;
  return true;
}

void WebDriver::PresentBackBuffer() {
  if (!mainExists_ || back_.empty()) return;
  std::vector<uint32_t> row(static_cast<size_t>(backWidth_));
  // Converts in two steps per row, from the buffer's depth to 32-bit pixels and then to canvas
  // bytes. The source advances by backPitch_ with its padding, the target by exactly four bytes a
  // pixel, because the canvas takes rows without gaps.
  for (int y = 0; y < backHeight_; ++y) {
    ExpandRow(backDepth_, back_.data() + static_cast<size_t>(y) * backPitch_, row.data(), backWidth_);
    ToRgba(row.data(), row.size(), nullptr, rgba_.data() + static_cast<size_t>(y) * backWidth_ * 4);
  }
  kova_web_present(rgba_.data(), backWidth_, backHeight_);
  presentedSinceYield_ = true;
}

// ---------------------------------------------------------------- splash and dialog

bool WebDriver::CreateSplashWindow(const uint32_t* pixels, int width, int height,
                                   const std::vector<uint8_t>& mask) {
  // A mask must hold one byte for each pixel, since ToRgba reads it with the pixel's index; an
  // empty one means a fully opaque splash.
  if (!pixels || width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
      (!mask.empty() && mask.size() != static_cast<size_t>(width) * height)) {
    SetLastError("bad splash picture");
    return false;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  ToRgba(pixels, static_cast<size_t>(width) * height, mask.empty() ? nullptr : mask.data(), rgba.data());
  kova_web_splash(rgba.data(), width, height);
  splashExists_ = true;
  return true;
}

void WebDriver::DestroySplashWindow() {
  if (!splashExists_) return;
  kova_web_splash(nullptr, 0, 0);
  splashExists_ = false;
}

bool WebDriver::CreateDialogWindow(const char* caption, int width, int height) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    SetLastError("bad dialog size");
    return false;
  }
  // A width above 0 is also the sign that a dialog exists, for DialogWindowExists and
  // DestroyDialogWindow, so it is set only after the size check.
  dialog_.width = width;
  dialog_.height = height;
  kova_web_dialog(caption ? caption : "", nullptr, width, height);
  return true;
}

void WebDriver::PresentDialog(const uint32_t* pixels, int width, int height) {
  // The picture must have exactly the size given to CreateDialogWindow; another size is dropped
  // without an error.
  if (!pixels || width != dialog_.width || height != dialog_.height) return;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  ToRgba(pixels, static_cast<size_t>(width) * height, nullptr, rgba.data());
  kova_web_dialog(nullptr, rgba.data(), width, height);
}

void WebDriver::DestroyDialogWindow() {
  if (dialog_.width <= 0) return;
  kova_web_dialog(nullptr, nullptr, 0, 0);
  dialog_ = DialogState{};
}

void WebDriver::ShowMessageBox(const char* text, const char* caption) {
  kova_web_message_box(text ? text : "", caption ? caption : "");
  // The browser had its turn while the box was open, so the time since the last yield counts from
  // now.
  lastYieldMs_ = emscripten_get_now();
}

// ---------------------------------------------------------------- time

uint32_t WebDriver::Milliseconds() {
  // Going through 64 bits makes the count wrap modulo 2^32, after about 49.7 days; converting a
  // double too large for uint32_t directly is undefined. Measure spans by unsigned subtraction,
  // which survives the wrap.
  return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

// This is elapsed time since Start, including time spent waiting, not processor time used.
int64_t WebDriver::ProcessorClockMs() { return static_cast<int64_t>(emscripten_get_now() - startMs_); }

LocalTime WebDriver::Now() {
  int s = kova_web_local_time();
  // For 50000 seconds: 50000 / 3600 = 13 hours, 833 % 60 = 53 minutes and 50000 % 60 = 20 seconds.
  return LocalTime{s / 3600, s / 60 % 60, s % 60};
}

// ---------------------------------------------------------------- settings, links, files

bool WebDriver::ReadOwnSetting(const char* name, uint32_t* value) {
  return kova_web_setting_read(name, value) != 0;
}

bool WebDriver::WriteOwnSetting(const char* name, uint32_t value) {
  if (kova_web_setting_write(name, value)) return true;
  SetLastError("the browser keeps no settings for this page");
  return false;
}

// Failures are explained in *error, not through SetLastError as in the functions around it; on
// success *error is not touched.
bool WebDriver::OpenLink(const char* target, std::string* error) {
  // Only web addresses leave the page; anything else (files, javascript:, data:) is refused.
  if (!IsWebLink(target)) {
    *error = std::string("refused link target '") + target + "'";
    return false;
  }
  if (!kova_web_open_link(target)) {
    *error = "the browser opened no tab";
    return false;
  }
  return true;
}

bool WebDriver::OfferDownload(const char* path, const char* name) {
  if (kova_web_download(path, name)) return true;
  SetLastError(std::string("cannot offer ") + name);
  return false;
}

}  // namespace kova::platform::detail
