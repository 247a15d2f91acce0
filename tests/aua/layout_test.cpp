// Page layout, checked from where the linked words landed (their recorded boxes) and from pixels.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "render_support.h"

namespace kova {
namespace {

// The boxes of linked words grouped into rows by their top.
std::map<int, std::vector<Box>> Rows(const std::vector<Box>& boxes) {
  std::map<int, std::vector<Box>> rows;
  for (const Box& b : boxes) rows[b.top].push_back(b);
  return rows;
}

constexpr int kLeft = 20, kRight = 620, kTop = 25;

TEST_F(RenderTest, WordsFillLinesGreedilyAndWrap) {
  ASSERT_EQ(Render(LinkedWords(80)), 1);
  ASSERT_EQ(boxes_.size(), 80u);
  const int w = Width("word"), s = Space();
  auto rows = Rows(boxes_);
  ASSERT_GE(rows.size(), 3u);
  int expectTop = kTop + 3;
  size_t seen = 0;
  for (auto& [top, row] : rows) {
    EXPECT_EQ(top, expectTop) << "each line is one 15-pixel line below the last";
    EXPECT_EQ(row.front().left, kLeft);
    for (size_t i = 1; i < row.size(); ++i) EXPECT_EQ(row[i].left, row[i - 1].right + s);
    EXPECT_LE(row.back().right + s, kRight) << "every word keeps room for its trailing space";
    seen += row.size();
    if (seen < boxes_.size())
      EXPECT_GT(row.back().right + s + w + s, kRight) << "the next word would not have fit";
    EXPECT_EQ(row.front().bottom - row.front().top, 15);
    expectTop += 15;
  }
}

TEST_F(RenderTest, AlignmentOfLines) {
  const int s = Space();
  struct Case {
    const char* tag;
    int alignment;
  } cases[] = {{"<left>", 0}, {"<right>", 1}, {"<center>", 2}, {"<aj>", 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(Render(std::string(c.tag) + LinkedWords(50)), 1) << c.tag;
    auto rows = Rows(boxes_);
    ASSERT_GE(rows.size(), 2u);
    for (auto& [top, row] : rows) {
      const int first = row.front().left, last = row.back().right;
      switch (c.alignment) {
        case 0: EXPECT_EQ(first, kLeft) << c.tag; break;
        case 1: EXPECT_EQ(last, kRight) << c.tag; break;
        case 2: EXPECT_LE(std::abs((first - kLeft) - (kRight - last)), 1) << c.tag; break;
        case 3:
          // Justified: every line spans the whole width, the page's last line too, with gaps
          // that differ by at most one pixel and are never narrower than a space.
          EXPECT_EQ(first, kLeft);
          EXPECT_EQ(last, kRight);
          for (size_t i = 1; i < row.size(); ++i) {
            int gap = row[i].left - row[i - 1].right;
            EXPECT_GE(gap, s);
            EXPECT_LE(gap - (row[1].left - row[0].right), 1);
            EXPECT_GE(gap - (row[1].left - row[0].right), 0) << "the remainder falls to later gaps";
          }
          break;
      }
    }
  }
}

TEST_F(RenderTest, JustifiedLineEndedByABreakStaysLeftAligned) {
  ASSERT_EQ(Render("<aj>" + LinkedWords(3, "word", "a") + "<br>" + LinkedWords(3, "word", "b")), 1);
  const int s = Space();
  EXPECT_EQ(Of("a0").left, kLeft);
  EXPECT_EQ(Of("a1").left, Of("a0").right + s);
  EXPECT_LT(Of("a2").right, kRight - 100);
  // The last line of the page is justified all the same.
  EXPECT_EQ(Of("b0").left, kLeft);
  EXPECT_EQ(Of("b2").right, kRight);
}

TEST_F(RenderTest, LineBreaksMoveByLineHeightAndBreakSize) {
  struct Case {
    const char* markup;
    int dy;  // from a's top to b's top
  } cases[] = {
      {"<link a>x</link><br><link b>x</link>", 15},
      {"<link a>x</link><br><br><link b>x</link>", 30},
      {"<link a>x</link><br><size 20><br><size 10><link b>x</link>", 40},
      {"<link a>x</link> <center><link b>x</link>", 0},
      {"<size 20><link a>x</link> <size 10><link c>x</link><br><link b>x</link>", 25},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Render(c.markup), 1) << c.markup;
    EXPECT_EQ(Of("b").top - Of("a").top, c.dy) << c.markup;
  }
  // A break at the top of the page moves the first line down by the size at the tag + 5.
  ASSERT_EQ(Render("<size 30><br><size 10><link a>x</link>"), 1);
  EXPECT_EQ(Of("a").top, kTop + 35 + 3);
  // Words of different sizes stand on one baseline at the bottom of the line box.
  ASSERT_EQ(Render("<link a>x</link> <size 30><link b>x</link>"), 1);
  EXPECT_EQ(Of("a").bottom, Of("b").bottom);
  EXPECT_EQ(Of("a").bottom, kTop + 35 + 3);
}

TEST_F(RenderTest, AlignmentTagMidLineStartsAtTheSameTop) {
  ASSERT_EQ(Render("<link a>x</link> <center><link b>word</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft);
  EXPECT_EQ(Of("b").top, Of("a").top);
  EXPECT_LE(std::abs((Of("b").left - kLeft) - (kRight - Of("b").right)), 1);
}

TEST_F(RenderTest, TabsMoveToMultiplesFromTheLeftEdge) {
  ASSERT_EQ(Render("<link a>x</link> <tab 100><link b>y</link> <tab 100><link c>z</link>"), 1);
  EXPECT_EQ(Of("b").left, kLeft + 100);
  EXPECT_EQ(Of("c").left, kLeft + 200);
  // The pen already on a multiple stays; two stops apply in turn (next 30, then next 50).
  ASSERT_EQ(Render("<tab 100><link a>x</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft + 100);
  ASSERT_EQ(Render("<tab 30><tab 50><link a>x</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft + 50);
  // In a centred line with a tab every segment is set left aligned.
  ASSERT_EQ(Render("<center><link a>x</link> <tab 200><link b>y</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft);
  EXPECT_EQ(Of("b").left, kLeft + 200);
  // A tab value of 0 ends the list.
  ASSERT_EQ(Render("<tab 0><tab 100><link a>x</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft);
}

TEST_F(RenderTest, CharacterTabsCountWidthsOfX) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("<ctab 4>w<size 20><ctab 2>v", &doc), 1);
  const auto& blocks = doc.pages[0].blocks;
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[1].tabs, std::vector<int>{4 * Width("X")});
  EXPECT_EQ(blocks[3].tabs, std::vector<int>{2 * Width("X", 20)});
  EXPECT_EQ(blocks[0].param, 4) << "the control block keeps the tag's number";
  ASSERT_EQ(Render("<ctab 4><link a>w</link>"), 1);
  EXPECT_EQ(Of("a").left, kLeft + 4 * Width("X"));
}

TEST_F(RenderTest, PositionedPictureSplitsLinesIntoSegments) {
  WriteBmp("p.bmp", 100, 60, [](int, int) { return 0x808080u; });
  ASSERT_EQ(Render("<imagexy p.bmp 200 0><aj>" + LinkedWords(80)), 1);
  // The picture is drawn at the text area's corner plus (200, 0) and keeps text 5 pixels off.
  EXPECT_EQ(Pixel(220, 25), 0x808080u);
  EXPECT_EQ(Pixel(319, 84), 0x808080u);
  const int boxLeft = 215, boxRight = 325, boxBottom = 90;
  auto rows = Rows(boxes_);
  int crossing = 0;
  for (auto& [top, row] : rows) {
    int lineTop = top - 3;
    bool crosses = lineTop <= boxBottom;
    for (const Box& b : row)
      if (crosses)
        EXPECT_TRUE(b.right < boxLeft || b.left > boxRight) << "word at " << b.left << "," << lineTop;
    if (!crosses) continue;
    ++crossing;
    // Justified: the left segment reaches up to the obstacle, the right one to the margin.
    auto split = std::find_if(row.begin(), row.end(), [&](const Box& b) { return b.left > boxRight; });
    ASSERT_NE(split, row.begin());
    ASSERT_NE(split, row.end());
    EXPECT_EQ((split - 1)->right, boxLeft - 1);
    EXPECT_EQ(split->left, boxRight + 1);
    EXPECT_EQ(row.back().right, kRight);
  }
  EXPECT_EQ(crossing, 5) << "lines at 25, 40, 55, 70, 85 meet the picture's frame";
}

TEST_F(RenderTest, CentredSegmentsAroundAPictureAlignInTheirOwnStretch) {
  WriteBmp("p.bmp", 100, 30, [](int, int) { return 0x808080u; });
  // The picture's frame runs from column 265 to 375: the free stretch left of it ends at 264.
  ASSERT_EQ(Render("<imagexy p.bmp 250 0><center><link a>a</link> <link b>b</link><br>"), 1);
  EXPECT_LE(std::abs((Of("a").left - kLeft) - (264 - Of("b").right)), 1);
  EXPECT_GT(Of("a").left, kLeft + 80);
  ASSERT_EQ(Render("<imagexy p.bmp 250 0><right><link a>a</link> <link b>b</link><br>"), 1);
  EXPECT_EQ(Of("b").right, 264);
}

TEST_F(RenderTest, LinkOfThreeWordsRecordsFiveTouchingBoxes) {
  ASSERT_EQ(Render("<link t>one two three</link>"), 1);
  ASSERT_EQ(boxes_.size(), 5u);
  for (const Box& b : boxes_) {
    EXPECT_EQ(b.target, "t");
    EXPECT_EQ(b.top, kTop + 3);
    EXPECT_EQ(b.bottom, kTop + 15 + 3);
  }
  for (size_t i = 1; i < boxes_.size(); ++i) EXPECT_EQ(boxes_[i].left, boxes_[i - 1].right);
  EXPECT_EQ(boxes_[1].right - boxes_[1].left, Space());
  EXPECT_EQ(boxes_[0].right - boxes_[0].left, Width("one"));
}

TEST_F(RenderTest, UnderlinedGapsOnlyBetweenUnderlinedWords) {
  ASSERT_EQ(Render("<ul><link a>one</link> <link b>two</link></ul> <link c>mom</link>"), 1);
  const int row = Of("a").bottom - 3 + 2;  // two rows below the baseline
  for (int x = Of("a").right; x < Of("b").left; ++x) EXPECT_EQ(Pixel(x, row), 0xFFFFFFu) << x;
  for (int x = Of("b").right; x < Of("c").left; ++x) EXPECT_EQ(Pixel(x, row), 0u) << x;
  // Under the words themselves the underline is there for a and b, not for c.
  EXPECT_EQ(Pixel(Of("a").left + 1, row), 0xFFFFFFu);
  EXPECT_EQ(Lit(Of("c").left, row, Of("c").right, row + 1), 0);
}

TEST_F(RenderTest, OverflowStopsThePageAndMayShowTheNotice) {
  const std::string markup = LinkedWords(1500);
  PageOverflowNotice = 0;
  EXPECT_EQ(Render(markup), 0);
  EXPECT_LT(boxes_.size(), 1500u) << "words after the overflow are not drawn";
  std::vector<uint32_t> quiet = frame_;
  PageOverflowNotice = 1;
  EXPECT_EQ(Render(markup), 0);
  int red = 0, changed = 0;
  for (int y = 350; y < 410; ++y)
    for (int x = 50; x < 600; ++x) {
      uint32_t p = Pixel(x, y);
      if (p != quiet[static_cast<size_t>(y) * kFrameWidth + x]) ++changed;
      if ((p & 0xFF0000) && !(p & 0x00FFFF)) ++red;
    }
  EXPECT_GT(changed, 200);
  EXPECT_GT(red, 100) << "PAGE OVERFLOWED is red";
  EXPECT_EQ(ReportCount(), 0) << "an overflow is not an error";
  // A word wider than the text area can never fit.
  EXPECT_EQ(Render("<size 200>WWWWWWWWWWWW"), 0);
}

TEST_F(RenderTest, PathologicalValuesEndQuickly) {
  // Negative sizes, huge breaks and tab values must neither hang nor overflow.
  Render("<size -50>a b c d e f<br>g");
  // A size the font engine cannot set is refused at its tag ("font size out of range").
  EXPECT_EQ(ParseText("<br><size 2000000000><br><size 10>a", &doc_), 0);
  ResetReports();
  EXPECT_EQ(Render("<size -2000000000><br><size 10>a"), 1);
  EXPECT_EQ(Render("<tab -2147483648>a <tab 2147483647>b"), 0);
  EXPECT_EQ(Render("<tab -7>a"), 1);
}

}  // namespace
}  // namespace kova
