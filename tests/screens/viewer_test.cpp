// The article viewer run headless from a script: fades, keys, wheel, clicks, help, hidden mode.
#include <gtest/gtest.h>

#include <strings.h>
#include <cstring>

#include "app/loop.h"
#include "aua/render_support.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "effects/beat.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/test_pages.h"
#include "screens/viewer.h"
#include "text/text.h"

#include "screens/clock.h"
#include "screens/menu.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"

namespace kova {
namespace {

// The page colours: each page of the test articles is one solid background over the text area.
constexpr uint32_t kTopBar = 0x800080, kHelpBar = 0x008080, kFull = 0x606060;

Picture Solid(int w, int h, uint32_t colour) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * w * h));
  for (int i = 0; i < w * h; ++i) p.pixels[i] = colour;
  return p;
}

class ViewerTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(test::MakeTestPages());  // and the notice layer over its menu page
    // A fresh backend: no events left over, ten virtual milliseconds a pump (fades take 50 passes).
    platform::ResetPlatform();
    setenv("KOVA_HEADLESS_STEP_MS", "10", 1);
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    InterfacePictures.full = Solid(640, 480, kFull);
    InterfacePictures.topbar = Solid(640, 20, kTopBar);
    InterfacePictures.help2 = Solid(640, 80, kHelpBar);
    HelpOverlayPicture = NoticePicture{nullptr, 0, 0};
    NoticeBackground = NoticePicture{InterfacePictures.full.pixels, 640, 480};
    Config.backDarkColor = 0;
    Config.xfadeTime = 0.5f;
    Config.devSpace = 0;
    std::snprintf(Config.helpArticle, sizeof Config.helpArticle, "%s", "help.aua");
    ConfigEntryCount = 0;
    AddLine("topic", "t", "The topic");
    std::memset(test::Pages().menu.pixels, 0, sizeof(uint32_t) * kFramePixels);
  }
  void TearDown() override {
    RenderTest::TearDown();
    platform::ResetPlatform();
    unsetenv("KOVA_HEADLESS_STEP_MS");
  }
  void ResetGlobals() override { test::ResetThroughScreens(); }
  void AddLine(const char* section, const char* key, const char* value) {
    ConfigEntry& e = ConfigTable[ConfigEntryCount++];
    std::snprintf(e.section, sizeof e.section, "%s", section);
    std::snprintf(e.key, sizeof e.key, "%s", key);
    std::snprintf(e.value, sizeof e.value, "%s", value);
  }
  // An article whose pages are solid colours over the text area (rows 20 to 399).
  void Article(const char* name, std::vector<uint32_t> colours) {
    std::string markup;
    for (size_t i = 0; i < colours.size(); ++i) {
      std::string pic = std::string(name) + "_" + std::to_string(i) + ".bmp";
      uint32_t c = colours[i];
      WriteBmp(pic, 640, 380, [c](int, int) { return c; });
      if (i) markup += "<newpage>";
      markup += "<background " + pic + " 0 20>";
    }
    WriteFile(name, markup);
  }
  // Runs the viewer on the topic with the script (times from now, in ms).
  void Run(const std::string& script) {
    ASSERT_TRUE(platform::LoadScript(script)) << platform::LastError();
    RunScreen(TopicScreen(test::Pages(), 0));
  }
  std::vector<uint32_t> Snap(const std::string& name) {
    int w = 0, h = 0;
    uint32_t* p = LoadPng(name.c_str(), &w, &h);
    std::vector<uint32_t> out;
    if (!p) {
      ADD_FAILURE() << name << " was not written";
      return std::vector<uint32_t>(kFramePixels, 0xDEADBEEF);
    }
    out.assign(p, p + kFramePixels);
    FreePixels(p);
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
  }
  static uint32_t At(const std::vector<uint32_t>& f, int x, int y) {
    return f[static_cast<size_t>(y) * kFrameWidth + x];
  }
};

