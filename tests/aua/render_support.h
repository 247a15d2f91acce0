// Rendering test set-up: the build tree's fonts, the four pages, and pages drawn from markup.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "aua/layout.h"
#include "aua/render.h"
#include "aua_test_support.h"
#include "base/frame.h"
#include "text/glyph.h"
#include "text/text.h"
#include "ui/notice.h"

namespace kova {

// A copied link rectangle whose target string is its own, so it doesn't depend on the table
// GetLinks returned.
struct Box {
  int left, top, right, bottom;
  std::string target;
};

class RenderTest : public AuaTest {
 protected:
  void SetUp() override {
    AuaTest::SetUp();
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    WindowsFolderPath = KOVA_BINARY_DIR;
    InitGlyphRenderer();
    ASSERT_TRUE(menu_.Allocate());
    ASSERT_TRUE(StartNoticeLayer(menu_.frame()));
    frame_.assign(kFramePixels, 0);
  }
  void TearDown() override {
    FreeAUA(&doc_);
    EndNoticeLayer();
    AuaTest::TearDown();
  }

  // Parses the markup, draws page n over the viewer's text area and collects the links.
  int Render(const std::string& markup, int page = 0, AuaRect area = AuaRect{20, 25, 620, 430}) {
    FreeAUA(&doc_);
    EXPECT_EQ(ParseText(markup, &doc_), 1) << LastReport();
    doc_.textArea = area;
    std::fill(frame_.begin(), frame_.end(), 0u);
    int result = RenderAUA(Frame(frame_.data(), kFrameWidth, kFrameHeight), &doc_, page);
    boxes_.clear();
    int count = 0;
    LinkBox* links = GetLinks(&count, &doc_, page);
    for (int i = 0; i < count && links; ++i)
      boxes_.push_back(Box{links[i].left, links[i].top, links[i].right, links[i].bottom, links[i].target});
    return result;
  }
  // The box of the only link with this target.
  Box Of(const std::string& target) const {
    for (const Box& b : boxes_)
      if (b.target == target) return b;
    ADD_FAILURE() << "no link " << target;
    return Box{-1, -1, -1, -1, target};
  }
  uint32_t Pixel(int x, int y) const { return frame_[static_cast<size_t>(y) * kFrameWidth + x]; }
  // Pixels in the rectangle (x1..x2-1, y1..y2-1) that are not black.
  int Lit(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = std::max(0, y1); y < std::min(kFrameHeight, y2); ++y)
      for (int x = std::max(0, x1); x < std::min(kFrameWidth, x2); ++x) n += (Pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  }
  static int Space(int size = 10) {
    TextStyle s = DefaultTextStyle();
    s.size = size;
    ApplyStyle(s);
    return TextWidth(" ");
  }
  static int Width(const char* text, int size = 10) {
    TextStyle s = DefaultTextStyle();
    s.size = size;
    ApplyStyle(s);
    return TextWidth(text);
  }

  AuaDocument doc_;
  std::vector<uint32_t> frame_;
  FramePage menu_;  // the frame notices stand over
  std::vector<Box> boxes_;
};

// "<link w0>word</link> <link w1>word</link> ..." for n words.
inline std::string LinkedWords(int n, const std::string& word = "word", const std::string& prefix = "w") {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<link " + prefix + std::to_string(i) + ">" + word + "</link> ";
  return s;
}

// Writes an 8-bit RGB or RGBA PNG of the pixels (0xAARRGGBB; alpha used when `alpha`).
inline bool WritePng(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels, bool alpha) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; both structs and the file are released, but a
  // partly written file stays on disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Four bytes per pixel fit RGBA; RGB fills only the first 3 * w.
  std::vector<png_byte> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    size_t k = 0;
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      // Shifts give PNG's byte order on any machine: 0xFF654321 becomes 65 43 21, then FF with
      // alpha.
      row[k++] = static_cast<png_byte>(p >> 16);
      row[k++] = static_cast<png_byte>(p >> 8);
      row[k++] = static_cast<png_byte>(p);
      if (alpha) row[k++] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

}  // namespace kova
