// Start-up shared by the fuzz targets that draw text: the headless platform and the build's
// fonts as the Windows folder.
#pragma once

#include <cstdlib>

#include "text/glyph.h"
#include "text/text.h"

namespace kova::fuzz {

inline void SetUpTextDrawing(const char* binaryDir) {
  setenv("KOVA_PLATFORM", "headless", 1);
  setenv("KOVA_WINDIR", binaryDir, 1);
  WindowsFolderPath = binaryDir;
  InitGlyphRenderer();
}

}  // namespace kova::fuzz
