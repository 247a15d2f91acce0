// Polled input of every screen, the message pump, the quit flag and the cursors.
#pragma once

#include <cstdint>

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

// Handles every waiting event, then runs one step of the music player. A loop that
// found nothing to do at its previous pump and presented nothing since waits for
// input first: at most kIdleWaitMs, less when a deadline is sooner (WakeWithin, the
// music player's next step).
void PumpMessages();
// Handles the events already waiting, without a pump step (the headless clock does not
// move and no script event falls due) and without the music's step: for work that must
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

// The music player's step, registered by the audio layer (PumpMessages calls it), and
// the milliseconds until the player next needs a step (the pump waits no longer).
void SetMusicUpdateHook(void (*hook)());
void SetMusicWakeHook(int (*hook)());
// The window procedure of the splash or the setup dialog, registered by its
// owner; PumpMessages hands it every event of that window (nullptr: none).
using WindowHandler = void (*)(const platform::Event& event);
void SetWindowHandler(platform::WindowId window, WindowHandler handler);

// Clears InputState, QuitRequested and LeaveRequested, the cursor state, the hooks (tests).
void ResetInput();

// Windows virtual-key codes the screens test.
constexpr int kVkBack = 0x08, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kVkTab = 0x09;
constexpr int kVkF1 = 0x70;  // F1..F12 are 0x70..0x7B; letters and digits are their ASCII capitals
constexpr int kVkF11 = 0x7A, kVkF12 = 0x7B;  // full screen and screenshot, at every screen

}  // namespace kova
