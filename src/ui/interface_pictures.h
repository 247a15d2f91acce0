// The interface pictures: the five pictures of the reader's own frame, loaded at start-up, and
// the article backdrop made of them. Main thread only.
#pragma once

#include <cstdint>

#include "picture/picture.h"

#include "base/frame.h"
namespace kova {

// The five interface pictures, loaded at start-up ("_full.jpg", "_help1.jpg", "_help2.jpg",
// "_topbar.jpg", "_help_ov.jpg") and shared by the screens, the notice layer and the
// article backdrop.
struct InterfacePictureSet {
  Picture full;
  Picture help1;
  Picture help2;
  Picture topbar;
  Picture helpOverlay;
};
extern InterfacePictureSet InterfacePictures;  // filled by start-up, freed at shutdown

// The files of the five, the name and the whole message start-up gives each when it is
// missing ("- bitmap 'full' not found!"), the size the screens' layout draws them at, and
// the member of InterfacePictureSet it loads into.
struct InterfacePictureFile {
  const char* file;
  const char* name;
  const char* missingMessage;
  int width;
  int height;
  Picture InterfacePictureSet::*slot;
};
extern const InterfacePictureFile kInterfacePictureFiles[5];  // in start-up's order of tests
// Frees the five pictures (any of them may be missing) and clears them.
void FreeInterfacePictures();

// The article viewer's background in a 640 x 480 frame: "_full.jpg" at (0, 0), with the help
// bar "_help2.jpg" at (0, 400), "_topbar.jpg" at (0, 0), then rows 20..399 darkened by the
// "!backdark" "color" unless it is 0. Missing pictures are skipped.
void DrawArticleBackdrop(const Frame& frame, bool withHelpBar);

}  // namespace kova
