// The outro picture: cross-fade in over the last menu image, hold, fade out with the music.
#pragma once

#include <memory>

#include "screens/screen.h"

namespace kova {

// The outro picture screen. With a 3D outro following, the picture stays and ends up in
// ArticlePage; without one it fades to black with the music.
std::unique_ptr<Screen> OutroPictureScreen(bool outro3dFollows);

}  // namespace kova
