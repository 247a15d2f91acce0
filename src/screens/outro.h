// The outro picture: cross-fade in over the last menu image, hold, fade out with the music.
#pragma once

namespace kova {

// Runs the outro picture screen. With a 3D outro following, the picture stays and ends up in
// ArticlePage; without one it fades to black with the music.
void ShowOutroPicture(int outro3dFollows);

}  // namespace kova