TEST_F(ViewerTest, PageTurnsFadeOnlyTheTextAreaAndTheFirstFadeTheWholeFrame) {
  Article("a.aua", {0x400000, 0x004000});
  AddLine("t", "a.aua", "A~x");
  std::memset(test::Pages().menu.pixels, 0x20, sizeof(uint32_t) * kFramePixels);  // what was on screen before
  Run("200 snap first.png\n1000 key pagedown\n1200 snap turn.png\n2000 snap done.png\n2100 key escape\n");
  auto first = Snap("first.png"), turn = Snap("turn.png"), done = Snap("done.png");
  // The first fade crosses the whole frame: the top bar is still on its way in.
  EXPECT_NE(At(first, 300, 10), kTopBar);
  EXPECT_NE(At(first, 300, 10), 0x202020u);
  // A page turn: top and help bars stand at once, rows 20 to 399 are between the two pages.
  for (int y : {0, 19, 400, 479}) EXPECT_EQ(At(turn, 300, y), At(done, 300, y)) << "row " << y;
  EXPECT_EQ(At(done, 300, 10), kTopBar);
  EXPECT_EQ(At(done, 300, 450), kHelpBar);
  EXPECT_EQ(At(done, 300, 200), 0x004000u);
  for (int y : {20, 200, 399}) {
    uint32_t p = At(turn, 300, y);
    EXPECT_GT(p >> 16, 0u) << "row " << y << " still shows page 1";
    EXPECT_GT((p >> 8) & 0xFF, 0u) << "row " << y << " already shows page 2";
  }
}

TEST_F(ViewerTest, AKeyDuringAFadeEndsItAndIsHandledAtOnce) {
  Article("a.aua", {0x400000, 0x004000, 0x000040});
  AddLine("t", "a.aua", "A");
  Run("1000 key pagedown\n1100 key pagedown\n1150 snap mid.png\n2000 snap done.png\n2100 key escape\n");
  uint32_t mid = At(Snap("mid.png"), 300, 200);
  EXPECT_EQ(mid >> 16, 0u) << "the fade to page 2 was cut short, the fade to page 3 runs from page 2";
  EXPECT_GT(mid & 0xFF, 0u);
  EXPECT_EQ(At(Snap("done.png"), 300, 200), 0x000040u);
}

// Counts of presented frames taken by the pump's hook at given times of a run.
struct PresentProbe {
  static uint32_t start;
  static std::vector<int> at;  // PresentCount at start + 1000, + 1100, ... every 100 ms
  static void Hook() {
    uint32_t t = platform::Milliseconds() - start;
    if (t >= 1000 && (t - 1000) / 100 >= at.size()) at.push_back(platform::PresentCount());
  }
};
uint32_t PresentProbe::start;
std::vector<int> PresentProbe::at;

TEST_F(ViewerTest, HomeOnTheFirstPageAndEndOnTheLastRedrawNothing) {
  Article("a.aua", {0x400000, 0x004000});
  AddLine("t", "a.aua", "A");
  PresentProbe::start = platform::Milliseconds();
  PresentProbe::at.clear();
  SetPumpWatch(PresentProbe::Hook);
  Run("1150 key home\n1350 key end\n2150 key end\n2500 key escape\n");
  ASSERT_GE(PresentProbe::at.size(), 15u);
  EXPECT_EQ(PresentProbe::at[1], PresentProbe::at[0]) << "idle passes present nothing";
  EXPECT_EQ(PresentProbe::at[2], PresentProbe::at[1]) << "Home on page 1 draws nothing";
  EXPECT_GT(PresentProbe::at[4], PresentProbe::at[3]) << "End turns to the last page with a fade";
  EXPECT_EQ(PresentProbe::at[12], PresentProbe::at[11]) << "End on the last page draws nothing";
}

TEST_F(ViewerTest, HelpArticleAndBackRestoresThePage) {
  Article("a.aua", {0x400000, 0x004000, 0x000040});
  Article("help.aua", {0x303030});
  AddLine("t", "a.aua", "A");
  Run("1000 key pagedown\n2000 key f1\n3000 snap help.png\n3100 key pagedown\n4000 snap back.png\n4100 key "
      "escape\n");
  auto help = Snap("help.png"), back = Snap("back.png");
  EXPECT_EQ(At(help, 300, 200), 0x303030u);
  EXPECT_EQ(At(help, 300, 450), kFull & 0xFFFFFF) << "the help article has no help bar";
  EXPECT_EQ(At(back, 300, 200), 0x004000u) << "back at page 2, the Page Down only left the help";
  EXPECT_EQ(At(back, 300, 450), kHelpBar);
}

