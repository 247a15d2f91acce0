// The outro picture: cross-fade in over the last menu image, hold, fade out with the music.
#pragma once

#include <memory>

#include "screens/screen.h"

namespace kova {

// The outro picture screen, cross-faded in over the article page (the menu's last picture).
// With a 3D outro following, the picture stays and ends up in the article page; without one it
// fades to black with the music.
std::unique_ptr<Screen> OutroPictureScreen(ScreenPages& pages, bool outro3dFollows);

}  // namespace kova
