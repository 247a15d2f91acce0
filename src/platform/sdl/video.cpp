// SDL backend: start-up, the main window with its streaming-texture back buffer, splash, dialog, boxes.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/cursors.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_driver.h"

namespace kova::platform::detail {
namespace {

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The texture format that shows the converter's output of `depth` as it is.
Uint32 TextureFormat(int depth) {
  switch (depth) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    // The converter puts green's top five bits in bits 6-10 and leaves bit 5 clear,
    // which 5-6-5 shows as the same colour.
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes B, G, R in memory
    case 32: return SDL_PIXELFORMAT_RGB888;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Copies width x height 0x00RRGGBB pixels (rows packed) into a surface of that size.
void CopyInto(SDL_Surface* surface, const uint32_t* pixels) {
  for (int row = 0; row < surface->h; ++row)
    std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch,
                pixels + static_cast<size_t>(row) * surface->w, static_cast<size_t>(surface->w) * 4);
}

// Names the window's class on X11 (WM_CLASS) the way the system names its window classes;
// other video systems have one name per program and keep it.
void SetWindowClass(SDL_Window* window, const char* className) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XClassHint hint;
  hint.res_name = const_cast<char*>("kova");
  hint.res_class = const_cast<char*>(className);
  XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

// The connection to the X server broke (the server ended, the session was closed): nothing
// more can be shown and no X call may run again, so the program ends here, without the
// exit handlers that would tear the backend down over the dead connection. Settings are
// always written whole (a file renamed over the old one), so none is left half-saved.
int OnDisplayLost(Display*) {
  static const char kLine[] = "kova: lost the connection to the display\n";
  ssize_t ignored = write(2, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

Driver* StartSdlDriver(std::string* error) {
  auto* d = new SdlDriver;
  if (!d->Start(error)) {
    delete d;
    return nullptr;
  }
  return d;
}

bool SdlDriver::Start(std::string* error) {
  // Windows sends mouse messages only while the pointer is over the client area.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Window surfaces (splash, dialog) are the system's own framebuffer, never a GL context.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The platform layer handles SIGTERM, SIGINT and SIGHUP itself, for every window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = SdlError("SDL cannot start video");
    return false;
  }
  // SDL falls back to an invisible "offscreen" display when there is none; a reader
  // would see nothing, so that counts as no display unless asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    *error =
        "no display to open a window on (set DISPLAY or WAYLAND_DISPLAY, or run with "
        "KOVA_PLATFORM=headless)";
    return false;
  }
  if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
  startMs_ = MonotonicMs();
  const char* boxes = std::getenv("KOVA_MESSAGEBOX");
  boxesToStderrOnly_ = boxes && std::strcmp(boxes, "stderr") == 0;
  const char* settings = std::getenv("KOVA_SETTINGS");
  ResetSettingsStore(settings && *settings ? settings : DefaultSettingsPath());
  for (int shape : kCursorShapes) {
    CursorPicture pic = MakeCursorPicture(shape);
    uint8_t data[kCursorSize * kCursorSize / 8] = {}, mask[kCursorSize * kCursorSize / 8] = {};
    for (int i = 0; i < kCursorSize * kCursorSize; ++i) {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
      if (pic.pixels[i] == 1) data[i / 8] |= bit;
      if (pic.pixels[i] != 0) mask[i / 8] |= bit;
    }
    cursors_.push_back(SDL_CreateCursor(data, mask, kCursorSize, kCursorSize, pic.hotX, pic.hotY));
  }
  return true;
}

SdlDriver::~SdlDriver() {
  CloseAudio();
  DestroyDialogWindow();
  DestroySplashWindow();
  DestroyBackBuffer();
  if (main_) SDL_DestroyWindow(main_);
  main_ = nullptr;
  for (SDL_Cursor* c : cursors_)
    if (c) SDL_FreeCursor(c);
  SDL_Quit();
}

PixelFormat SdlDriver::DesktopFormat() {
  PixelFormat f;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return f;
  int bpp = 0;
  Uint32 r, g, b, a;
  if (!SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a)) return f;
  f.bitsPerPixel = bpp == 15 ? 16 : bpp;
  f.redMask = r;
  f.greenMask = g;
  f.blueMask = b;
  return f;
}

void SdlDriver::DesktopSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
  }
}