TEST_F(ViewerTest, ClickShowsTheHelpOverlayAndASecondClickEndsIt) {
  Article("a.aua", {0x400000});
  AddLine("t", "a.aua", "A");
  HelpOverlayPicture = NoticePicture{InterfacePictures.full.pixels, 640, 480};
  HelpOverlayStrength = 50;
  Run("1000 click 300 200\n1000 snap before.png\n2000 snap shown.png\n2500 click 300 200\n2510 snap "
      "ended.png\n"
      "3000 key escape\n");
  const uint32_t before = At(Snap("before.png"), 300, 200);
  const uint32_t shown = At(Snap("shown.png"), 300, 200), ended = At(Snap("ended.png"), 300, 200);
  EXPECT_EQ(before, 0x400000u);
  EXPECT_NE(shown, before) << "the overlay is blended over the page";
  EXPECT_EQ(ended, before);
}

TEST_F(ViewerTest, TheWheelMovesThroughTheArticles) {
  Article("a.aua", {0x400000, 0x004000});
  Article("b.aua", {0x000040});
  AddLine("t", "a.aua", "A");
  AddLine("t", "b.aua", "B");
  Run("1000 wheel +1\n2000 snap b.png\n2100 wheel +1\n3000 snap still.png\n3100 wheel -1\n4000 snap a.png\n"
      "4100 key escape\n");
  EXPECT_EQ(At(Snap("b.png"), 300, 200), 0x000040u);
  EXPECT_EQ(At(Snap("still.png"), 300, 200), 0x000040u) << "there is no third article";
  EXPECT_EQ(At(Snap("a.png"), 300, 200), 0x400000u) << "an article opens at its first page";
}

// Space reloads the article from its file, keeping the page, only with "!dev" "space" on.
TEST_F(ViewerTest, SpaceReloadsOnlyInDevelopmentMode) {
  for (int dev : {0, 1}) {
    Config.devSpace = dev;
    Article("a.aua", {0x400000, 0x004000});
    AddLine("t", "a.aua", "A");
    // The file changes on disk while the viewer runs (the pump's hook runs every pass).
    static bool changed;
    static uint32_t start;
    changed = false;
    start = platform::Milliseconds();
    SetPumpWatch([] {
      if (!changed && platform::Milliseconds() - start >= 1500) {
        changed = true;
        WriteBmp("a.aua_1.bmp", 640, 380, [](int, int) { return 0x004040u; });
        WriteFile("a.aua", "<background a.aua_0.bmp 0 20><newpage><background a.aua_1.bmp 0 20>");
      }
    });
    Run("1000 key pagedown\n2000 key space\n3000 snap after.png\n3100 key escape\n");
    EXPECT_EQ(At(Snap("after.png"), 300, 200), dev ? 0x004040u : 0x004000u) << "dev " << dev;
    SetPumpWatch(nullptr);
    ConfigEntryCount = 1;
  }
}

// In development mode a reload that meets a markup error keeps the page it has and says where
// the error is; the magazine goes on, and the next Space after the fix shows the new version.
TEST_F(ViewerTest, AReloadWithAMarkupErrorKeepsTheLastGoodVersionAndShowsWhere) {
  Config.devSpace = 1;
  Article("a.aua", {0x400000, 0x004000});
  AddLine("t", "a.aua", "A");
  WriteBmp("fixed.bmp", 640, 380, [](int, int) { return 0x004040u; });
  const struct {
    const char* markup;
    const char* notice;  // the first line of the notice
  } cases[] = {
      {"<background a.aua_0.bmp 0 20>\n<newpage>\n<i>more</i> <b words\nand more\n",
       "a.aua:3: Tag not closed"},
      {"<background a.aua_0.bmp 0 20><newpage>\n\n<background a.aua_1.bmp 0 20>\n<image gone.bmp>\n",
       "a.aua:4: Image: file 'gone.bmp' not found!"},
  };
  for (const auto& c : cases) {
    static std::string broken;
    static bool stage[2];
    static uint32_t start;
    broken = c.markup;
    stage[0] = stage[1] = false;
    start = platform::Milliseconds();
    // The file is broken before the first Space and mended before the second.
    SetPumpWatch([] {
      const uint32_t t = platform::Milliseconds() - start;
      if (!stage[0] && t >= 1500) {
        stage[0] = true;
        WriteFile("a.aua", broken);
      }
      if (!stage[1] && t >= 5300) {
        stage[1] = true;
        WriteFile("a.aua", "<background a.aua_0.bmp 0 20><newpage><background fixed.bmp 0 20>");
      }
    });
    Notice = NoticeState{};
    // The notice runs three seconds.
    Run("1000 key pagedown\n2000 key space\n2100 snap notice.png\n5200 snap kept.png\n5500 key space\n"
        "7500 snap fixed.png\n7600 key escape\n");
    SetPumpWatch(nullptr);
    EXPECT_TRUE(ReportTexts().empty())
        << c.notice << ": " << (ReportTexts().empty() ? "" : ReportTexts().back());
    auto notice = Snap("notice.png"), kept = Snap("kept.png"), fixed = Snap("fixed.png");
    EXPECT_EQ(At(kept, 300, 200), 0x004000u) << c.notice << ": the last good page stays";
    EXPECT_EQ(At(fixed, 300, 200), 0x004040u) << c.notice << ": the mended file is shown";
    // The notice is drawn over the page where notices stand: the text of its first line.
    std::vector<uint32_t> expected(kFramePixels, 0);
    ResetText(Frame(expected.data(), kFrameWidth, kFrameHeight));
    SelectFont("Verdana", 1, 0, 0);
    SetTextSize(12);
    SetTextColor(255, 255, 255);
    Write(c.notice, 20, 35);
    int lit = 0, litOnScreen = 0;
    for (int y = 25; y < 40; ++y)
      for (int x = 20; x < 620; ++x)
        if ((At(expected, x, y) & 0xFFFFFFu) == 0xFFFFFFu) {
          ++lit;
          litOnScreen += At(notice, x, y) != 0x004000u && At(kept, x, y) == 0x004000u;
        }
    EXPECT_GT(lit, 50) << c.notice;
    EXPECT_GT(litOnScreen, lit * 9 / 10) << c.notice << ": the notice's text stands on the page";
    ConfigEntryCount = 1;
    AddLine("t", "a.aua", "A");
    Article("a.aua", {0x400000, 0x004000});
  }
}

