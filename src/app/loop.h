// The program's one loop: it runs the stack of screens (screens/screen.h), shows their frames
// at most once a display refresh, pumps the messages, steps the music player, hands the splash
// and the dialog their window's events, shows a screenshot's notice, and ends every screen when
// the program ends.
#pragma once

#include <memory>

#include "screens/screen.h"

namespace kova {

// Runs `screen`, and whatever it opens, until it has ended or the program ends.
void RunScreen(std::unique_ptr<Screen> screen);
// One pump outside any screen, as the loop's own (the last one, after the window has gone).
void PumpOnce();
// A function called after every pump of the loop, once its events are handled (tests watch
// the program through it); nullptr for none.
void SetPumpWatch(void (*watch)());
// The loop's pacing and watch back to their start (ResetApp).
void ResetLoop();

}  // namespace kova
