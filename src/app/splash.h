// The splash window shown while the magazine loads, and its outline from the configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "screens/screen.h"

namespace kova {

// One polygon of a splash outline: its vertices in picture pixels.
struct ShapePoint {
  int x = 0, y = 0;
};
using ShapePolygon = std::vector<ShapePoint>;
// The region of a splash outline: the polygons, filled together with the winding rule.
struct ShapeRegion {
  std::vector<ShapePolygon> polygons;
};

// Parses "x,y,x,y,...": each piece read with "%i" (a piece that does not parse reads 0), an x
// of -1 closes the polygon begun after the previous marker; points after the last marker and a
// lone trailing x are dropped.
ShapeRegion BuildShapeRegion(const char* text);
// The region as a width x height mask: 1 where a pixel's centre is wound around a non-zero
// number of times, else 0.
std::vector<uint8_t> FillShapeMask(const ShapeRegion& region, int width, int height);

// Set by a key or mouse button on the splash; never cleared but by ResetSplash.
extern int SplashSkip;

// Shows the splash picture ("!splash" "file") centred on the desktop, shaped by "!splash"
// "shape"; true if the splash is up, false after "No splash pic defined in kova.cfg or file not found!".
bool ShowSplash();
// The splash window procedure: a key or any mouse button sets SplashSkip; closing the splash
// sets it and QuitRequested.
void SplashWindowProc(const platform::Event& event);
// Destroys the splash window (if any).
void CloseSplash();
// The splash's screen: one pump to show it, then InitMagazine (*failed set when it fails),
// then the rest of "!splash" "pause" from the start of the loading, cut short by a key or a
// mouse button on the splash; closing the splash ends the program.
std::unique_ptr<Screen> LoadingScreen(bool* failed);
// Closes the splash and clears the skip flag (tests).
void ResetSplash();

}  // namespace kova
