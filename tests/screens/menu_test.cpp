// The topic index, the main menu's box, rows and hits, its keys and mouse, the article-menu helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "app/loop.h"
#include "audio/sound_effects.h"
#include "effects/effects.h"
#include "screens/music.h"
#include "screens/test_pages.h"
#include "screens_support.h"

namespace kova {
namespace {

uint32_t Average(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
  return out;
}
uint32_t Add(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (s > 255 ? 255 : s) << shift;
  }
  return out;
}
uint32_t Sub(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int s = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(s < 0 ? 0 : s) << shift;
  }
  return out;
}

class MenuTest : public ScreenTest {
 protected:
  uint32_t At(const uint32_t* page, int x, int y) { return page[y * kFrameWidth + x] & 0xFFFFFF; }
};

// Five topics, the default centre and a widest text of 100 pixels: the box and rows of the menu.
TEST_F(MenuTest, BoxAndHitRowsOfFiveTopicsWithAWidestTextOf100) {
  ConfigLines("topic a a\ntopic b b\ntopic c c\ntopic d d\ntopic e e\n");
  TopicIndex = TopicIndexData{5, 100, 70};
  struct Hit {
    int x, y, line;
  } hits[] = {
      {300, 205, 0},  {300, 219, 0}, {300, 220, 1},  {300, 233, 1},  {300, 261, 3},
      {300, 262, 4},  {300, 275, 4}, {300, 204, -1}, {300, 276, -1}, {250, 210, 0},
      {249, 210, -1}, {390, 210, 0}, {391, 210, -1},
  };
  for (const Hit& h : hits) EXPECT_EQ(HitTopic(h.x, h.y), h.line) << h.x << "," << h.y;

  std::fill(test::Pages().menu.pixels, test::Pages().menu.pixels + kFramePixels, kFullColour);
  DrawMainMenu(test::Pages().menu, 1);
  EXPECT_EQ(ReportCount(), 0) << Reports();
  const uint32_t c = Config.menuColor, s = Config.selColor, inside = Average(kFullColour, c);
  struct Pixel {
    int x, y;
    uint32_t want;
  } pixels[] = {
      {251, 186, inside},               // inside, above the rows
      {389, 294, inside},               // last pixel of the box
      {248, 183, Add(kFullColour, c)},  // top edge starts two left of the box
      {389, 184, Add(kFullColour, c)},  // ... and ends at its right
      {248, 294, Add(kFullColour, c)},  // left edge
      {390, 183, Sub(kFullColour, c)},  // right edge
      {391, 296, Sub(kFullColour, c)},  // bottom edge, two rows below
      {247, 200, kFullColour},          // outside
      {392, 200, kFullColour},
      {300, 297, kFullColour},
      {251, 219, Add(inside, s)},  // line 1 (rows 219..232) highlighted
      {251, 232, Add(inside, s)},
      {251, 218, inside},
      {251, 233, inside},
  };
  for (const Pixel& p : pixels)
    EXPECT_EQ(At(test::Pages().menu.pixels, p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_F(MenuTest, IndexFromTheTableIgnoresCaseAndReportsMissingEntries) {
  ConfigLines(
      "topic news The News\nNEWS a.aua First ~ Me\nTOPIC art Art\nart b.aua Picture\nnews c.aua Second\n");
  MeasureTopics(test::Pages().menu);
  EXPECT_EQ(TopicIndex.topicCount, 2);
  EXPECT_EQ(TopicIndex.height, 28);
  EXPECT_EQ(TopicIndex.widest, TextWidth("The News"));
  EXPECT_EQ(TopicEntry(1), 2);
  EXPECT_EQ(CountEntries("news"), 2);
  EXPECT_EQ(FindEntry(1, "News"), 4);
  EXPECT_EQ(ReportCount(), 0);
  EXPECT_EQ(TopicEntry(2), 0);
  EXPECT_EQ(FindEntry(2, "news"), 0);
  EXPECT_EQ(Reports(), "EXCEPTION: 'menu-index not found!'\nEXCEPTION: 'Topic index not found!'\n");
}

TEST(SplitTitle, PartsAroundTheFirstTilde) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
  } cases[] = {
      {"A ~ B", "A ", " B"}, {"Title", "Title", ""}, {"~", "", ""}, {"a~b~c", "a", "b~c"}, {"", "", ""},
  };
  static char left[kConfigValueCapacity], right[kConfigValueCapacity];
  for (const Case& c : cases) {
    SplitTitle(c.text, left, right);
    EXPECT_STREQ(left, c.left) << c.text;
    EXPECT_STREQ(right, c.right) << c.text;
  }
}

// The menu loop with three short topics: which line ends up highlighted in the last image.
class MenuLoopTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ConfigLines("topic a A\ntopic b B\ntopic c C\n");
    MeasureTopics(test::Pages().menu);
    left_ = 320 - TopicIndex.widest / 2 - 20;
  }
  // The line whose row shows the highlight in ArticlePage (the menu's last image), or -1.
  int HighlightedLine() {
    const uint32_t inside = Average(kFullColour, Config.menuColor);
    int found = -1;
    for (int i = 0; i < 3; ++i) {
      uint32_t p = At(test::Pages().article.pixels, left_ + 1, 219 + 14 * i + 1);
      if (p == Add(inside, Config.selColor))
        found = found == -1 ? i : -2;
      else
        EXPECT_EQ(p, inside) << "line " << i;
    }
    return found;
  }
  void Run(const std::string& script) {
    ASSERT_TRUE(platform::LoadScript(script)) << platform::LastError();
    InputState.redrawRequest = 1;
    RunScreen(MainMenuScreen(test::Pages()));
  }
  int left_ = 0;
};