TEST_F(ViewerTest, MissingFirstArticleStopsWithItsMessage) {
  AddLine("t", "gone.aua", "A");
  Run("");
  ASSERT_FALSE(ReportTexts().empty());
  EXPECT_NE(ReportTexts().back().find("Can't load text!"), std::string::npos) << ReportTexts().back();
}

TEST_F(ViewerTest, CursorShapesFollowTheRegions) {
  struct Case {
    int x, y, article, count, page, pages, shape;
  } cases[] = {
      {300, 430, 1, 3, 0, 1, 125}, {300, 430, 0, 3, 0, 1, 104}, {300, 450, 0, 1, 0, 1, 125},
      {300, 460, 1, 3, 0, 1, 125}, {300, 460, 2, 3, 0, 1, 104}, {50, 200, 0, 1, 1, 2, 123},
      {50, 200, 0, 1, 0, 2, 104},  {600, 200, 0, 1, 0, 2, 124}, {600, 200, 0, 1, 1, 2, 104},
      {300, 200, 0, 1, 0, 2, 104}, {640, 420, 0, 1, 0, 2, 124}, {600, 421, 0, 1, 0, 2, 104},
  };
  for (const Case& c : cases) {
    InputState.mouseX = c.x;
    InputState.mouseY = c.y;
    SetViewerCursor(c.article, c.count, c.page, c.pages);
    PumpMessages();
    EXPECT_EQ(CurrentCursorShape(), c.shape) << c.x << "," << c.y;
  }
}

