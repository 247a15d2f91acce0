// The AUA parser: markup snippets against the pages, blocks, atoms and messages they give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../peak_memory.h"
#include "aua/aua.h"
#include "aua/error.h"
#include "aua/export.h"
#include "aua/layout.h"
#include "aua/render.h"
#include "aua_test_support.h"
#include "base/report.h"

namespace kova {
namespace {

// A compact picture of a document: pages split by " | ", each "a<alignment>:" and its blocks.
// Text blocks are {atom,atom} (tab stops as "@100/50" in front); atoms are the text with *
// bold, / italic, _ underline, ^target for a link; pictures [file] (t transparent); control
// blocks c<kind>=<param>; link gaps g^target. Positioned pictures follow as xy[file x y].
std::string Describe(const AuaDocument& doc) {
  std::string out;
  for (int p = 0; p < doc.pageCount; ++p) {
    const AuaPage& page = doc.pages[p];
    auto atomText = [&page](const AuaAtom& a) {
      std::string s;
      if (a.type == kTextAtom) {
        s = page.Name(a);
        const TextStyle style = page.StyleOf(a);
        if (style.bold) s += "*";
        if (style.italic) s += "/";
        if (style.underline) s += "_";
      } else {
        s = std::string("[") + page.Name(a) + "]";
        if (a.transparent) s += "t";
      }
      if (const LinkRecord* link = page.Link(a.link)) s += std::string("^") + page.Target(*link);
      return s;
    };
    if (p) out += " | ";
    out += "a" + std::to_string(page.startAlignment) + ":";
    for (const AuaBlock& b : page.blocks) {
      out += " ";
      if (b.type == kControlBlock) {
        out += "c" + std::to_string(b.kind) + "=" + std::to_string(b.param);
      } else if (b.type == kLinkGapBlock) {
        out += "g";
        if (const LinkRecord* link = page.Link(b.link)) out += std::string("^") + page.Target(*link);
      } else {
        if (!b.tabs.empty()) {
          out += "@";
          for (size_t i = 0; i < b.tabs.size(); ++i) out += (i ? "/" : "") + std::to_string(b.tabs[i]);
        }
        out += "{";
        for (size_t i = 0; i < b.atoms.size(); ++i) out += (i ? "," : "") + atomText(b.atoms[i]);
        out += "}";
      }
    }
    for (const AuaAtom& a : page.positioned)
      out += " xy" + atomText(a) + "@" + std::to_string(a.x) + "," + std::to_string(a.y);
    if (page.hasBackground)
      out += " bg" + atomText(page.background) + "@" + std::to_string(page.background.x) + "," +
             std::to_string(page.background.y);
  }
  return out;
}

struct ParseCase {
  const char* markup;
  const char* expected;
};

class ParseTable : public AuaTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, GivesTheBlocksAndAtoms) {
  const ParseCase& c = GetParam();
  AuaDocument doc;
  ASSERT_EQ(ParseText(c.markup, &doc), 1) << LastReport();
  EXPECT_EQ(Describe(doc), c.expected) << "markup: " << c.markup;
  EXPECT_EQ(ReportCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, ParseTable,
    ::testing::Values(
        // White space ends a block, a tag does not; style tags change the atoms that follow.
        ParseCase{"Hello <b>big</b> world", "a0: {Hello} {big*} {world}"},
        ParseCase{"a<i>b</i>c", "a0: {a,b/,c}"}, ParseCase{"a <i>b</i> c", "a0: {a} {b/} {c}"},
        ParseCase{"<ul>u</ul><italic ON>i<italic off>n<bold on>b<bold yes>x", "a0: {u_,i/,n,b*,x}"},
        // Bytes of 128 and above are word characters, control bytes are white space.
        ParseCase{"\xe9t\xe9\x01\x7f", "a0: {\xe9t\xe9} {\x7f}"},
        // char: one character, '>' through a second bracket, else a hard blank in the block.
        ParseCase{"<char <>", "a0: {<}"}, ParseCase{"<char >>", "a0: {>}"},
        ParseCase{"x<char>y", "a0: {x, ,y}"}, ParseCase{"<char ab>", "a0: { }"},
        ParseCase{"<CHAR  >", "a0: { }"},
        // Line breaks carry the size in force plus 5; alignment tags are blocks of their own.
        ParseCase{"<size 12><br>", "a0: c5=17"}, ParseCase{"<BR>", "a0: c5=15"},
        ParseCase{"a<center>b<right>c<aj>d<left>e", "a0: {a} c3=0 {b} c2=0 {c} c4=0 {d} c1=0 {e}"},
        // Tab stops wait for the next text block, in the order given; br and alignments drop them.
        ParseCase{"<tab 100><tab 50>word", "a0: c6=100 c6=50 @100/50{word}"},
        ParseCase{"<tab 100><br>word", "a0: c6=100 c5=15 {word}"},
        ParseCase{"<tab 100><center>word", "a0: c6=100 c3=0 {word}"},
        ParseCase{"w<tab 0x10>x y", "a0: {w} c6=16 @16{x} {y}"},
        // Links: every atom and positioned picture gets its own copy, white space a gap.
        ParseCase{"<link target>two words</link> after", "a0: {two^target} g^target {words^target} {after}"},
        ParseCase{"<link t>a<image p.png></link>b", "a0: {a^t,[p.png]^t,b}"},
        ParseCase{"<link t><imagexytrans p.bmp 10 -20></link>", "a0: xy[p.bmp]t^t@10,-20"},
        ParseCase{"<link>a", "a0: {a}"},
        // Pictures.
        ParseCase{"<image a.jpg><imagetrans b.bmp>", "a0: {[a.jpg],[b.bmp]t}"},
        ParseCase{"<background a.jpg 5 6><background b.jpg -1 -1>x", "a0: {x} bg[b.jpg]@-1,-1"},
        ParseCase{"<link t><backgroundstretch s.png>", "a0: bg[s.png]@-2,-2"},
        // New pages start with the alignment in force and nothing pending.
        ParseCase{"<center>a<tab 10><newpage>b", "a0: c3=0 {a} c6=10 | a2: {b}"},
        ParseCase{"<b>a<newpage>b", "a0: {a*} | a0: {b*}"},
        // Remarks, font and colour add nothing; a tag may span lines.
        ParseCase{"a<rem this is\r\n a remark>b<font cour>c<color 1 2 3>d", "a0: {a,b,c,d}"},
        ParseCase{"", "a0:"}));

// Colour tags: one hexadecimal word, or three numbers read as "%i" reads them.
// ResetAua brings back every global of the library, whatever a test left in them.
TEST(AuaGlobals, ResetBringsBackEachStartValue) {
  Layout.boxes.resize(3);
  Layout.area = AuaRect{1, 2, 3, 4};
  PageOverflowNotice = 1;
  HighlightedLink = 7;
  SaveFolder = "elsewhere";
  SitePages = {"a.html"};
  AuaErrorOffset = 99;
  ResetAua();
  EXPECT_TRUE(Layout.boxes.empty());
  EXPECT_EQ(Layout.area.right, LayoutState{}.area.right);
  EXPECT_EQ(PageOverflowNotice, 0);
  EXPECT_EQ(HighlightedLink, -1);
  EXPECT_EQ(SaveFolder, "save");
  EXPECT_TRUE(SitePages.empty());
  EXPECT_EQ(AuaErrorOffset, 0u);
}

TEST_F(AuaTest, ColourTagsReadHexOrThreeNumbers) {
  struct Case {
    const char* markup;
    int r, g, b;
  } cases[] = {
      {"<color FF8000>x", 255, 128, 0},
      {"<color 255 128 0>x", 255, 128, 0},
      {"<color 0x10 020 16>x", 16, 16, 16},
      {"<color 0xff>x", 0, 0, 255},
      {"<color 1 2>x", 1, 2, 0},
      {"<color zz>x", 0, 0, 0},
      {"<color>x", 255, 255, 255},
  };
  for (const Case& c : cases) {
    AuaDocument doc;
    ASSERT_EQ(ParseText(c.markup, &doc), 1) << c.markup;
    const TextStyle s = doc.pages[0].StyleOf(doc.pages[0].blocks[0].atoms[0]);
    EXPECT_EQ(s.red, c.r) << c.markup;
    EXPECT_EQ(s.green, c.g) << c.markup;
    EXPECT_EQ(s.blue, c.b) << c.markup;
  }
}

TEST_F(AuaTest, StyleOfAtomsStartsAsTheDefaultAndFollowsTags) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("a<font cour><size 14><color 10 20 30>b", &doc), 1);
  const AuaPage& page = doc.pages[0];
  const auto& atoms = page.blocks[0].atoms;
  EXPECT_STREQ(page.StyleOf(atoms[0]).face, "verdana");
  EXPECT_EQ(page.StyleOf(atoms[0]).size, 10);
  EXPECT_EQ(page.StyleOf(atoms[0]).red, 255);
  EXPECT_STREQ(page.StyleOf(atoms[1]).face, "cour");
  EXPECT_EQ(page.StyleOf(atoms[1]).size, 14);
  EXPECT_EQ(page.StyleOf(atoms[1]).blue, 30);
}

