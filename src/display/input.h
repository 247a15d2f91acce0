// Polled input of every screen, the message pump, the quit flag and the cursors.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kova {

struct InputStateData {
  int mouseX = 0, mouseY = 0;  // frame coordinates
  int leftDown = 0;
  int clickX = -1, clickY = -1;  // -1: no unconsumed click
  int rightDown = 0;
  int rightX = -1, rightY = -1;
  int wheel = 0;    // +1 toward the reader, -1 away
  int lastKey = 0;  // Windows virtual-key code; 0 none
  int redrawRequest = 0;
};

// The input fields, written by the pump, read and reset by the screens.
extern InputStateData InputState;
// Set when the main window has been destroyed; never cleared.
extern int QuitRequested;
// Set when the reader asks to leave the magazine from inside a screen (X or F9 in the
// article viewer); every screen loop ends on it. Never cleared but by ResetInput.
extern int LeaveRequested;

// Handles every waiting event. A loop that found nothing to do at its previous pump and
// presented nothing since waits for input first: at most kIdleWaitMs, less when a deadline is
// sooner (WakeWithin). The program's one loop (app/loop.h) is its caller.
void PumpMessages();
// Handles the events already waiting, without a pump step (the headless clock does not
// move and no script event falls due): for work that must
// notice a key or the end of the window while it runs.
void HandleWaitingEvents();
// One engine tick in milliseconds, and the longest idle wait of the pump.
constexpr int kTickMs = 20;
constexpr int kIdleWaitMs = 100;
// The next idle wait of the pump ends within `ms` milliseconds at the latest (a hold's
// end, say); a loop with a deadline calls it before each pump.
void WakeWithin(int ms);
// The same for a deadline `ticks` ticks away.
void WakeWithinTicks(int64_t ticks);
// Makes `shape` current at the next pump.
void RequestCursor(int shape);
// Makes `shape` current now (0: the current shape again).
void SetCursorShape(int shape);
int CurrentCursorShape();

// The events of the splash and the setup dialog gathered by the pumps since the last call,
// in order, for the screen that owns the window.
std::vector<platform::Event> TakeWindowEvents();

// Clears InputState, QuitRequested and LeaveRequested, the cursor state, the window events (tests).
void ResetInput();

// Windows virtual-key codes the screens test.
constexpr int kVkBack = 0x08, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kVkTab = 0x09;
constexpr int kVkF1 = 0x70;  // F1..F12 are 0x70..0x7B; letters and digits are their ASCII capitals
constexpr int kVkF11 = 0x7A, kVkF12 = 0x7B;  // full screen and screenshot, at every screen

}  // namespace kova
