// The long-lived objects of a run: pages, interface pictures, 3D engine, clock font, glyph
// renderer, topic index and sound effects, created under the splash and freed at shutdown.
#pragma once

#include <cstddef>

#include "base/frame.h"
#include "screens/screen.h"

namespace kova {

class tz3D;
class tzTextureManager;

// What InitMagazine made besides the pages and pictures (which live with their own modules).
struct MagazineObjects {
  // The screens' pages, and the view of them the screens are made with.
  FramePage menuPage, articlePage, screenPage;
  ScreenPages pages;
  unsigned char* workBlock = nullptr;  // 512 KiB for the 3D scene code
  tz3D* engine = nullptr;
  tzTextureManager* textures = nullptr;
  bool clockFontLoaded = false;
  bool glyphRendererStarted = false;
  bool effectsLoaded = false;  // the sound effects were attempted (sound was on)
};
extern MagazineObjects Magazine;

constexpr size_t kWorkBlockSize = 524288;

// The font files start-up tests, in its order; the first one missing stops the program.
extern const char* const kRequiredFonts[5];

// Creates everything in order; false after its fatal report.
bool InitMagazine();
// Frees whatever InitMagazine made, in order; safe after a half-way stop and twice.
void FreeMagazine();
// Every global of the app library back to its start: FreeMagazine, ResetSetup, ResetSplash
// (tests).
void ResetApp();

}  // namespace kova