TEST_F(MenuLoopTest, KeysMoveTheSelectionWithinTheListAndEscapeLeaves) {
  struct Case {
    const char* script;
    int line;
  } cases[] = {
      {"20 key Down\n40 key Down\n60 key Up\n80 key Escape\n", 1},
      {"20 key Up\n40 key Backspace\n", 0},                           // up on the first line
      {"20 key Down\n40 key Down\n60 key Down\n80 key Escape\n", 2},  // down on the last
      {"20 key 9\n40 key Down\n60 key Escape\n", 1},                  // 9 plays nothing
  };
  for (const Case& c : cases) {
    Run(c.script);
    EXPECT_EQ(HighlightedLine(), c.line) << c.script;
    EXPECT_EQ(InputState.lastKey, 0);
  }
  EXPECT_EQ(ReportCount(), 0) << Reports();
}

TEST_F(MenuLoopTest, MouseOverALineSelectsItButAStillMouseLeavesTheKeyboardChoice) {
  Run("20 move 320 250\n60 key Up\n100 key Escape\n");  // row 247.. is line 2; Up makes it 1
  EXPECT_EQ(HighlightedLine(), 1);
  EXPECT_EQ(platform::CurrentCursor(), platform::kCursorHand);
  Run("20 move 320 100\n60 key Escape\n");
  EXPECT_EQ(platform::CurrentCursor(), platform::kCursorArrow);
}

TEST_F(MenuLoopTest, DrawsOnlyWithAReasonAndF4TogglesTheEffects) {
  SoundEffectsOn = 1;
  PumpMessages();  // the window's first refresh, asked for when it was shown
  int before = platform::PresentCount();
  Run("20 key F4\n1000 key Escape\n");  // fifty idle pumps between the two keys
  EXPECT_EQ(platform::PresentCount() - before, 2);
  EXPECT_EQ(SoundEffectsOn, 0);
}

