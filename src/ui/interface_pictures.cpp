// The interface pictures: their table, their release, and the article backdrop.
#include "ui/interface_pictures.h"

#include "base/frame.h"
#include "config/config.h"
#include "effects/effects.h"

namespace kova {

// Keeps the reader's frame pictures in one global set, ties each file to its place there through a
// table, and layers three of them into the article backdrop, leaving out those that have no
// pixels.
InterfacePictureSet InterfacePictures;

// The member pointer lets one loop serve all entries: InterfacePictures.*slot is the Picture an
// entry belongs to.
const InterfacePictureFile kInterfacePictureFiles[5] = {
    {"_full.jpg", "full", "- bitmap 'full' not found!", 640, 480, &InterfacePictureSet::full},
    {"_help1.jpg", "help1", "- bitmap 'help1' not found!", 640, 80, &InterfacePictureSet::help1},
    {"_help2.jpg", "help2", "- bitmap 'help2' not found!", 640, 80, &InterfacePictureSet::help2},
    {"_topbar.jpg", "topbar", "- bitmap 'topbar' not found!", 640, 20, &InterfacePictureSet::topbar},
    {"_help_ov.jpg", "helpov", "- bitmap 'helpov' not found!", 640, 480, &InterfacePictureSet::helpOverlay},
};

namespace {

void CopyIfLoaded(const Frame& frame, int x, int y, const Picture& p) {
  if (p.pixels != nullptr) CopyPicture(frame, x, y, p.pixels, p.width, p.height);
}

}  // namespace

void FreeInterfacePictures() {
  FreePicture(InterfacePictures.full);
  FreePicture(InterfacePictures.help1);
  FreePicture(InterfacePictures.help2);
  FreePicture(InterfacePictures.topbar);
  FreePicture(InterfacePictures.helpOverlay);
}

void DrawArticleBackdrop(const Frame& frame, bool withHelpBar) {
  if (frame.Empty()) return;
  CopyIfLoaded(frame, 0, 0, InterfacePictures.full);
  if (withHelpBar) CopyIfLoaded(frame, 0, 400, InterfacePictures.help2);
  // Copied after the full picture because both start at (0, 0) and the later copy lands on top.
  CopyIfLoaded(frame, 0, 0, InterfacePictures.topbar);
  const uint32_t dark = Config.backDarkColor;
  if (dark != 0) {
    // Comes last so that it works on the pictures already copied. The colour is split by bytes:
    // 0x102030 passes 16, 32 and 48.
    DarkArea(frame, 0, 20, kFrameWidth, 400, static_cast<int>(dark >> 16 & 0xFF),
             static_cast<int>(dark >> 8 & 0xFF), static_cast<int>(dark & 0xFF));
  }
}

}  // namespace kova
