// Text-screen files: pages, attributes and colours, where a page lands, and the bitmap font.
#include <fstream>

#include "text/textscreen.h"
#include "text_fixture.h"

namespace kova::test {
namespace {

class TextScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/kova_textscreen_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    fs::create_directories("data");
    ResetDosFont();
  }
  void TearDown() override {
    FreeTextScreens(&doc_);
    ResetDosFont();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // A font whose code 1 is all ink, code 2 a checkerboard (ink where row + column is even,
  // bit 7 leftmost), and every other code empty.
  static void WriteTestFont(const char* path) {
    std::vector<unsigned char> f(8 + 256 * 14, 0);
    for (int r = 0; r < 14; ++r) {
      f[8 + 1 * 14 + r] = 0xFF;
      f[8 + 2 * 14 + r] = r % 2 ? 0x55 : 0xAA;
    }
    Write(path, f);
  }
  static void Write(const char* path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // `pages` pages of blank cells with attribute 0 and the given cells set.
  static std::vector<unsigned char> Screen(size_t bytes) { return std::vector<unsigned char>(bytes, 0); }
  static void SetCell(std::vector<unsigned char>* s, int page, int row, int column, int code, int attribute) {
    const size_t at = page * 4000 + (row * 80 + column) * 2;
    (*s)[at] = static_cast<unsigned char>(code);
    (*s)[at + 1] = static_cast<unsigned char>(attribute);
  }
  TextScreenDocument doc_;
  fs::path dir_, old_;
};

TEST_F(TextScreenTest, PageCountsFromTheFileSize) {
  WriteTestFont("data/dos.fnt");
  struct Case {
    size_t bytes;
    int result, pages;
  } cases[] = {{8000, 1, 2}, {4800, 1, 1}, {4001, 0, 0}, {3920, 1, 0}, {0, 1, 0}, {4080, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write("screen.txt", Screen(c.bytes));
    TextScreenDocument doc;
    EXPECT_EQ(LoadTextScreens("screen.txt", &doc), c.result);
    if (c.result) {
      EXPECT_EQ(doc.pageCount, c.pages);
      EXPECT_EQ(doc.cells.size(), static_cast<size_t>(c.pages) * 2000);
      EXPECT_EQ(doc.columns, 80);
      EXPECT_EQ(doc.rows, 25);
      EXPECT_EQ(doc.currentPage, 0);
    }
    FreeTextScreens(&doc);
  }
}

TEST_F(TextScreenTest, CellsSplitTheAttributeAndRowsPastTheLastPageAreDropped) {
  WriteTestFont("dos.fnt");  // the working folder is the second place looked at
  std::vector<unsigned char> s = Screen(8000 + 400);
  SetCell(&s, 1, 3, 5, 0xC9, 0x1F);
  SetCell(&s, 0, 24, 79, 'z', 0xF0);
  s[8000] = 'x';
  Write("SCREEN.BIN", s);
  ASSERT_EQ(LoadTextScreens("screen.bin", &doc_), 1);
  ASSERT_EQ(doc_.pageCount, 2);
  const TextCell& a = doc_.cells[2000 + 3 * 80 + 5];
  EXPECT_EQ(a.code, 0xC9);
  EXPECT_EQ(a.foreground, 15);
  EXPECT_EQ(a.background, 1);
  const TextCell& b = doc_.cells[1999];
  EXPECT_EQ(b.code, 'z');
  EXPECT_EQ(b.foreground, 0);
  EXPECT_EQ(b.background, 15);
  EXPECT_STREQ(doc_.fileName, "screen.bin");
}

TEST_F(TextScreenTest, MissingFilesGiveZero) {
  Write("screen.txt", Screen(4000));
  EXPECT_EQ(LoadTextScreens("screen.txt", &doc_), 0) << "no dos.fnt";
  WriteTestFont("data/dos.fnt");
  EXPECT_EQ(LoadTextScreens("nothere.txt", &doc_), 0);
  std::string longName(100, 'n');
  Write(longName.c_str(), Screen(4000));
  ASSERT_EQ(LoadTextScreens(longName.c_str(), &doc_), 1);
  EXPECT_EQ(std::string(doc_.fileName), longName.substr(0, 63));
}

TEST_F(TextScreenTest, AttributesPickPaletteColoursAndBlackIsNotWritten) {
  WriteTestFont("data/dos.fnt");
  std::vector<unsigned char> s = Screen(4000);
  SetCell(&s, 0, 0, 0, 1, 0x1F);  // all ink, white on blue
  SetCell(&s, 0, 0, 1, 0, 0x1F);  // no ink: blue ground
  SetCell(&s, 0, 0, 2, 1, 0x07);  // all ink, light grey on black
  SetCell(&s, 0, 0, 3, 0, 0x07);  // no ink on black: nothing
  SetCell(&s, 0, 1, 0, 2, 0x4E);  // checkerboard, yellow on dark red
  Write("s.txt", s);
  ASSERT_EQ(LoadTextScreens("s.txt", &doc_), 1);
  std::vector<uint32_t> frame = Filled(0x123456);
  DrawTextScreen(Frame(frame.data(), 640, 480), &doc_);
  auto cell = [&](int row, int column, int px, int py) {
    return frame[(30 + 14 * row + py) * 640 + 80 + 6 * column + px];
  };
  for (int py = 0; py < 14; ++py)
    for (int px = 0; px < 6; ++px) {
      ASSERT_EQ(cell(0, 0, px, py), 0xFEFEFEu);
      ASSERT_EQ(cell(0, 1, px, py), 0x00007Fu);
      ASSERT_EQ(cell(0, 2, px, py), 0xC0C0C0u);
      ASSERT_EQ(cell(0, 3, px, py), 0x123456u);
      ASSERT_EQ(cell(1, 0, px, py), (px + py) % 2 ? 0x7F0000u : 0xFEFE00u) << px << "," << py;
    }
  // A font byte's two low bits are not drawn: cell 0 ends after six columns.
  EXPECT_EQ(frame[30 * 640 + 80 + 6], 0x00007Fu);
}

TEST_F(TextScreenTest, PageIsCentredFromRowThirtyAndClipped) {
  WriteTestFont("data/dos.fnt");
  std::vector<unsigned char> s = Screen(8000);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) SetCell(&s, 1, r, c, 0, 0x90);  // page 2: blue ground everywhere
  Write("s.txt", s);
  ASSERT_EQ(LoadTextScreens("s.txt", &doc_), 1);
  struct Case {
    int width, height, page;
    int left, top, right, bottom;  // -1: nothing drawn
  } cases[] = {
      {640, 480, 1, 80, 30, 559, 379}, {701, 480, 1, 110, 30, 589, 379}, {100, 200, 1, 0, 30, 99, 199},
      {640, 480, 0, -1, -1, -1, -1},  // attribute 0 everywhere: black on black
      {640, 480, 2, -1, -1, -1, -1},  // no such page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " page " << c.page);
    doc_.currentPage = c.page;
    std::vector<uint32_t> frame = Filled(0, c.width, c.height);
    DrawTextScreen(Frame(frame.data(), c.width, c.height), &doc_);
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        if (frame[y * c.width + x] == 0) continue;
        EXPECT_EQ(frame[y * c.width + x], 0x0000FEu);
        if (left < 0 || x < left) left = x;
        if (top < 0) top = y;
        right = std::max(right, x);
        bottom = y;
      }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(bottom, c.bottom);
  }
}

// The fonts folder's dos.fnt, made from a PC console font at build time, reads as a real font.
TEST_F(TextScreenTest, BuiltFontHasInkWhereLettersAre) {
  fs::copy_file(FontsDir() / "dos.fnt", "data/dos.fnt");
  ASSERT_EQ(LoadDosFont(), 1);
  auto ink = [](int code) {
    int n = 0;
    for (auto& row : DosFont[code])
      for (uint8_t p : row) n += p == 0;
    return n;
  };
  EXPECT_EQ(ink(' '), 0);
  EXPECT_EQ(ink(0xDB), 6 * 14);  // the full block of the PC character set
  EXPECT_GT(ink('A'), 10);
  EXPECT_GT(ink('W'), ink('.'));
}

}  // namespace
}  // namespace kova::test
