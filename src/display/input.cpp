// The message pump, the input fields it fills, the quit flag and the cursor shapes.
#include "display/input.h"

#include "display/display.h"
#include "platform/platform.h"

namespace kova {

InputStateData InputState;
int QuitRequested = 0;
int LeaveRequested = 0;

namespace {

struct PumpState {
  int requestedCursor = 0;
  int currentCursor = platform::kCursorArrow;
  int wakeWithin = kIdleWaitMs;               // the next idle wait's limit (WakeWithin)
  std::vector<platform::Event> windowEvents;  // of the splash and the dialog, not yet taken
  bool lastPumpIdle = false;                  // the previous pump found no message
  unsigned presentedAtLastPump = 0;           // PresentedFrames() at the previous pump
};
PumpState gPump;  // cursor requests, window events and the idle flag of the pump

// The input half of the main window procedure.
void HandleMainInput(const platform::Event& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::KeyDown:
      // The window's own keys, at every screen; the screens never see them.
      if (e.vk == kVkF11 || (e.vk == kVkReturn && e.alt)) {
        ToggleFullScreen();
        break;
      }
      if (e.vk == kVkF12) {
        TakeScreenshot();
        break;
      }
      InputState.lastKey = e.vk;
      break;
    case EventType::MouseMove:
    case EventType::ButtonDown:
    case EventType::ButtonUp: {
      int cw = 0, ch = 0;
      platform::ClientSize(&cw, &ch);
      if (!DisplayActive() || cw < 1 || ch < 1) break;
      // Positions are the message's unsigned 16-bit halves, scaled back from the picture.
      const int cx = static_cast<int>(static_cast<uint32_t>(e.x) & 0xFFFF);
      const int cy = static_cast<int>(static_cast<uint32_t>(e.y) & 0xFFFF);
      const platform::PictureRect fit = platform::FitPicture(cw, ch);
      int left = (e.buttons & platform::kButtonLeft) ? 1 : 0;
      if (!fit.Contains(cx, cy)) {
        // The bars around the picture: no position and no click, only the buttons' state.
        InputState.leftDown = left;
        InputState.rightDown = (e.buttons & platform::kButtonRight) ? 1 : 0;
        break;
      }
      int x = (cx - fit.x) * kFrameWidth / fit.width;
      int y = (cy - fit.y) * kFrameHeight / fit.height;
      InputState.mouseX = x;
      InputState.mouseY = y;
      if (left && !InputState.leftDown) {
        InputState.clickX = x;
        InputState.clickY = y;
      }
      InputState.leftDown = left;
      int right = (e.buttons & platform::kButtonRight) ? 1 : 0;
      InputState.rightDown = right;
      if (right) {
        InputState.rightX = x;
        InputState.rightY = y;
      }
      break;
    }
    case EventType::Wheel:
      if (!DisplayActive()) break;
      InputState.wheel = e.wheel > 0 ? 1 : e.wheel < 0 ? -1 : 0;
      break;
    default: HandleDisplayEvent(e); break;
  }
}

void Dispatch(const platform::Event& e) {
  switch (e.window) {
    case platform::kMainWindow: HandleMainInput(e); break;
    case platform::kSplashWindow:
    case platform::kDialogWindow: gPump.windowEvents.push_back(e); break;
    default: break;
  }
}

// Handles every waiting event; true when there was one. Stops at a quit.
bool HandleEvents() {
  bool any = false;
  for (;;) {
    platform::Event e;
    bool handled = platform::PollEvent(&e);
    if (handled) {
      any = true;
      if (e.type == platform::EventType::Quit) {
        QuitRequested = 1;
        return true;
      }
      Dispatch(e);
    }
    if (gPump.requestedCursor) {
      SetCursorShape(gPump.requestedCursor);
      gPump.requestedCursor = 0;
    }
    if (!handled) return any;
  }
}

}  // namespace

void PumpMessages() {
  // A loop that found no message and showed nothing since the last pump is idle: it waits
  // for input, at most until its own deadline (WakeWithin). Loops that show frames (fades,
  // effects) never wait.
  int wait = 0;
  const unsigned presented = PresentedFrames();
  if (gPump.lastPumpIdle && presented == gPump.presentedAtLastPump) wait = gPump.wakeWithin;
  gPump.presentedAtLastPump = presented;
  gPump.wakeWithin = kIdleWaitMs;
  platform::PumpStep(wait < 0 ? 0 : wait);
  gPump.lastPumpIdle = !HandleEvents();
}

void HandleWaitingEvents() { HandleEvents(); }

void RequestCursor(int shape) { gPump.requestedCursor = shape; }

void SetCursorShape(int shape) {
  if (shape == 0) shape = gPump.currentCursor;
  gPump.currentCursor = shape;
  platform::SetCursor(shape);
}

int CurrentCursorShape() { return gPump.currentCursor; }

void WakeWithin(int ms) {
  if (ms < 0) ms = 0;
  if (ms < gPump.wakeWithin) gPump.wakeWithin = ms;
}

void WakeWithinTicks(int64_t ticks) {
  WakeWithin(ticks >= kIdleWaitMs / kTickMs + 1 ? kIdleWaitMs : static_cast<int>(ticks) * kTickMs);
}

std::vector<platform::Event> TakeWindowEvents() {
  std::vector<platform::Event> events;
  events.swap(gPump.windowEvents);
  return events;
}

void ResetInput() {
  InputState = InputStateData{};
  QuitRequested = 0;
  LeaveRequested = 0;
  gPump = PumpState{};
}

}  // namespace kova
