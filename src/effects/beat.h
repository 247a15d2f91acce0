// The hidden beat effect: sprites, tiles, rings and flashes over a still page, in time with the
// beat clock (134 beats per minute).
//
// The pictures, the work frame buffer and the ready flag are the beat pictures of the screen
// effects (effects.h); without them (ready flag clear) nothing is drawn. Main thread only.
#pragma once

#include <cstdint>

namespace kova {

// Set by RestartBeatEffect: the next drawing captures the frame as the background.
extern int BeatRestartPending;

// Draws one frame of the effect into a frame buffer of the beat pictures' frame size.
void DrawBeatEffect(uint32_t* frame);
// The next DrawBeatEffect takes its background from the frame (when the pictures are ready).
void RestartBeatEffect();
// The beat clock starts counting from now.
void ResetBeatClock();

}  // namespace kova
