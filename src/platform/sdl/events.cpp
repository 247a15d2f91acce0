// SDL backend: events translated into the engine's (Windows virtual-key codes, button bits), the
// wait for input, cursors.
#include <poll.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/sdl/sdl_driver.h"

namespace kova::platform::detail {
namespace {

int VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    // The punctuation keys of a US layout, as Windows names them.
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS:
    case SDLK_PLUS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_LGUI: return 0x5B;
    case SDLK_RGUI: return 0x5C;
    case SDLK_APPLICATION: return 0x5D;
    // Any other key is still a key for the screens that take any key: Windows' code for
    // a key without a name of its own.
    default: return 0xFF;
  }
}

uint32_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kButtonLeft;
    case SDL_BUTTON_RIGHT: return kButtonRight;
    case SDL_BUTTON_MIDDLE: return kButtonMiddle;
    default: return 0;
  }
}

}  // namespace

WindowId SdlDriver::IdOf(uint32_t sdlWindowId) const {
  SDL_Window* w = SDL_GetWindowFromID(sdlWindowId);
  if (!w) return kNoWindow;
  if (w == main_) return kMainWindow;
  if (w == splash_.window) return kSplashWindow;
  if (w == dialog_.window) return kDialogWindow;
  return kNoWindow;
}

// Keeps a position inside the window's client area.
void SdlDriver::MousePosition(WindowId id, int* x, int* y) const {
  int w = 0, h = 0;
  if (id == kMainWindow) {
    SDL_GetWindowSize(main_, &w, &h);
  } else if (id == kSplashWindow) {
    w = splash_.width, h = splash_.height;
  } else if (id == kDialogWindow) {
    w = dialog_.width, h = dialog_.height;
  }
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  if (w > 0 && *x >= w) *x = w - 1;
  if (h > 0 && *y >= h) *y = h - 1;
}

bool SdlDriver::Translate(const SDL_Event& in) {
  Event e;
  switch (in.type) {
    case SDL_QUIT:
      // The session ending: the user closing the program.
      Push(EndSignalEvent(dialog_.window, main_, splash_.window));
      return true;
    case SDL_WINDOWEVENT: {
      e.window = IdOf(in.window.windowID);
      if (e.window == kNoWindow) return false;
      switch (in.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          e.type = EventType::Close;
          Push(e);
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          if (e.window == kSplashWindow) Redraw(&splash_);
          if (e.window == kDialogWindow) Redraw(&dialog_);
          e.type = EventType::Refresh;
          Push(e);
          return true;
        case SDL_WINDOWEVENT_MOVED:
          if (e.window == kMainWindow) NotePlacement();
          e.type = EventType::Move;
          Push(e);
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (e.window == kMainWindow) NotePlacement();
          e.type = EventType::Size;
          SDL_GetWindowSize(SDL_GetWindowFromID(in.window.windowID), &e.width, &e.height);
          Push(e);
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          e.type = EventType::Activate;
          e.minimised = true;
          Push(e);
          e.type = EventType::Size;
          Push(e);
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          e.type = EventType::Size;
          SDL_GetWindowSize(SDL_GetWindowFromID(in.window.windowID), &e.width, &e.height);
          Push(e);
          e.type = EventType::Activate;
          Push(e);
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.type = EventType::Activate;
          e.minimised =
              (SDL_GetWindowFlags(SDL_GetWindowFromID(in.window.windowID)) & SDL_WINDOW_MINIMIZED) != 0;
          Push(e);
          return true;
        default: return false;
      }
    }
    case SDL_KEYDOWN:
      e.window = IdOf(in.key.windowID);
      e.vk = VirtualKeyOf(in.key.keysym.sym);
      e.shift = (in.key.keysym.mod & KMOD_SHIFT) != 0;
      e.alt = (in.key.keysym.mod & KMOD_ALT) != 0;
      if (e.window == kNoWindow || e.vk == 0) return false;
      e.type = EventType::KeyDown;
      Push(e);
      return true;
    case SDL_MOUSEMOTION:
      e.window = IdOf(in.motion.windowID);
      if (e.window == kNoWindow || in.motion.which == SDL_TOUCH_MOUSEID) return false;
      e.type = EventType::MouseMove;
      e.x = in.motion.x;
      e.y = in.motion.y;
      MousePosition(e.window, &e.x, &e.y);
      e.buttons = buttons_;
      Push(e);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      e.window = IdOf(in.button.windowID);
      uint32_t bit = ButtonBit(in.button.button);
      if (e.window == kNoWindow || bit == 0) return false;
      if (in.type == SDL_MOUSEBUTTONDOWN) {
        buttons_ |= bit;
        e.type = EventType::ButtonDown;
      } else {
        buttons_ &= ~bit;
        e.type = EventType::ButtonUp;
      }
      e.x = in.button.x;
      e.y = in.button.y;
      MousePosition(e.window, &e.x, &e.y);
      e.buttons = buttons_;
      Push(e);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      e.window = IdOf(in.wheel.windowID);
      int y = in.wheel.y;
      if (in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (e.window == kNoWindow || y == 0) return false;
      e.type = EventType::Wheel;
      // SDL counts away from the reader as positive.
      e.wheel = y > 0 ? -1 : 1;
      SDL_GetMouseState(&e.x, &e.y);
      MousePosition(e.window, &e.x, &e.y);
      e.buttons = buttons_;
      Push(e);
      return true;
    }
    default: return false;
  }
}

bool SdlDriver::PollEvent(Event* event) {
  SDL_Event in;
  while (pending_.empty() && SDL_PollEvent(&in)) Translate(in);
  if (pending_.empty()) return false;
  *event = pending_.front();
  pending_.pop_front();
  return true;
}

void SdlDriver::PumpStep(int waitMs) {
  if (TakeEndSignal()) Push(EndSignalEvent(dialog_.window, main_, splash_.window));
  if (waitMs > 0 && pending_.empty()) WaitForInput(waitMs);
}

void SdlDriver::WaitForInput(int ms) {
  SDL_PumpEvents();
  // Anything SDL has queued (the poll sentinel aside) is input to handle now.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) || SDL_HasEvents(SDL_USEREVENT, SDL_LASTEVENT))
    return;
  if (!display_) {
    // Not on X11: SDL's own wait, leaving the event in the queue.
    SDL_WaitEventTimeout(nullptr, ms);
    return;
  }
  // On X11 the wait is a poll on the connection itself. SDL_WaitEventTimeout would arm a
  // wake-up that another thread sends to a window over a second connection, which can
  // reach the server after the window is gone (BadWindow, and the default X error handler
  // ends the program).
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  XFlush(display_);
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {EndSignalFd(), POLLIN, 0}};
  poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
}

int SdlDriver::RefreshIntervalMs() {
  SDL_DisplayMode mode;
  int hz = 0;
  if (main_ && SDL_GetWindowDisplayMode(main_, &mode) == 0) hz = mode.refresh_rate;
  if (hz < 20 || hz > 1000) hz = 60;  // none reported (Xvfb) or not believable
  return 1000 / hz;
}

void SdlDriver::Sleep(int ms) { SDL_Delay(static_cast<Uint32>(ms)); }

void SdlDriver::SetCursor(int shape) {
  // Screens ask for their cursor at every pump; the X server hears only of changes.
  if (shape == cursorShape_) return;
  cursorShape_ = shape;
  int index = -1;
  for (int i = 0; i < int(sizeof kCursorShapes / sizeof *kCursorShapes); ++i)
    if (kCursorShapes[i] == shape) index = i;
  if (index < 0 || !cursors_[index]) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_SetCursor(cursors_[index]);
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace kova::platform::detail
