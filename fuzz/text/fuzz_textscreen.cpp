// Fuzzes text-screen files: the first three bytes pick the page and the frame size, the rest is
// the file, loaded through the file layer and drawn.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../work_folder.h"
#include "text/textscreen.h"

namespace {

// A bitmap font whose codes have varied ink, in the working folder.
bool WriteFont() {
  std::FILE* f = std::fopen("dos.fnt", "wb");
  if (!f) return false;
  for (int i = 0; i < 8 + 256 * 14; ++i) std::fputc(i * 37 & 0xFF, f);
  return std::fclose(f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::fuzz::WorkFolder folder("fuzz_textscreen");
  static const bool ready = WriteFont();
  if (!ready) std::abort();
  if (size < 3) return 0;
  std::FILE* f = std::fopen("screen.txt", "wb");
  if (!f) return 0;
  std::fwrite(data + 3, 1, size - 3, f);
  std::fclose(f);

  kova::TextScreenDocument doc;
  if (kova::LoadTextScreens("screen.txt", &doc)) {
    if (doc.pageCount > 0 && doc.cells.size() != static_cast<size_t>(doc.pageCount) * 2000) std::abort();
    doc.currentPage = static_cast<int8_t>(data[0]);
    const int width = 1 + data[1] * 3, height = 1 + data[2] * 2;
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
    kova::DrawTextScreen(kova::Frame(frame.data(), width, height), &doc);
    kova::FreeTextScreens(&doc);
  }
  return 0;
}
