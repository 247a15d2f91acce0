// Test helper: the globals of every library up to a layer back to their start values, lowest
// layer first, so a fixture names the layer it runs on instead of each global it touched.
//
// A helper leaves the layers above its own as they are (a picture freed below may still be named
// by a notice above until that layer is reset): call the one of the highest layer the test uses.
// Its program must link every library up to that layer.
//
// The platform is not in the chain: the libraries release what they hold of it (the back buffer,
// the windows, the audio device) through calls that would start a backend again once it is gone.
// A test that runs a backend resets its layer, then the platform (ResetAll does both).
#pragma once

#include "app/magazine.h"
#include "aua/aua.h"
#include "audio/music.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "effects/effects.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "text/text.h"
#include "ui/notice.h"
#include "vfs/archive.h"

namespace kova::test {

// The fatal reports and the clock marks.
inline void ResetThroughBase() { ResetReports(); }

// And the data archive.
inline void ResetThroughVfs() {
  ResetThroughBase();
  ResetDataArchive();
}

// And kova.cfg's table, playlist and values.
inline void ResetThroughConfig() {
  ResetThroughVfs();
  ResetConfig();
}

// And the picture byte limit.
inline void ResetThroughPicture() {
  ResetThroughConfig();
  ResetPicture();
}

// And the display, the input state and the pages.
inline void ResetThroughDisplay() {
  ResetThroughPicture();
  ResetDisplayLayer();
}

// And the glyph renderer, the font table and the bitmap font.
inline void ResetThroughText() {
  ResetThroughDisplay();
  ResetTextLayer();
}

// And the beat pictures.
inline void ResetThroughEffects() {
  ResetThroughText();
  ResetEffects();
}

// And the notice layer and the interface pictures.
inline void ResetThroughUi() {
  ResetThroughEffects();
  ResetUi();
}

// And the AUA library's layout, links, save folder and parse position.
inline void ResetThroughAua() {
  ResetThroughUi();
  ResetAua();
}

// And the mixer, the plug-in host, the sound effects and the sound switch.
inline void ResetThroughAudio() {
  ResetThroughAua();
  ResetAudio();
}

// And the 3D library's outro scene, errors, fog and contexts.
inline void ResetThroughGraphics3d() {
  ResetThroughAudio();
  ResetGraphics3d();
}

// And the screens' topic index, clock font, hidden mode, outro watch and music player.
inline void ResetThroughScreens() {
  ResetThroughGraphics3d();
  ResetScreens();
}

// And the magazine's objects, the setup dialog's state and the splash.
inline void ResetThroughApp() {
  ResetThroughScreens();
  ResetApp();
}

// Every library, then the platform.
inline void ResetAll() {
  ResetThroughApp();
  platform::ResetPlatform();
}

}  // namespace kova::test
