// The title picture: fade in from black, hold, cross-fade into the main menu.
#pragma once

#include <memory>

#include "screens/screen.h"

namespace kova {

// The title screen, which composes the menu it cross-fades into in the menu page; it ends at once when
// skipped ("!titlepic" "file" empty, "pause" 0, picture missing). A picture that is not 640 x 480 is fatal.
std::unique_ptr<Screen> TitleScreen(ScreenPages& pages);

}  // namespace kova