// Equal styles share one entry of the page's table, and each page has a table of its own.
TEST_F(AuaTest, StylesAreSharedWithinAPage) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("a<b>b</b>c<b>d <font cour>e<font verdana>f<newpage>g<b>h", &doc), 1);
  const AuaPage& first = doc.pages[0];
  ASSERT_EQ(first.blocks.size(), 2u);
  const auto& atoms = first.blocks[0].atoms;
  EXPECT_EQ(atoms[0].style, atoms[2].style);
  EXPECT_EQ(atoms[1].style, atoms[3].style);
  EXPECT_NE(atoms[0].style, atoms[1].style);
  EXPECT_EQ(first.blocks[1].atoms[1].style, atoms[1].style) << "verdana bold again";
  EXPECT_EQ(first.styles.size(), 3u);
  const AuaPage& second = doc.pages[1];
  EXPECT_EQ(second.styles.size(), 1u) << "bold verdana goes on from the first page";
  EXPECT_STREQ(second.StyleOf(second.blocks[0].atoms[1]).face, "verdana");
  EXPECT_EQ(second.StyleOf(second.blocks[0].atoms[1]).bold, 1);
  EXPECT_EQ(Describe(doc), "a0: {a,b*,c,d*} {e*,f*} | a0: {g*,h*}");
}

