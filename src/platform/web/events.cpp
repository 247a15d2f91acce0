// Browser backend: the page's input queue read into the engine's events, cursors, and the pump
// that gives the browser its turn instead of waiting.
#include <emscripten.h>

#include "platform/web/web_driver.h"

// The page queues each input as ten numbers: type (the order of EventType), window, key
// code, shift, x, y, buttons, wheel, minimised, alt; positions already in frame pixels.
// clang-format off
EM_JS(int, kova_web_next_event, (int* out), {
  const e = KovaPage.takeEvent();
  if (!e) return 0;
  for (let i = 0; i < 10; i++) HEAP32[(out >> 2) + i] = e[i] | 0;
  return 1;
});
// kind 0: a wait of up to `waitMs` that input ends early; 1: the next display frame;
// 2: as soon as the browser has had its turn.
EM_JS(void, kova_web_yield, (int kind, int waitMs), {
  Asyncify.handleSleep(function(wakeUp) { KovaPage.yieldTurn(kind, wakeUp, waitMs); });
});
EM_JS(void, kova_web_set_cursor, (int shape), { KovaPage.setCursor(shape); });
// clang-format on

namespace kova::platform::detail {
namespace {

// Longest stretch of work between two turns of the browser (input, drawing, sound).
constexpr double kLongestTurnMs = 12.0;

}  // namespace

bool WebDriver::PollEvent(Event* event) {
  int raw[10];
  while (kova_web_next_event(raw)) {
    if (raw[0] < 0 || raw[0] > static_cast<int>(EventType::Move)) continue;
    if (raw[1] < kNoWindow || raw[1] > kDialogWindow) continue;
    Event e;
    e.type = static_cast<EventType>(raw[0]);
    e.window = static_cast<WindowId>(raw[1]);
    e.vk = raw[2];
    e.shift = raw[3] != 0;
    e.x = raw[4];
    e.y = raw[5];
    e.buttons = static_cast<uint32_t>(raw[6]);
    e.wheel = raw[7];
    e.minimised = raw[8] != 0;
    e.alt = raw[9] != 0;
    // Input for a window that is not up is dropped, as the desktop drops it.
    if (e.type != EventType::Quit) {
      if (e.window == kNoWindow) continue;
      if (e.window == kMainWindow && !mainExists_) continue;
      if (e.window == kSplashWindow && !splashExists_) continue;
      if (e.window == kDialogWindow && dialog_.width <= 0) continue;
      if (e.type == EventType::KeyDown && (e.vk <= 0 || e.vk > 0xFF)) continue;
    }
    *event = e;
    return true;
  }
  return false;
}

void WebDriver::Yield(bool frame, int waitMs) {
  kova_web_yield(frame ? 1 : waitMs > 0 ? 0 : 2, waitMs);
  presentedSinceYield_ = false;
  lastYieldMs_ = emscripten_get_now();
}

void WebDriver::PumpStep(int waitMs) {
  FeedAudio();
  // A presented frame is shown at the next display frame; an idle loop waits on a timer
  // that input cuts short; a busy one still lets the browser in every few milliseconds.
  if (presentedSinceYield_)
    Yield(true, 0);
  else if (waitMs > 0)
    Yield(false, waitMs < 100 ? waitMs : 100);
  else if (emscripten_get_now() - lastYieldMs_ > kLongestTurnMs)
    Yield(false, 0);
}

void WebDriver::SetCursor(int shape) {
  if (shape == cursor_) return;
  cursor_ = shape;
  kova_web_set_cursor(shape);
}

}  // namespace kova::platform::detail
