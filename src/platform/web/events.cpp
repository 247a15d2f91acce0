// Browser backend: the page's input queue read into the engine's events, cursors, and the pump
// that gives the browser its turn instead of waiting.
#include <emscripten.h>

#include "platform/web/web_driver.h"

// The page queues each input as nine numbers: type (the order of EventType), window, key
// code, shift, x, y, buttons, wheel, minimised; positions already in frame pixels.
EM_JS(int, kova_web_next_event, (int* out), {
  const e = KovaPage.takeEvent();
  if (!e) return 0;
  for (let i = 0; i < 9; i++) HEAP32[(out >> 2) + i] = e[i] | 0;
  return 1;
});
// kind 0: the shortest timer (an idle pump); 1: the next display frame; 2: at once.
EM_JS(void, kova_web_yield, (int kind), {
  Asyncify.handleSleep(function(wakeUp) { KovaPage.yieldTurn(kind, wakeUp); });
});
EM_JS(void, kova_web_set_cursor, (int shape), { KovaPage.setCursor(shape); });

namespace kova::platform::detail {
namespace {

// Longest stretch of work between two turns of the browser (input, drawing, sound).
constexpr double kLongestTurnMs = 12.0;

}  // namespace

bool WebDriver::PollEvent(Event* event) {
  int raw[9];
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

void WebDriver::Yield(bool frame) {
  kova_web_yield(frame ? 1 : 2);
  presentedSinceYield_ = false;
  lastYieldMs_ = emscripten_get_now();
}

void WebDriver::PumpStep(bool idle) {
  FeedAudio();
  // A presented frame is shown at the next display frame; an idle loop sleeps on a timer;
  // a busy one still lets the browser in every few milliseconds.
  if (presentedSinceYield_) {
    Yield(true);
  } else if (idle) {
    kova_web_yield(0);
    lastYieldMs_ = emscripten_get_now();
  } else if (emscripten_get_now() - lastYieldMs_ > kLongestTurnMs) {
    Yield(false);
  }
}

void WebDriver::SetCursor(int shape) {
  if (shape == cursor_) return;
  cursor_ = shape;
  kova_web_set_cursor(shape);
}

}  // namespace kova::platform::detail