TEST_F(AuaTest, LinkCopiesAreIndependentAndUndrawn) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("<link x>a b</link>", &doc), 1);
  auto& blocks = doc.pages[0].blocks;
  ASSERT_EQ(blocks.size(), 3u);
  AuaPage& page = doc.pages[0];
  LinkRecord& first = *page.Link(blocks[0].atoms[0].link);
  EXPECT_EQ(first.left, -1);
  EXPECT_EQ(first.bottom, -1);
  first.left = 7;
  EXPECT_EQ(page.Link(blocks[1].link)->left, -1);
  EXPECT_EQ(page.Link(blocks[2].atoms[0].link)->left, -1);
  // The three records share the target's one copy.
  EXPECT_EQ(page.Link(blocks[1].link)->target, first.target);
  EXPECT_STREQ(page.Target(first), "x");
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct LimitCase {
  std::string markup;
  const char* message;  // nullptr: accepted
};

// Every limit: the largest accepted input and the first refused one with its message.
TEST_F(AuaTest, LimitsAndTheirMessages) {
  const std::string longTag(128, 'x');
  const LimitCase cases[] = {
      {Repeat("<newpage>", 49), nullptr},
      {Repeat("<newpage>", 50), "too many pages in article"},
      {"a <b", "Tag not closed"},
      {"<rem " + std::string(123, 'x') + ">", nullptr},  // 127 bytes between the brackets
      {"<rem " + std::string(124, 'x') + ">", "Tag not closed or tag too long"},
      {"<" + longTag + ">", "Tag not closed or tag too long"},
      {"<blink>", "unknown tag 'blink'!"},
      {"<>", "unknown tag ''!"},
      {Repeat("w ", 2000), nullptr},
      {Repeat("w ", 2001), "too many blocks on page"},
      {Repeat("w ", 2000) + "<newpage>" + Repeat("w ", 2000), nullptr},
      {Repeat("a<b>", 50) + Repeat("a</b>", 50), nullptr},
      {Repeat("a<b>", 50) + Repeat("a</b>", 50) + "a", "too many elements in block"},
      {Repeat("<imagexy p.png 1 1>", 50), nullptr},
      {Repeat("<imagexy p.png 1 1>", 51), "too many imagexy in page!"},
      {Repeat("<tab 5>", 19) + "x", nullptr},
      {Repeat("<tab 5>", 20), "Too many tabs before textblock!"},
      // Words, tag words and picture names longer than their fields are refused.
      {std::string(255, 'w'), nullptr},
      {std::string(256, 'w'), "word too long"},
      {"<font " + std::string(63, 'f') + ">", nullptr},
      {"<font " + std::string(64, 'f') + ">", "tag word too long"},
      {"<link " + std::string(64, 'l') + ">", "tag word too long"},
      {"<image " + std::string(64, 'p') + ">", "tag word too long"},
      {"<rem " + std::string(100, 'r') + ">", nullptr},
      // Anything after the fifth word of a tag is ignored, however long.
      {"<imagexy p.png 1 2 3 " + std::string(90, 'z') + ">", nullptr},
      // A size the font engine cannot set is the article's error at its tag.
      {"<size 49151>", nullptr},
      {"<size 49152>", "font size out of range"},
      {"<size 2147483647>x", "font size out of range"},
  };
  for (const LimitCase& c : cases) {
    ResetReports();
    AuaDocument doc;
    int result = ParseText(c.markup, &doc);
    if (!c.message) {
      EXPECT_EQ(result, 1) << c.markup.substr(0, 60) << ": " << LastReport();
      EXPECT_EQ(ReportCount(), 0);
    } else {
      EXPECT_EQ(result, 0) << c.markup.substr(0, 60);
      EXPECT_EQ(ReportCount(), 1) << c.markup.substr(0, 60);
      EXPECT_NE(LastReport().find(std::string("*** AUA Exception: '") + c.message), std::string::npos)
          << c.markup.substr(0, 60) << " gave " << LastReport();
      EXPECT_EQ(doc.pageCount, 0) << "a refused article leaves nothing behind";
    }
  }
}