void SdlDriver::UsableDesktop(int* x, int* y, int* width, int* height) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
    *x = r.x;
    *y = r.y;
    *width = r.w;
    *height = r.h;
    return;
  }
  *x = *y = 0;
  DesktopSize(width, height);
}

void SdlDriver::WatchDisplay(SDL_Window* window) {
  if (display_ || !window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) display_ = info.info.x11.display;
}

void SdlDriver::NotePlacement() {
  if (!main_ || !windowed_) return;
  Uint32 flags = SDL_GetWindowFlags(main_);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) return;
  Placement p;
  SDL_GetWindowPosition(main_, &p.x, &p.y);
  SDL_GetWindowSize(main_, &p.width, &p.height);
  if (p.width > 0 && p.height > 0) placement_ = p;
}

bool SdlDriver::MainWindowPlacement(int* x, int* y, int* width, int* height) {
  if (!main_) return false;
  NotePlacement();
  *x = placement_.x;
  *y = placement_.y;
  *width = placement_.width;
  *height = placement_.height;
  return placement_.width > 0 && placement_.height > 0;
}

// Puts an X window where it is asked to be. A window manager carries out SDL's full-screen
// requests by itself; without one nothing would move, so the window is also placed directly.
static void PlaceX11Window(SDL_Window* window, int x, int y, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(info.info.x11.display);
}

bool SdlDriver::SetMainWindowFullScreen(bool fullScreen) {
  if (!main_) return false;
  if (fullScreen == !windowed_) return true;
  if (fullScreen) {
    NotePlacement();
    SDL_SetWindowBordered(main_, SDL_FALSE);
    if (SDL_SetWindowFullscreen(main_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      SDL_SetWindowBordered(main_, SDL_TRUE);
      SetLastError(SdlError("cannot switch to full screen"));
      return false;
    }
    SDL_Rect r;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(main_), &r) == 0)
      PlaceX11Window(main_, r.x, r.y, r.w, r.h);
    windowed_ = false;
    return true;
  }
  if (SDL_SetWindowFullscreen(main_, 0) != 0) {
    SetLastError(SdlError("cannot leave full screen"));
    return false;
  }
  SDL_SetWindowBordered(main_, SDL_TRUE);
  if (placement_.width > 0 && placement_.height > 0) {
    SDL_SetWindowSize(main_, placement_.width, placement_.height);
    SDL_SetWindowPosition(main_, placement_.x, placement_.y);
    PlaceX11Window(main_, placement_.x, placement_.y, placement_.width, placement_.height);
  }
  windowed_ = true;
  return true;
}

bool SdlDriver::CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) {
  if (main_) DestroyMainWindow();
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  placement_ = Placement{x, y, width, height};
  if (!windowed) {
    // Full screen: a borderless window over the whole desktop, as the desktop's mode, so
    // it covers the screen even where no window manager carries out the full-screen request.
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = y = 0;
    DesktopSize(&width, &height);
  }
  main_ = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
  if (!main_) {
    SetLastError(SdlError("cannot create the window"));
    return false;
  }
  windowed_ = windowed;
  WatchDisplay(main_);
  SetWindowClass(main_, "DDExEngine");
  std::vector<uint32_t> icon = MakeIconPixels();
  if (SDL_Surface* s =
          SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(main_, s);
    SDL_FreeSurface(s);
  }
  return true;
}

void SdlDriver::ShowMainWindow() {
  if (!main_) return;
  SDL_ShowWindow(main_);
  SDL_RaiseWindow(main_);
}

