// A paragraph in several faces, sizes, colours and styles, compared with a checked-in picture.
//
// The comparison is exact (no tolerance): glyph coverage is quantised to five levels and drawn
// with integer arithmetic, so the same FreeType gives the same pixels. If FreeType's hinting
// changes, look at the new frame and rewrite the picture: kova_text_golden_tests --update-golden.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "text/text.h"
#include "text_fixture.h"

namespace kova::test {
namespace {

bool updateGolden = false;

const fs::path kGolden = fs::path(KOVA_SOURCE_DIR) / "tests/fixtures/text/paragraph.png";

bool WritePng(const fs::path& path, const std::vector<uint32_t>& pixels, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x];
      row[3 * x] = (p >> 16) & 255, row[3 * x + 1] = (p >> 8) & 255, row[3 * x + 2] = p & 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool ReadPng(const fs::path& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  *width = image.width, *height = image.height;
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return true;
}

class GoldenTest : public TextTest {};

TEST_F(GoldenTest, ParagraphInMixedStyles) {
  // A dark blue-to-purple gradient shows both the added white and the blended colours.
  std::vector<uint32_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame[y * 640 + x] = (x / 8) << 16 | 0x10 << 8 | (0x30 + y / 4);
  ResetText(Frame(frame.data(), 640, 480));

  struct Run {
    const char* face;
    int size, bold, italic, underline;
    uint32_t colour;
    const char* text;
  } runs[] = {
      {"verdana", 20, 1, 0, 0, 0xFFFFFF, "KOVA text engine"},
      {"verdana", 10, 0, 0, 0, 0xFFFFFF, "Plain ten-point text, white over the gradient,"},
      {"verdana", 10, 0, 1, 0, 0xFFD080, "italic in amber,"},
      {"verdana", 10, 1, 1, 1, 0x80FF80, "bold italic underlined,"},
      {"cour", 12, 0, 0, 0, 0xC0C0FF, "monospaced 12 pt: for (i = 0; i < 10; ++i)"},
      {"verdana", 14, 0, 0, 1, 0xFFFFFE, "near-white blended 14 pt, underlined"},
      {"verdana", 8, 0, 0, 0, 0xFFFFFF,
       "Small print: ISO 8859-1 \xE9t\xE9, na\xEFve, Stra\xDF"
       "e, \xC5ngstr\xF6m, \xA9 \xBD \xB1"},
      {"Verdana", 28, 1, 0, 0, 0xFF4040, "Red 28 bold"},
      {"verdana", 11, 0, 1, 0, 0x000000, "black italic on the light band"},
  };
  int top = 12;
  for (const Run& r : runs) {
    const int ppem = (r.size * 96 + 36) / 72;
    const int y = top + ppem;
    top = y + ppem / 3 + 8;
    TextStyle style = DefaultTextStyle();
    std::snprintf(style.face, sizeof style.face, "%s", r.face);
    style.size = r.size;
    style.red = (r.colour >> 16) & 255, style.green = (r.colour >> 8) & 255, style.blue = r.colour & 255;
    style.bold = r.bold, style.italic = r.italic, style.underline = r.underline;
    ASSERT_EQ(ApplyStyle(style), 1) << r.text;
    // Word by word, as the article layout writes; the last run goes on a light band.
    if (r.colour == 0) std::fill(frame.begin() + (y - 14) * 640, frame.begin() + (y + 6) * 640, 0xE0E0D0u);
    int x = 20;
    std::string text = r.text;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      x = Write(word.c_str(), x, y);
      if (end < text.size()) x = Write(" ", x, y);
      at = end + 1;
    }
    EXPECT_EQ(x, 20 + TextWidth(r.text)) << r.text;
  }
  // Glyphs across the edges: white is clipped; a coloured glyph is skipped when its box leaves
  // the frame's pixels as one run, so one that crosses the left edge but not the top is drawn
  // wrapped to the end of the row above (the yellow E at the right).
  SetTextColor(255, 255, 255);
  SetTextSize(24);
  Write("Edge", 600, 478);
  SetTextColor(255, 255, 0);
  Write("Edge", -10, 470);

  for (uint32_t& p : frame) p &= 0xFFFFFF;
  if (updateGolden) {
    fs::create_directories(kGolden.parent_path());
    ASSERT_TRUE(WritePng(kGolden, frame, 640, 480));
    GTEST_SKIP() << "rewrote " << kGolden;
  }
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(kGolden, &want, &w, &h)) << "cannot read " << kGolden;
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int differ = 0, first = -1;
  for (int i = 0; i < 640 * 480; ++i)
    if (frame[i] != want[i]) differ += 1, first = first < 0 ? i : first;
  if (differ) WritePng(fs::path(KOVA_BINARY_DIR) / "paragraph.actual.png", frame, 640, 480);
  EXPECT_EQ(differ, 0) << "first at (" << first % 640 << ", " << first / 640 << "): got " << std::hex
                       << (first >= 0 ? frame[first] : 0) << ", want " << (first >= 0 ? want[first] : 0)
                       << "; this run's frame is paragraph.actual.png in the build folder";
}

}  // namespace
}  // namespace kova::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--update-golden") == 0) kova::test::updateGolden = true;
  return RUN_ALL_TESTS();
}