// A refused article's record names the file and the byte where the tag or word begins.
TEST_F(AuaTest, TheRecordOfARefusalPointsAtItsTag) {
  ResetReports();
  const std::string text = "one two\n<b>three <blink>";
  AuaDocument doc;
  EXPECT_EQ(ParseAUA("news.aua", text.data(), text.size(), &doc), 0);
  ASSERT_EQ(ReportRecords().size(), 1u);
  const ReportRecord& r = ReportRecords()[0];
  EXPECT_EQ(r.kind, ReportKind::Markup);
  EXPECT_EQ(r.message, "unknown tag 'blink'!");
  EXPECT_EQ(r.file, "news.aua");
  EXPECT_EQ(r.offset, static_cast<long long>(text.find("<blink>")));
  EXPECT_EQ(r.text, "*** AUA Exception: 'unknown tag 'blink'!'\n");
  // A report made outside a parse points at nothing.
  AUAException("word too long in Write");
  ASSERT_EQ(ReportRecords().size(), 2u);
  EXPECT_EQ(ReportRecords()[1].file, "");
  EXPECT_EQ(ReportRecords()[1].offset, -1);
}

// The biggest article the limits let through: every page 1,000 blocks of 100 styled words
// inside a link (so 1,000 link gaps too), 50 pages of them.
std::string MaximalArticle(int pages) {
  const std::string block = Repeat("a<b>", 50) + Repeat("a</b>", 50) + " ";
  const std::string page = "<link http://example.org/" + std::string(38, 't') + ">" + Repeat(block, 1000);
  std::string text = page;
  for (int p = 1; p < pages; ++p) text += "<newpage>" + page;
  return text;
}

TEST_F(AuaTest, AMaximalArticleStaysWithinAFewHundredMegabytes) {
  const int pages = 50;
  const std::string text = MaximalArticle(pages);
  int exitCode = -1;
  size_t held = 0;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const long peak = test::ChildPeakMiB(
      [&] {
        const size_t before = test::HeapBytesInUse();
        AuaDocument doc;
        if (!ParseText(text, &doc)) return 1;
        const size_t bytes = test::HeapBytesInUse() - before;
        if (write(pipeEnds[1], &bytes, sizeof bytes) != sizeof bytes) return 3;
        const std::vector<AuaBlock>& blocks = doc.pages[pages - 1].blocks;
        // The last block is the link gap after the last word.
        return doc.pageCount == pages && blocks.size() == 2000u && blocks[1998].atoms.size() == 100u ? 0 : 2;
      },
      &exitCode);
  close(pipeEnds[1]);
  EXPECT_EQ(read(pipeEnds[0], &held, sizeof held), static_cast<ssize_t>(sizeof held));
  close(pipeEnds[0]);
  EXPECT_EQ(exitCode, 0) << "1: refused, 2: not all of it was read";
  // Five million linked words and the text: once 5.3 GB with a style copy in every word.
  EXPECT_LT(held >> 20, 400u) << "MiB held by the document";
  // The peak includes the sanitizer's quarantine of freed memory, when there is one.
  EXPECT_LT(peak, 1024) << "MiB at the peak";
}

TEST_F(AuaTest, NewpagesCountPages) {
  AuaDocument doc;
  ASSERT_EQ(ParseText(Repeat("x<newpage>", 49), &doc), 1);
  EXPECT_EQ(doc.pageCount, 50);
  EXPECT_TRUE(doc.pages[49].blocks.empty());
}

TEST_F(AuaTest, LoadAUAReadsTheFileAndKeepsItsText) {
  WriteFile("art.aua", "one <b>two</b>");
  AuaDocument doc;
  ASSERT_EQ(LoadAUA("art.aua", &doc), 1);
  EXPECT_EQ(doc.fileName, "art.aua");
  EXPECT_EQ(doc.text, "one <b>two</b>");
  EXPECT_EQ(doc.size, 14u);
  EXPECT_EQ(doc.textArea.right, 640);
  EXPECT_EQ(doc.textArea.bottom, 480);
  EXPECT_EQ(Describe(doc), "a0: {one} {two*}");
  FreeAUA(&doc);
  EXPECT_EQ(doc.pageCount, 0);
  FreeAUA(&doc);  // twice is fine
}

TEST_F(AuaTest, MissingFileFailsSilently) {
  AuaDocument doc;
  EXPECT_EQ(LoadAUA("nothing-here.aua", &doc), 0);
  EXPECT_EQ(ReportCount(), 0);
}

}  // namespace
}  // namespace kova