TEST_F(MenuLoopTest, F2TurnsTheMusicDownAndDigitsPickTheNextTrack) {
  ConfigLines(
      "topic a A\n!music file1 a.mod\n!music title1 A\n!music dur1 1\n!music file2 b.mod\n"
      "!music title2 B\n!music dur2 1\n!music file3 c.mod\n!music title3 C\n!music dur3 1\n");
  ResetPlayer();
  SoundOn = 1;
  Run("20 key F2\n40 key 3\n60 key 9\n80 key Escape\n");
  SoundOn = 0;
  EXPECT_EQ(Player.musicVolume, 80);
  EXPECT_EQ(Player.nextTrack, 2);  // "3" is the third track; "9" is none
}

TEST_F(MenuLoopTest, QuitEndsTheLoopAndLeavesTheLastImageInArticlePage) {
  Run("20 key Down\n60 close\n");
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_EQ(HighlightedLine(), 1);
}

TEST_F(MenuTest, AnEmptyTopicListShowsAnEmptyBoxAndEnterReportsTheMissingIndex) {
  ConfigLines("!menu x 320\n");
  MeasureTopics(test::Pages().menu);
  EXPECT_EQ(HitTopic(320, 240), -1);
  ASSERT_TRUE(platform::LoadScript("20 click 320 240\n40 key Return\n60 key Escape\n"));
  InputState.redrawRequest = 1;
  RunScreen(MainMenuScreen(test::Pages()));
  EXPECT_EQ(Reports(), "EXCEPTION: 'menu-index not found!'\n");
  EXPECT_EQ(QuitRequested, 1);
}

TEST_F(MenuTest, PositionsFarOutsideTheFrameAreReportedNotOverflowed) {
  ConfigLines("topic a A\n");
  MeasureTopics(test::Pages().menu);
  for (int v : {INT_MAX, INT_MIN}) {
    ResetReports();
    Config.menuX = v;
    Config.menuY = v;
    EXPECT_EQ(HitTopic(0, 0), -1);
    DrawMainMenu(test::Pages().menu, 0);
    EXPECT_EQ(Reports().rfind("EXCEPTION: 'bad coords in bright area", 0), 0u) << Reports();
    Config.articleBoxEnable = 1;
    Config.articleMenuX = v;
    Config.articleMenuY = v;
    ResetReports();
    DrawArticleMenu(test::Pages().article, 0, "a");
    EXPECT_EQ(Reports().rfind("EXCEPTION: 'bad coords in bright area", 0), 0u) << Reports();
  }
  DrawClock(test::Pages().menu, INT_MAX, INT_MAX, nullptr);  // does not fit: nothing
}

TEST_F(MenuTest, ArticleMenuShowsTheSelectedArticleAndItsNeighboursOnly) {
  ConfigLines("topic t T\nt a.aua One\nt b.aua Two ~ Right\nt c.aua Three\nt d.aua Four\n");
  Config.articleBoxEnable = 1;
  std::fill(test::Pages().article.pixels, test::Pages().article.pixels + kFramePixels, kFullColour);
  DrawArticleMenu(test::Pages().article, 0, "t");
  EXPECT_EQ(ReportCount(), 0) << Reports();
  // The box runs from (170, 429) to (480, 478) and its bottom edge to row 479.
  const uint32_t inside = Average(kFullColour, Config.menuColor);
  EXPECT_EQ(At(test::Pages().article.pixels, 171, 430), inside);
  EXPECT_EQ(At(test::Pages().article.pixels, 300, 479), Sub(kFullColour, Config.menuColor));
  auto lit = [&](int y0, int y1, int x0, int x1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (At(test::Pages().article.pixels, x, y) & 0xFF) > 0x80;
    return n;
  };
  // The selected line has its baseline at y + 4 = 459; there is no line above the first.
  EXPECT_GT(lit(449, 461, 180, 300), 0);
  EXPECT_EQ(lit(434, 446, 180, 300), 0);
  EXPECT_GT(lit(464, 476, 180, 300), 0);  // "Two" below
  EXPECT_GT(lit(464, 476, 380, 470), 0);  // its right part, right-aligned
  EXPECT_GT(lit(3, 16, 20, 60), 0);       // the info line of the selected article
}

}  // namespace
}  // namespace kova