void SdlDriver::DestroyMainWindow() {
  if (!main_) return;
  DestroyBackBuffer();
  SDL_DestroyWindow(main_);
  main_ = nullptr;
  Event quit;
  quit.type = EventType::Quit;
  quit.window = kMainWindow;
  Push(quit);
}

void SdlDriver::ClientSize(int* width, int* height) {
  *width = *height = 0;
  if (!main_ || (SDL_GetWindowFlags(main_) & SDL_WINDOW_MINIMIZED)) return;
  SDL_GetWindowSize(main_, width, height);
}

bool SdlDriver::OpenVideoDevice() {
  if (!main_) {
    SetLastError("no main window");
    return false;
  }
  if (renderer_) return true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  renderer_ = SDL_CreateRenderer(main_, -1, 0);
  if (!renderer_) {
    SetLastError(SdlError("cannot create the renderer"));
    return false;
  }
  // A renderer may re-create the window for its own needs; name its class again.
  SetWindowClass(main_, "DDExEngine");
  return true;
}

bool SdlDriver::CreateBackBuffer(int width, int height, int depth) {
  if (!renderer_) {
    SetLastError("no video device");
    return false;
  }
  Uint32 format = TextureFormat(depth);
  if (format == SDL_PIXELFORMAT_UNKNOWN) {
    SetLastError("unsupported depth");
    return false;
  }
  if (back_) SDL_DestroyTexture(back_);
  back_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!back_) {
    SetLastError(SdlError("cannot create the back buffer"));
    return false;
  }
  backWidth_ = width;
  backHeight_ = height;
  return true;
}

void SdlDriver::DestroyBackBuffer() {
  if (locked_ && back_) SDL_UnlockTexture(back_);
  locked_ = false;
  if (back_) SDL_DestroyTexture(back_);
  back_ = nullptr;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
}

bool SdlDriver::LockBackBuffer(void** pixels, int* pitch) {
  if (!back_ || locked_) return false;
  if (SDL_LockTexture(back_, nullptr, pixels, pitch) != 0) return false;
  locked_ = true;
  return true;
}

void SdlDriver::UnlockBackBuffer() {
  if (locked_ && back_) SDL_UnlockTexture(back_);
  locked_ = false;
}

