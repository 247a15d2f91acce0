// The title picture: fade in from black, hold, cross-fade into the main menu.
#pragma once

namespace kova {

// Runs the title screen; returns when it is done, skipped ("!titlepic" "file" empty, "pause"
// 0, picture missing) or interrupted. A picture that is not 640 x 480 is fatal.
void ShowTitle();

// The step of a fade of `seconds` after `ticks` ticks: trunc(ticks x 5.12 / seconds); a fade
// of no length (or less) is over at once (256).
int FadeStep(int ticks, float seconds);

}  // namespace kova