// The areas at their edges: each bound is inside, one pixel beyond is the next area or none.
TEST(ViewerAreas, EdgesOfEachArea) {
  struct Case {
    int x, y;
    ViewerArea area;
  } cases[] = {
      {160, 425, ViewerArea::PreviousArticle},
      {470, 442, ViewerArea::PreviousArticle},
      {159, 430, ViewerArea::None},
      {471, 430, ViewerArea::None},
      {300, 424, ViewerArea::None},
      {300, 443, ViewerArea::CurrentArticle},
      {300, 455, ViewerArea::CurrentArticle},
      {300, 456, ViewerArea::NextArticle},
      {300, 471, ViewerArea::NextArticle},
      {300, 472, ViewerArea::None},
      {0, 20, ViewerArea::PageBack},
      {100, 420, ViewerArea::PageBack},
      {101, 200, ViewerArea::None},
      {0, 19, ViewerArea::None},
      {540, 20, ViewerArea::PageForward},
      {640, 420, ViewerArea::PageForward},
      {539, 200, ViewerArea::None},
      {600, 421, ViewerArea::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewerAreaAt(c.x, c.y), c.area) << c.x << "," << c.y;
}

TEST_F(ViewerTest, TheHiddenWordTogglesTheBeatEffect) {
  EXPECT_STREQ(kHiddenWord, "K");
  for (const char* name : {"d0.bmp", "d1.bmp", "d2.bmp", "d3.bmp", "d4.bmp"})
    WriteBmp(name, 8, 8, [](int, int) { return 0xFFFFFFu; });
  LoadBeatPictures(kFrameWidth, kFrameHeight);
  ASSERT_EQ(BeatPictures.ready, 1);
  Article("a.aua", {0x400000});
  AddLine("t", "a.aua", "A");
  Run("1000 key k\n1500 snap on.png\n1600 key k\n1700 snap off.png\n1800 key escape\n");
  int sprites = 0;
  auto on = Snap("on.png"), off = Snap("off.png");
  for (int y = 20; y < 400; ++y)
    for (int x = 0; x < kFrameWidth; ++x) sprites += At(on, x, y) != 0x400000u;
  EXPECT_GT(sprites, 100) << "the effect draws over the page while the mode is on";
  EXPECT_EQ(At(off, 300, 200), 0x400000u);
  for (int y = 20; y < 400; y += 7)
    for (int x = 0; x < kFrameWidth; x += 7) ASSERT_EQ(At(off, x, y), 0x400000u) << x << "," << y;
  EXPECT_EQ(HiddenMode, 0) << "leaving the viewer ends the hidden mode";
  FreeBeatPictures();
  // Matching ignores case; any other key starts the word again.
  HiddenWordKey('k');
  EXPECT_EQ(HiddenMode, 1);
  HiddenWordKey('x');
  EXPECT_EQ(HiddenMode, 1);
  HiddenWordKey('K');
  EXPECT_EQ(HiddenMode, 0);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST_F(ViewerTest, ShowHelpFadesInAndOutAndAKeyCutsTheFadeIn) {
  Article("help.aua", {0x303030});
  std::fill(test::Pages().menu.pixels, test::Pages().menu.pixels + kFramePixels, 0x000060u);
  ASSERT_TRUE(platform::LoadScript("20 key space\n30 snap shown.png\n500 key space\n600 snap out.png\n"));
  RunScreen(HelpScreen(test::Pages()));
  EXPECT_EQ(At(Snap("shown.png"), 300, 200), 0x303030u) << "a key during the fade-in shows the help at once";
  uint32_t out = At(Snap("out.png"), 300, 200);
  EXPECT_NE(out, 0x303030u) << "the next key fades back to the menu";
  EXPECT_NE(out, 0x000060u);
  EXPECT_EQ(std::count(test::Pages().menu.pixels, test::Pages().menu.pixels + kFramePixels, 0x000060u),
            kFramePixels)
      << "the menu is untouched";
  EXPECT_EQ(platform::PresentedFrame()[200 * kFrameWidth + 300] & 0xFFFFFF, 0x000060u);
}

TEST_F(ViewerTest, HelpTextsThatDoNotLoadStopWithTheirMessage) {
  RunScreen(HelpScreen(test::Pages()));  // no help.aua
  ASSERT_FALSE(ReportTexts().empty());
  EXPECT_NE(ReportTexts().back().find("Can't load help text!"), std::string::npos);
}

TEST_F(ViewerTest, SaveKeyWritesThePageAndShowsTheNotice) {
  WriteFile("a.aua", "Hello <b>big</b> world");
  AddLine("t", "a.aua", "The Best~Issue 3");
  Run("300 key s\n400 key escape\n");
  EXPECT_NE(ReadFile("save/The_Best.htm").find("<title>The Best</title>"), std::string::npos);
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
  // The notice's box (rows 25 to 53 from column 20, as wide as its text) is the one "Saved as"
  // over the name makes; what lies beyond it is the menu page of the moment.
  auto box = [] {
    std::vector<uint32_t> b;
    const uint32_t* layer = NoticeFrame().pixels;
    for (int y = 25; y < 54; ++y)
      b.insert(b.end(), layer + y * kFrameWidth + 20, layer + y * kFrameWidth + 100);
    return b;
  };
  const std::vector<uint32_t> shown = box();
  ShowNotice(NoticeKind::Message, "Saved as", "The_Best.htm");
  EXPECT_TRUE(shown == box());
  ShowNotice(NoticeKind::Message, "Error saving article", "");
  EXPECT_FALSE(shown == box());
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// Keys and clicks that turn pages, change articles, open links or leave.
TEST_F(ViewerTest, NavigationByKeysAndClicks) {
  Config.xfadeTime = 0.1f;
  Article("a.aua", {0x400000, 0x004000});
  WriteFile("b.aua", "<background a.aua_1.bmp 0 20>");  // looks like page 2 of a
  AddLine("t", "a.aua", "A");
  AddLine("t", "b.aua", "B");
  struct Case {
    const char* script;  // events from 300 ms on; a snap follows at 900 ms
    uint32_t colour;     // at (300, 100) in the snap
    const char* why;
  } cases[] = {
      {"300 key right\n", 0x004000, "Right turns the page"},
      {"300 key pagedown\n400 key left\n", 0x400000, "Left turns back"},
      {"300 key end\n400 key pageup\n500 key home\n", 0x400000, "End, Page Up, Home"},
      {"300 click 600 200\n", 0x004000, "a click on the right edge turns the page"},
      {"300 click 600 200\n400 click 50 200\n", 0x400000, "a click on the left edge turns back"},
      {"300 click 50 200\n", 0x400000, "no page before the first"},
      {"300 click 300 460\n", 0x004000, "the line below the selection opens the next article"},
      {"300 key down\n400 click 300 430\n", 0x400000, "the line above opens the previous one"},
      {"300 click 300 450\n", 0x400000, "the selected line itself does nothing"},
      {"300 key up\n", 0x400000, "no article before the first"},
  };
  for (const Case& c : cases) {
    std::remove("snap.png");
    Run(std::string(c.script) + "900 snap snap.png\n950 key escape\n");
    EXPECT_EQ(At(Snap("snap.png"), 300, 100), c.colour) << c.why;
  }
}

TEST_F(ViewerTest, ClickOnALinkOpensItInsteadOfTheOverlay) {
  Config.xfadeTime = 0.1f;
  WriteFile("a.aua", "<link http://kova.example/page>go there now</link>");
  AddLine("t", "a.aua", "A");
  const size_t opened = platform::OpenedTargets().size();
  // The first word stands at the text area's corner (20, 25) and is about 15 pixels high.
  Run("300 click 24 35\n400 key escape\n");
  ASSERT_EQ(platform::OpenedTargets().size(), opened + 1);
  EXPECT_EQ(platform::OpenedTargets().back(), "http://kova.example/page");
  EXPECT_EQ(Notice.startTime, 0) << "no help overlay";
}

TEST_F(ViewerTest, WaysOfLeaving) {
  Config.xfadeTime = 0.1f;
  Article("a.aua", {0x400000});
  AddLine("t", "a.aua", "A");
  struct Case {
    const char* script;
    int leaveRequested;
  } cases[] = {{"300 key escape\n", 0},
               {"300 key backspace\n", 0},
               {"300 rclick 300 200\n", 0},
               {"300 key x\n", 1},
               {"300 key f9\n", 1}};
  for (const Case& c : cases) {
    LeaveRequested = 0;
    std::remove("late.png");
    Run(std::string(c.script) + "2000 snap late.png\n");
    EXPECT_EQ(LeaveRequested, c.leaveRequested) << c.script;
    // The viewer returned at once: the snap after it never fell due inside the viewer.
    FILE* f = std::fopen("late.png", "rb");
    EXPECT_EQ(f, nullptr) << c.script;
    if (f) std::fclose(f);
    platform::Shutdown();  // drop the events left in the script
    ASSERT_TRUE(platform::Init());
    ResetDisplay();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  }
  LeaveRequested = 0;
}

// The clock stands on the help bar with the bar as its background; a bar narrower than the
// frame cannot be read with the frame's row width, so the clock is then drawn without it.
TEST_F(ViewerTest, AHelpBarNarrowerThanTheFrameIsNotTheClocksBackground) {
  WriteBmp("_clkfont.bmp", 50, 11, [](int, int) { return 0x404040u; });
  ASSERT_TRUE(LoadClockFont());
  FreePicture(InterfacePictures.help2);
  InterfacePictures.help2 = Solid(320, 80, kHelpBar);
  Config.clockX = 100;
  Config.clockY = 467;  // its last rows lie beyond the bar's pixels when read 640 a row
  Article("a.aua", {0x400000});
  AddLine("t", "a.aua", "A");
  Run("2000 snap clock.png\n2100 key escape\n");
  EXPECT_EQ(At(Snap("clock.png"), 100, 467), kHelpBar + 0x404040u) << "the digit is added onto the bar";
  FreeClockFont();
}

}  // namespace
}  // namespace kova