void SdlDriver::PresentBackBuffer() {
  if (!main_ || !renderer_ || !back_) return;
  if (SDL_GetWindowFlags(main_) & SDL_WINDOW_MINIMIZED) return;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(main_, &w, &h);
  if (w < 1 || h < 1) return;
  PictureRect fit = FitPicture(w, h);
  // Sharp at whole-number scales, smooth in between.
  bool whole =
      backWidth_ > 0 && fit.width % backWidth_ == 0 && fit.width / backWidth_ * backHeight_ == fit.height;
  SDL_SetTextureScaleMode(back_, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst = {fit.x, fit.y, fit.width, fit.height};
  SDL_RenderCopy(renderer_, back_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

// ---------------------------------------------------------------- splash and dialog

bool SdlDriver::CreateSplashWindow(const uint32_t* pixels, int width, int height,
                                   const std::vector<uint8_t>& mask) {
  if (!pixels || width <= 0 || height <= 0 ||
      (!mask.empty() && mask.size() != static_cast<size_t>(width) * height)) {
    SetLastError("bad splash picture");
    return false;
  }
  DestroySplashWindow();
  int dw = 640, dh = 480;
  DesktopSize(&dw, &dh);
  int x = dw / 2 - width / 2, y = dh / 2 - height / 2;
  SimpleWindow& s = splash_;
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
  bool shaped = false;
  if (!mask.empty()) {
    s.window = SDL_CreateShapedWindow("", x, y, width, height, flags | SDL_WINDOW_HIDDEN);
    if (s.window) {
      SDL_Surface* shape = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
      if (shape) {
        for (int row = 0; row < height; ++row) {
          auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(shape->pixels) + row * shape->pitch);
          for (int col = 0; col < width; ++col)
            dst[col] = mask[static_cast<size_t>(row) * width + col] ? 0xFFFFFFFFu : 0;
        }
        SDL_WindowShapeMode mode;
        mode.mode = ShapeModeBinarizeAlpha;
        mode.parameters.binarizationCutoff = 128;
        shaped = SDL_SetWindowShape(s.window, shape, &mode) == 0;
        SDL_FreeSurface(shape);
      }
      if (!shaped) {
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
      }
    }
  }
  // A desktop that cannot shape windows shows the rectangle.
  if (!s.window) s.window = SDL_CreateWindow("", x, y, width, height, flags | SDL_WINDOW_HIDDEN);
  if (!s.window) {
    SetLastError(SdlError("cannot create the splash window"));
    return false;
  }
  WatchDisplay(s.window);
  SetWindowClass(s.window, "kovasplashscreen");
  s.width = width;
  s.height = height;
  s.image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
  if (!s.image) {
    SetLastError(SdlError("cannot draw the splash window"));
    DestroySimple(&s);
    return false;
  }
  CopyInto(s.image, pixels);
  SDL_ShowWindow(s.window);
  // Shaped windows are made off screen; put the splash where it belongs once it is mapped.
  SDL_SetWindowPosition(s.window, x, y);
  Redraw(&s);
  return true;
}

void SdlDriver::Redraw(SimpleWindow* w) {
  if (!w->window || !w->image) return;
  SDL_Surface* target = SDL_GetWindowSurface(w->window);
  if (!target) return;
  SDL_BlitSurface(w->image, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(w->window);
}

void SdlDriver::DestroySimple(SimpleWindow* w) {
  if (w->image) SDL_FreeSurface(w->image);
  if (w->window) SDL_DestroyWindow(w->window);
  *w = SimpleWindow{};
}

void SdlDriver::DestroySplashWindow() { DestroySimple(&splash_); }

bool SdlDriver::CreateDialogWindow(const char* caption, int width, int height) {
  if (width <= 0 || height <= 0) {
    SetLastError("bad dialog size");
    return false;
  }
  DestroyDialogWindow();
  int dw = 640, dh = 480;
  DesktopSize(&dw, &dh);
  SimpleWindow& d = dialog_;
  d.window =
      SDL_CreateWindow(caption ? caption : "", dw / 2 - width / 2, dh / 2 - height / 2, width, height, 0);
  if (!d.window) {
    SetLastError(SdlError("cannot create the dialog"));
    return false;
  }
  WatchDisplay(d.window);
  d.width = width;
  d.height = height;
  d.image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
  if (!d.image) {
    SetLastError(SdlError("cannot draw the dialog"));
    DestroySimple(&d);
    return false;
  }
  SDL_RaiseWindow(d.window);
  return true;
}

void SdlDriver::PresentDialog(const uint32_t* pixels, int width, int height) {
  if (!dialog_.window || !pixels || width != dialog_.width || height != dialog_.height) return;
  CopyInto(dialog_.image, pixels);
  Redraw(&dialog_);
}

void SdlDriver::DestroyDialogWindow() { DestroySimple(&dialog_); }

void SdlDriver::ShowMessageBox(const char* text, const char* caption) {
  if (boxesToStderrOnly_) return;
  // No owner window; the text is already on stderr should the box fail.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr);
}

// ---------------------------------------------------------------- time

uint32_t SdlDriver::Milliseconds() { return static_cast<uint32_t>(MonotonicMs()); }

int64_t SdlDriver::ProcessorClockMs() { return static_cast<int64_t>(MonotonicMs() - startMs_); }

LocalTime SdlDriver::Now() {
  time_t t = time(nullptr);
  tm local;
  localtime_r(&t, &local);
  return LocalTime{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace kova::platform::detail

namespace kova::platform {

const BackendEntry kDesktopBackends[kDesktopBackendCount] = {{"sdl", &detail::StartSdlDriver},
                                                             {"headless", &detail::StartHeadlessDriver}};

}  // namespace kova::platform
