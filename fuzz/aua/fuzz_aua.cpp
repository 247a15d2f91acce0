// Fuzz target: any bytes as an AUA article, parsed and every page laid out and drawn.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../text_env.h"
#include "aua/aua.h"
#include "aua/render.h"
#include "base/frame.h"
#include "base/report.h"
#include "text/glyph.h"
#include "text/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::SetUpTextDrawing(KOVA_BINARY_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> frame(kova::kFramePixels);
  // A fresh renderer for each input: the fonts of earlier inputs would otherwise fill the
  // font keys, and every later input would stop at "too many fonts!".
  kova::DoneGlyphRenderer();
  kova::InitGlyphRenderer();
  kova::ResetReports();
  kova::AuaDocument doc;
  if (kova::ParseAUA("fuzz.aua", reinterpret_cast<const char*>(data), size, &doc)) {
    doc.textArea = kova::AuaRect{20, 25, 620, 430};
    for (int page = 0; page < doc.pageCount; ++page) {
      kova::RenderAUA(kova::Frame(frame.data(), kova::kFrameWidth, kova::kFrameHeight), &doc, page);
      int count = 0;
      kova::GetLinks(&count, &doc, page);
    }
  }
  kova::FreeAUA(&doc);
  return 0;
}
