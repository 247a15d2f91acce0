// The 3D outro's scroller: any bytes as its text file (the first byte picks the band's
// border), loaded through the file layer and drawn at offsets that bring every line on screen.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../text_env.h"
#include "../work_folder.h"
#include "base/frame.h"
#include "base/report.h"
#include "screens/outro3d.h"
#include "text/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::SetUpTextDrawing(KOVA_BINARY_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> frame(kova::kFramePixels);
  // A name inside the working folder, as an issue's scroller is named (the file layer refuses
  // absolute names); written in the target's own folder.
  static const std::string path = "scroller.txt";
  if (size == 0) return 0;
  kova::fuzz::WorkFolder folder("outro3d_scroller_fuzz");
  const int border = data[0] % (kova::kFrameHeight / 2 - 9);
  const int bandH = kova::kFrameHeight - 2 * border;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  kova::ResetReports();
  kova::ScrollerText text = kova::LoadScrollerText(path.c_str());
  if (text.count > 0) {
    uint32_t* band = frame.data() + static_cast<size_t>(kova::kFrameWidth) * border;
    kova::ResetText(kova::Frame(band, kova::kFrameWidth, bandH));
    kova::SelectFont("verdana", 0, 0, 0);
    kova::SetTextSize(10);
    kova::SetTextColor(255, 255, 255);
    // A step that is no multiple of the line spacing puts baselines at many rows.
    for (int top = kova::kFrameHeight + 10; top > -20 * text.count - 20; top -= 473)
      kova::DrawScroller(text, kova::Frame(band, kova::kFrameWidth, bandH), top);
  }
  kova::FreeScrollerText(text);
  return 0;
}
