// Fuzz target of the font files as the text layer reads them: the first byte picks what the
// rest is, a TrueType file (selected as a face of the issue and drawn at a size from the second
// byte) or dos.fnt (loaded and drawn as a text screen of every code).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../text_env.h"
#include "../work_folder.h"
#include "base/report.h"
#include "text/text.h"
#include "text/textscreen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::SetUpTextDrawing(KOVA_BINARY_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kova::fuzz::WorkFolder folder("fuzz_fonts");
  const bool trueType = data[0] & 1;
  const char* file = trueType ? "fuzzface.ttf" : "dos.fnt";
  std::FILE* f = std::fopen(file, "wb");
  if (!f) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);
  static std::vector<uint32_t> frame(640 * 480);
  kova::ResetReports();
  if (trueType) {
    kova::ResetFontTable();
    kova::ResetText(kova::Frame(frame.data(), 640, 480));
    if (kova::SelectFont("fuzzface", data[0] & 2, data[0] & 4, data[0] & 8)) {
      kova::SetTextSize(1 + data[1] % 96);
      kova::SetTextColor(255, 255, 255);
      kova::Write("Ag\xC4\xE9 {|}~ 0123", 5, 100);
      kova::TextWidth("WWW iii");
    }
    kova::ResetFontTable();
  } else {
    kova::ResetDosFont();
    if (kova::LoadDosFont()) {
      kova::TextScreenDocument doc;
      doc.pageCount = 1;
      doc.columns = 80;
      doc.rows = 25;
      doc.cells.resize(2000);
      for (size_t i = 0; i < doc.cells.size(); ++i) {
        doc.cells[i].code = static_cast<uint8_t>(i);
        doc.cells[i].foreground = static_cast<uint8_t>(i % 16);
        doc.cells[i].background = static_cast<uint8_t>((i / 16) % 8);
      }
      kova::DrawTextScreen(kova::Frame(frame.data(), 640, 480), &doc);
    }
    kova::ResetDosFont();
  }
  std::remove(file);
  kova::ResetReports();
  return 0;
}
