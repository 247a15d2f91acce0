// Page rendering: pictures by content, transparency, backgrounds, link tables, hover and click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "aua/error.h"
#include "display/input.h"
#include "effects/effects.h"
#include "platform/platform.h"
#include "render_support.h"

namespace kova {
namespace {

uint32_t Magenta(int x, int y) { return (x + y) % 2 ? 0xFF00FFu : 0x00FF00u; }

TEST_F(RenderTest, PicturesAreDecodedByContentUnderAnyName) {
  // A BMP under a JPEG name, a PNG under a BMP name, a BMP with no extension: all draw.
  WriteBmp("pic.jpeg", 4, 4, [](int, int) { return 0x123456u; });
  WriteBmp("noext", 4, 4, [](int, int) { return 0x123456u; });
  ASSERT_TRUE(WritePng("png.bmp", 4, 4, std::vector<uint32_t>(16, 0xFF654321u), false));
  EXPECT_EQ(Render("<imagexy pic.jpeg 0 0><imagexy png.bmp 10 0><imagexy noext 20 0>"), 1);
  EXPECT_EQ(ReportCount(), 0) << LastReport();
  EXPECT_EQ(Pixel(20, 25), 0x123456u);
  EXPECT_EQ(Pixel(30, 25) & 0xFFFFFF, 0x654321u);
  EXPECT_EQ(Pixel(40, 25), 0x123456u);
  // What is no picture at all is still reported, and stops the page before its text.
  WriteFile("text.png", "not a picture");
  EXPECT_EQ(Render("<image text.png> words"), 0);
  EXPECT_NE(LastReport().find("Image: 'text.png' is not a picture KOVA can read (not a BMP, JPEG or PNG)"),
            std::string::npos)
      << LastReport();
  EXPECT_EQ(Lit(0, 0, 640, 480), 0) << "a failed picture stops the page before its text";
}

TEST_F(RenderTest, PicturesPastTheEndOfAnOverflowingPageAreNeverDecoded) {
  WriteBmp("pic.bmp", 4, 4, [](int, int) { return 0x123456u; });
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line<br>";
  // On the page: decoded and drawn. Past its end: a missing file goes unnoticed, where it
  // would stop the page if it were decoded (sixty damaged pictures there froze the reader).
  std::string pastTheEnd;
  for (int i = 0; i < 60; ++i) pastTheEnd += "<image missing" + std::to_string(i) + ".jpg> ";
  EXPECT_EQ(Render("<image pic.bmp> " + lines + pastTheEnd), 0) << "the page overflows";
  EXPECT_EQ(ReportCount(), 0) << LastReport();
  EXPECT_EQ(std::count(frame_.begin(), frame_.end(), 0x123456u), 16) << "the picture on the page is drawn";
  // The same picture on the page is reported, as ever.
  EXPECT_EQ(Render("<image missing0.jpg> " + lines), 0);
  EXPECT_NE(LastReport().find("Image: file 'missing0.jpg' not found!"), std::string::npos) << LastReport();
}

TEST_F(RenderTest, InlinePictureStandsOnTheBaselineWithFivePixelsEachSide) {
  WriteBmp("p.bmp", 10, 8, [](int, int) { return 0x00AA00u; });
  ASSERT_EQ(Render("<link i><image p.bmp></link>"), 1);
  // Line height 8 + 10: the picture's bottom row is just above the baseline at 25 + 18.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Of("i").left, 20);
  EXPECT_EQ(Of("i").right, 20 + 10 + 10);
  EXPECT_EQ(Of("i").bottom, 25 + 18 + 3);
  EXPECT_EQ(Pixel(25, 25 + 18 - 8), 0x00AA00u);
  EXPECT_EQ(Pixel(34, 25 + 17), 0x00AA00u);
  EXPECT_EQ(Pixel(24, 30), 0u);
  EXPECT_EQ(Pixel(25, 25 + 18), 0u);
}

TEST_F(RenderTest, TransparentPicturesSkipPureMagentaOnlyInBmp) {
  WriteBmp("t.bmp", 8, 8, Magenta);
  std::vector<uint32_t> px(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = 0xFF000000u | Magenta(x, y);
  ASSERT_TRUE(WritePng("t.png", 8, 8, px, false));
  ASSERT_EQ(Render("<backgroundstretch p.bmp><imagexytrans t.bmp 0 0><imagexytrans t.png 20 0>"), 0)
      << "p.bmp is missing";
  WriteBmp("p.bmp", 2, 2, [](int, int) { return 0x202020u; });
  // Backgrounds are drawn after positioned pictures; use a small one away from them.
  ASSERT_EQ(Render("<background p.bmp 600 400><imagexytrans t.bmp 0 0><imagexytrans t.png 20 0>"), 1);
  EXPECT_EQ(Pixel(20, 25), 0x00FF00u);
  EXPECT_EQ(Pixel(21, 25), 0u) << "magenta of a BMP is transparent";
  EXPECT_EQ(Pixel(40, 25) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(41, 25) & 0xFFFFFF, 0xFF00FFu) << "a PNG's magenta has a fourth byte of 255 and is drawn";
  EXPECT_EQ(Pixel(600, 400), 0x202020u);
}

TEST_F(RenderTest, BackgroundsCentredPlacedOrStretched) {
  WriteBmp("b.bmp", 100, 50,
           [](int x, int y) { return x < 50 ? (y < 25 ? 0x110000u : 0x220000u) : 0x330000u; });
  ASSERT_EQ(Render("<background b.bmp -1 -1>"), 1);
  EXPECT_EQ(Pixel(270, 215), 0x110000u);
  EXPECT_EQ(Pixel(369, 264), 0x330000u);
  EXPECT_EQ(Pixel(269, 215), 0u);
  EXPECT_EQ(Pixel(370, 264), 0u);
  ASSERT_EQ(Render("<background b.bmp -30 470>"), 1);  // clipped at the edges
  EXPECT_EQ(Pixel(0, 470), 0x110000u);
  EXPECT_EQ(Pixel(69, 479), 0x330000u);
  ASSERT_EQ(Render("<backgroundstretch b.bmp>"), 1);
  EXPECT_EQ(Pixel(0, 0), 0x110000u);
  EXPECT_EQ(Pixel(319, 239), 0x110000u);
  EXPECT_EQ(Pixel(0, 479), 0x220000u);
  EXPECT_EQ(Pixel(639, 479), 0x330000u);
  EXPECT_EQ(Pixel(320, 0), 0x330000u);
  // The background covers positioned pictures where they overlap.
  WriteBmp("p.bmp", 10, 10, [](int, int) { return 0x0000FFu; });
  ASSERT_EQ(Render("<imagexy p.bmp 0 0><backgroundstretch b.bmp>"), 1);
  EXPECT_EQ(Pixel(20, 25), 0x110000u);
}

TEST_F(RenderTest, StretchPictureTakesTheNearestPixel) {
  const uint32_t src[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<uint32_t> dst(6 * 4);
  StretchPicture(Frame(dst.data(), 6, 4), src, 3, 2);
  const uint32_t expect[24] = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
  EXPECT_EQ(std::memcmp(dst.data(), expect, sizeof expect), 0);
  std::vector<uint32_t> same(6);
  StretchPicture(Frame(same.data(), 3, 2), src, 3, 2);
  EXPECT_EQ(std::memcmp(same.data(), src, sizeof src), 0);
}

TEST_F(RenderTest, PositionedPictureInALinkAnswersWhereItIsDrawn) {
  WriteBmp("p.bmp", 30, 20, [](int, int) { return 0x404040u; });
  ASSERT_EQ(Render("<link pic><imagexy p.bmp 100 50></link>"), 1);
  EXPECT_EQ(ReportCount(), 0) << LastReport();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Of("pic").left, 120);
  EXPECT_EQ(Of("pic").top, 75);
  EXPECT_EQ(Of("pic").right, 150);
  EXPECT_EQ(Of("pic").bottom, 95);
  // Partly off the page: only the visible part answers.
  ASSERT_EQ(Render("<link pic><imagexy p.bmp -40 -30></link>"), 1);
  EXPECT_EQ(Of("pic").left, 0);
  EXPECT_EQ(Of("pic").top, 0);
  EXPECT_EQ(Of("pic").right, 10);
}

TEST_F(RenderTest, TooManyLinksOnAPage) {
  // Before each block the table must have room: 1,000 drawn links fill it.
  auto drawnLinks = [](int n) {
    std::string markup;
    for (int i = 0; i < n; ++i) markup += "<link t>w</link> ";
    return markup;
  };
  for (int n : {1000, 1001}) {
    AuaDocument doc;
    ASSERT_EQ(ParseText(drawnLinks(n), &doc), 1);
    for (AuaBlock& b : doc.pages[0].blocks)
      for (AuaAtom& a : b.atoms) {
        LinkRecord* link = doc.pages[0].Link(a.link);
        link->left = link->top = link->right = link->bottom = 1;
      }
    ResetReports();
    int count = -1;
    LinkBox* links = GetLinks(&count, &doc, 0);
    if (n == 1000) {
      EXPECT_NE(links, nullptr);
      EXPECT_EQ(count, 1000);
    } else {
      EXPECT_EQ(links, nullptr);
      EXPECT_EQ(count, 0);
      EXPECT_NE(LastReport().find("Too many links on page"), std::string::npos) << LastReport();
    }
  }
}

// A report made while a page is read or drawn names the article and the tag it is about, even
// where the name it quotes stands earlier in the text; a font report also names its font file.
TEST_F(RenderTest, TheRecordsOfAPagePointAtTheirTags) {
  WriteBmp("p.bmp", 4, 4, [](int, int) { return 0x123456u; });
  struct Case {
    std::string markup;
    const char* tag;       // the text the record points at: its first occurrence from the end
    const char* fontFile;  // the font file a font report names
  } cases[] = {
      {"nosuch words\n<b>x</b> <font nosuch>word", "<font nosuch>", "nosuch.TTF"},
      {"<font nosuch>\nnosuch <ctab 4>x", "<font nosuch>", "nosuch.TTF"},
      {"gone.png\nand <image gone.png> words", "<image gone.png>", ""},
      {"gone.png <imagexy p.bmp 0 0><imagexy gone.png 1 1>", "<imagexy gone.png", ""},
      {"gone.png <background gone.png 0 0>", "<background gone.png", ""},
  };
  for (const Case& c : cases) {
    ResetReports();
    AuaDocument doc;
    if (ParseText(c.markup, &doc)) RenderAUA(Frame(frame_.data(), kFrameWidth, kFrameHeight), &doc, 0);
    ASSERT_FALSE(ReportRecords().empty()) << c.markup;
    const ReportRecord& r = ReportRecords().back();
    EXPECT_EQ(r.file, "test.aua") << c.markup;
    EXPECT_EQ(r.offset, static_cast<long long>(c.markup.rfind(c.tag))) << c.markup << ": " << r.message;
    EXPECT_EQ(r.fontFile, c.fontFile) << c.markup;
    FreeAUA(&doc);
  }
  // A link is reported at its tag, once its page is known.
  const std::string linked = "p.bmp <link t>\n<imagexy p.bmp 1 1>";
  AuaDocument doc;
  ASSERT_EQ(ParseText(linked, &doc), 1);
  ResetReports();
  int count = -1;
  EXPECT_EQ(GetLinks(&count, &doc, 0), nullptr) << "the picture was never drawn";
  ASSERT_EQ(ReportRecords().size(), 1u);
  EXPECT_EQ(ReportRecords()[0].offset, static_cast<long long>(linked.find("<link t>")));
  FreeAUA(&doc);
  // Outside an article a report points at nothing.
  AUAException("word too long in Write");
  EXPECT_EQ(ReportRecords().back().file, "");
  EXPECT_EQ(ReportRecords().back().offset, -1);
}

bool NoNotice() { return false; }

TEST_F(RenderTest, HoverLightsEveryPieceOfTheLinkAndClicksOpenIt) {
  ASSERT_EQ(Render("<link http://example.org/a>one two three</link> <link other>x</link>"), 1);
  // The highlight is drawn over a copy of the page; the page itself stays as drawn.
  std::vector<uint32_t> lit = frame_;
  const Frame over(lit.data(), kFrameWidth, kFrameHeight);
  int count = 0;
  LinkBox* links = GetLinks(&count, &doc_, 0);
  ASSERT_EQ(count, 6);
  LinkHover hover = HoverLink(links, count, links[2].left + 2, links[2].top + 5, NoNotice);
  ASSERT_TRUE(hover.redraw);
  EXPECT_TRUE(hover.over);
  EXPECT_EQ(hover.highlight, 2);
  DrawLinkHighlight(over, links, count, hover.highlight);
  for (int i = 0; i < 5; ++i) {
    const LinkBox& b = links[i];
    uint32_t p = lit[(b.top + 1) * kFrameWidth + b.left + 1];
    uint32_t a = frame_[(b.top + 1) * kFrameWidth + b.left + 1];
    EXPECT_NE(p, a) << "piece " << i << " is brightened";
  }
  const LinkBox& x = links[5];
  EXPECT_EQ(lit[(x.top + 1) * kFrameWidth + x.left + 1], frame_[(x.top + 1) * kFrameWidth + x.left + 1]);
  // Moving to another piece of the same link asks for nothing new.
  hover = HoverLink(links, count, links[0].left + 1, links[0].top + 1, NoNotice);
  EXPECT_FALSE(hover.redraw);
  EXPECT_TRUE(hover.over);
  // Leaving the link asks once for the page without a highlight.
  hover = HoverLink(links, count, 5, 5, NoNotice);
  EXPECT_TRUE(hover.redraw);
  EXPECT_FALSE(hover.over);
  EXPECT_EQ(hover.highlight, -1);
  EXPECT_FALSE(HoverLink(links, count, 5, 5, NoNotice).redraw);

  // Hover includes the right and bottom edges, a click must be strictly inside.
  const size_t opened = platform::OpenedTargets().size();
  hover = HoverLink(links, count, links[0].right, links[0].bottom, NoNotice);
  EXPECT_TRUE(hover.redraw);
  EXPECT_TRUE(hover.over);
  EXPECT_EQ(OpenLink(links, count, links[0].right, links[0].top + 2), 0);
  EXPECT_EQ(OpenLink(links, count, links[0].left, links[0].top + 2), 0);
  EXPECT_EQ(platform::OpenedTargets().size(), opened);
  EXPECT_EQ(OpenLink(links, count, links[0].right - 1, links[0].bottom - 1), 1);
  ASSERT_EQ(platform::OpenedTargets().size(), opened + 1);
  EXPECT_EQ(platform::OpenedTargets().back(), "http://example.org/a");
  EXPECT_EQ(OpenLink(links, count, 5, 5), 0);
}

TEST_F(RenderTest, LinkTargetsStartingWithADashAreNotHandedToTheOpener) {
  ASSERT_EQ(Render("<link --help>x</link>"), 1);
  int count = 0;
  LinkBox* links = GetLinks(&count, &doc_, 0);
  ASSERT_EQ(count, 1);
  const size_t opened = platform::OpenedTargets().size();
  EXPECT_EQ(OpenLink(links, count, links[0].left + 1, links[0].top + 1), 1) << "the click is still taken";
  EXPECT_EQ(platform::OpenedTargets().size(), opened);
}

}  // namespace
}  // namespace kova
