// The main menu screen, the topic index and the article-menu helpers.
#include "screens/menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound_effects.h"
#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/music.h"
#include "screens/outro3d.h"
#include "screens/viewer.h"
#include "text/text.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"

namespace kova {

// Filled by MeasureTopics and read by HitTopic, DrawMainMenu and the Down key. While it is zero,
// HitTopic finds nothing and the selection cannot move down.
TopicIndexData TopicIndex;

namespace {

// Measuring, hit-testing and drawing all step by this height; if one of them used another, clicks
// would land on the wrong topic.
constexpr int kLineHeight = 14;
using platform::kCursorArrow;
using platform::kCursorHand;

// The menu font: "verdana", plain, 10 points, white, writing into the page.
void UseMenuFont(const Frame& page) {
  ResetText(page);
  SelectFont("verdana", 0, 0, 0);
}

// A coordinate computed from configured positions, kept where no arithmetic on it can
// overflow; positions that far out are off the frame either way (and reported as such).
int Coordinate(int64_t v) { return static_cast<int>(v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : v); }

int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

// The bevelled box of the main menu and the article menu, in "menucolor".
void DrawBox(const Frame& page, int left, int top, int right, int bottom) {
  const uint32_t c = Config.menuColor;
  const int r = Red(c), g = Green(c), b = Blue(c);
  // The inside is tinted and a bevel two pixels wide lies outside it, bright at the top and left,
  // dark at the right and bottom. The top strip owns the upper left corner, the right strip the
  // upper right, and the bottom strip both lower ones, so no corner is treated twice.
  AverageArea(page, left, top, right, bottom, r, g, b);
  BrightArea(page, left - 2, top - 2, right, top, r, g, b);
  BrightArea(page, left - 2, top, left, bottom, r, g, b);
  DarkArea(page, right, top - 2, right + 2, bottom, r, g, b);
  DarkArea(page, left - 2, bottom, right + 2, bottom + 2, r, g, b);
}

void DrawMenuClock(const Frame& page) { DrawClock(page, Config.clockX, Config.clockY, nullptr); }

// Opens the topic of line `sel` over the menu; false when there is none (the report then
// ends the program).
bool OpenTopic(ScreenStack& stack, ScreenPages& pages, int sel) {
  // TopicEntry returns 0 both for a missing topic and for a topic at table index 0, so only a
  // change in the report count tells them apart.
  const int reports = ReportCount();
  int line = TopicEntry(sel);
  if (ReportCount() != reports) return false;
  stack.Push(TopicScreen(pages, line));
  return true;
}

// The main menu: the topics over the backdrop, redrawn when something changed or a notice
// runs; a topic opens its articles, F1 the help.
class MainMenu final : public Screen {
 public:
  explicit MainMenu(ScreenPages& pages) : pages_(pages) {}

  const uint32_t* Draw() override {
    // Null means there is nothing new to show. A running notice forces a full redraw on each call,
    // because BlendNotice mixes into the page and needs a fresh picture beneath it.
    if (!InputState.redrawRequest && !NoticeActive()) return nullptr;
    DrawMenuBackdrop(pages_.menu);
    DrawMainMenu(pages_.menu, sel_);
    DrawMenuClock(pages_.menu);
    BlendNotice(pages_.menu);
    InputState.redrawRequest = 0;
    return pages_.menu.pixels;
  }

  void HandleInput(ScreenStack& stack) override {
    int i = HitTopic(InputState.mouseX, InputState.mouseY);
    if (i != -1) {
      RequestCursor(kCursorHand);
      // Only a mouse that has moved changes the selection. Otherwise a pointer resting on a topic
      // would undo the Up and Down keys at the next call.
      if (InputState.mouseX != lastX_ || InputState.mouseY != lastY_) {
        sel_ = i;
        InputState.redrawRequest = 1;
      }
    } else {
      RequestCursor(kCursorArrow);
    }
    lastX_ = InputState.mouseX;
    lastY_ = InputState.mouseY;

    if (InputState.clickX != -1) {
      i = HitTopic(InputState.clickX, InputState.clickY);
      // The click is used up, with -1 meaning none, before anything is opened, so it cannot open
      // the topic twice.
      InputState.clickX = InputState.clickY = -1;
      if (i != -1) {
        RequestCursor(kCursorArrow);
        sel_ = i;
        InputState.redrawRequest = 1;
        if (OpenTopic(stack, pages_, sel_)) {
          // The pushed screen runs before the rest of this input step. HandleKey is therefore
          // skipped here and made up for in Resume.
          resume_ = ResumeStep::AfterClick;
          return;
        }
      }
    }
    HandleKey(stack);
  }

  void Resume(ScreenStack& stack) override {
    const ResumeStep step = resume_;
    // Cleared before acting, since HandleKey below may open another topic and set it again.
    resume_ = ResumeStep::None;
    if (step == ResumeStep::AfterClick) {
      // Drops a click left over from the screen that ended, then does the key handling HandleInput
      // skipped. After a key, the step was already past that point, so only the key is dropped and
      // leaving is checked.
      InputState.clickX = InputState.clickY = -1;
      HandleKey(stack);
    } else if (step == ResumeStep::AfterKey) {
      InputState.lastKey = 0;
      EndIfLeaving();
    }
  }

  void Leave() override { CopyFrame(pages_.article, pages_.menu); }

 private:
  // Where the menu goes on when a screen it opened ends.
  enum class ResumeStep { None, AfterClick, AfterKey };

  void HandleKey(ScreenStack& stack) {
    if (InputState.lastKey != 0) {
      InputState.redrawRequest = 1;
      const int key = InputState.lastKey;
      switch (key) {
        case kVkBack:
        case kVkEscape: leave_ = true; break;
        case kVkReturn:
          // Cleared before the topic opens, so the new screen does not take the same Return as its
          // own input.
          InputState.lastKey = 0;
          if (OpenTopic(stack, pages_, sel_)) {
            resume_ = ResumeStep::AfterKey;
            return;
          }
          break;
        case kVkUp:
          if (sel_ >= 1) --sel_;
          break;
        case kVkDown:
          // Both arrows stop at the ends instead of wrapping. With no topics the limit is -1, so
          // the selection stays at 0.
          if (sel_ < TopicIndex.topicCount - 1) ++sel_;
          break;
        case kVkF1:
          stack.Push(HelpScreen(pages_));
          resume_ = ResumeStep::AfterKey;
          return;
        case kVkF1 + 1: MusicVolumeDown(); break;
        case kVkF1 + 3: ToggleSoundEffects(); break;
        default:
          // Keys 1 to 8 select tracks 0 to 7.
          if (key >= '1' && key <= '8') SelectTrack(key - '1');
          break;
      }
      InputState.lastKey = 0;
    }
    EndIfLeaving();
  }

  void EndIfLeaving() {
    if (leave_ || LeaveRequested) Finish();
  }

  // Held by reference: the pages must outlive this screen.
  ScreenPages& pages_;
  int sel_ = 0;
  bool leave_ = false;
  int lastX_ = 0, lastY_ = 0;
  ResumeStep resume_ = ResumeStep::None;
};

}  // namespace

void MeasureTopics(const Frame& page) {
  // The font must be chosen before the loop, because TextWidth measures in the current one. The
  // configuration table must be loaded by then as well.
  UseMenuFont(page);
  TopicIndex = TopicIndexData{};
  for (int i = 0; i < ConfigEntryCount; ++i) {
    if (!platform::EqualNoCase(ConfigTable[i].section, "topic")) continue;
    ++TopicIndex.topicCount;
    int w = TextWidth(ConfigTable[i].value);
    if (w > TopicIndex.widest) TopicIndex.widest = w;
  }
  // Five topics give a height of 70.
  TopicIndex.height = TopicIndex.topicCount * kLineHeight;
}

// `n` is counted down only on topic lines, as && skips the decrement for the others. With topics
// at table indexes 3 and 7 and n = 1, index 3 lowers n to 0 and index 7 is returned. FindEntry
// works the same way.
int TopicEntry(int n) {
  for (int i = 0; i < ConfigEntryCount; ++i)
    if (platform::EqualNoCase(ConfigTable[i].section, "topic") && n-- == 0) return i;
  ReportException("menu-index not found!");
  return 0;
}

int CountEntries(const char* name) {
  int count = 0;
  for (int i = 0; i < ConfigEntryCount; ++i) count += platform::EqualNoCase(ConfigTable[i].section, name);
  return count;
}

int FindEntry(int n, const char* name) {
  for (int i = 0; i < ConfigEntryCount; ++i)
    if (platform::EqualNoCase(ConfigTable[i].section, name) && n-- == 0) return i;
  ReportException("Topic index not found!");
  return 0;
}

int HitTopic(int x, int y) {
  if (TopicIndex.topicCount == 0) return -1;
  // 64-bit arithmetic keeps extreme configured positions from overflowing. The 20 pixels at each
  // side match the margin of the box in DrawMainMenu.
  const int64_t cx = Config.menuX, cy = Config.menuY, w = TopicIndex.widest, h = TopicIndex.height;
  if (x < cx - w / 2 - 20 || x > cx + w / 2 + 20) return -1;
  for (int i = 0; i < TopicIndex.topicCount; ++i) {
    const int64_t top = cy - h / 2 + kLineHeight * i;
    // Both ends are included, so neighbouring lines share a row and the upper one wins. With menuY
    // 240 and five topics the first line covers 205 to 219, and y = 219 still gives 0.
    if (y >= top && y <= top + kLineHeight) return i;
  }
  return -1;
}

void DrawMainMenu(const Frame& page, int sel) {
  const int cx = Coordinate(Config.menuX), cy = Coordinate(Config.menuY);
  const int hw = TopicIndex.widest / 2, hh = TopicIndex.height / 2;
  const int left = cx - hw - 20, right = cx + hw + 20, top = cy - hh - 20, bottom = cy + hh + 20;
  DrawBox(page, left, top, right, bottom);
  UseMenuFont(page);
  const uint32_t s = Config.selColor;
  // The first row starts half the measured height above the centre, as in HitTopic; the two must
  // change together.
  int rowTop = cy - hh;
  // Counts topic lines rather than table entries, which is how `sel` is numbered.
  int line = 0;
  for (int i = 0; i < ConfigEntryCount; ++i) {
    if (!platform::EqualNoCase(ConfigTable[i].section, "topic")) continue;
    const char* text = ConfigTable[i].value;
    Write(text, cx - TextWidth(text) / 2, rowTop + 10);
    // Laid on after the text, so the bar brightens the letters along with the background.
    if (line == sel) BrightArea(page, left, rowTop, right, rowTop + kLineHeight, Red(s), Green(s), Blue(s));
    rowTop += kLineHeight;
    ++line;
  }
}

void DrawMenuBackdrop(const Frame& page) {
  const Picture& full = InterfacePictures.full;
  const Picture& help1 = InterfacePictures.help1;
  // A picture that is not loaded is skipped, leaving what the page held there.
  if (full.pixels) CopyPicture(page, 0, 0, full.pixels, full.width, full.height);
  if (help1.pixels) CopyPicture(page, 0, 400, help1.pixels, help1.width, help1.height);
}

std::unique_ptr<Screen> MainMenuScreen(ScreenPages& pages) { return std::make_unique<MainMenu>(pages); }

void SplitTitle(const char* text, char* left, char* right) {
  // Only the first tilde splits: "Intro~Part~Two" gives "Intro" and "Part~Two". Spaces around it
  // are kept, and both halves are cut to fit kConfigValueCapacity with their terminator.
  const char* tilde = std::strchr(text, '~');
  if (!tilde) {
    std::snprintf(left, kConfigValueCapacity, "%s", text);
    right[0] = 0;
    return;
  }
  size_t n = static_cast<size_t>(tilde - text);
  if (n > kConfigValueCapacity - 1) n = kConfigValueCapacity - 1;
  std::memcpy(left, text, n);
  left[n] = 0;
  std::snprintf(right, kConfigValueCapacity, "%s", tilde + 1);
}

void DrawInfoLine(const Frame& page, const char* left, const char* right) {
  // Holds two parts of full length, the three characters between them and the terminator, so the
  // joined line is not cut.
  char line[2 * kConfigValueCapacity + 8];
  if (right[0])
    std::snprintf(line, sizeof line, "%s ~ %s", left, right);
  else
    std::snprintf(line, sizeof line, "%s", left);
  UseMenuFont(page);
  Write(line, 20, 13);
}

void DrawPageCounter(const Frame& page, int pageNumber, int pageCount) {
  char text[32];
  std::snprintf(text, sizeof text, "%i/%i", pageNumber, pageCount);
  UseMenuFont(page);
  // Right-aligned by measuring first: a text 30 pixels wide starts at kFrameWidth - 50.
  Write(text, kFrameWidth - TextWidth(text) - 20, 13);
}

void DrawArticleMenu(const Frame& page, int sel, const char* topic) {
  const int ax = Coordinate(Config.articleMenuX), ay = Coordinate(Config.articleMenuY);
  const int left = ax - 155, right = ax + 155, top = ay - 26;
  int bottom = ay + 26;
  // The bevel adds two more rows below, so a box held at 478 ends at 480.
  if (bottom > 478) bottom = 478;
  if (Config.articleBoxEnable) DrawBox(page, left, top, right, bottom);
  if (Config.articleMenuBar) {
    const uint32_t s = Config.selColor;
    BrightArea(page, left, ay - 7, right, ay + 8, Red(s), Green(s), Blue(s));
  }
  UseMenuFont(page);
  // Static, so the buffers stay off the stack; they are shared by all calls, which is sound only
  // while drawing stays on one thread.
  static char leftPart[kConfigValueCapacity], rightPart[kConfigValueCapacity];
  int k = 0;
  for (int i = 0; i < ConfigEntryCount; ++i) {
    if (!platform::EqualNoCase(ConfigTable[i].section, topic)) continue;
    // Shows at most three articles around the selected one. With sel = 3, articles 2, 3 and 4
    // stand at ay - 11, ay + 4 and ay + 19; at sel = 0 the upper place stays empty.
    if (k >= sel - 1 && k <= sel + 1) {
      SplitTitle(ConfigTable[i].value, leftPart, rightPart);
      // Chosen anew for each row and before TextWidth, because the selected line uses a different
      // font setting and its right part is aligned by its measured width.
      SelectFont("verdana", k == sel, 0, 0);
      const int y = ay + 4 + 15 * (k - sel);
      Write(leftPart, left + 10, y);
      Write(rightPart, right - TextWidth(rightPart) - 10, y);
      if (k == sel) {
        DrawInfoLine(page, leftPart, rightPart);
        UseMenuFont(page);
      }
    }
    ++k;
  }
}

void ResetTopicIndex() { TopicIndex = TopicIndexData{}; }

void ResetScreens() {
  ResetTopicIndex();
  FreeClockFont();
  ResetHiddenMode();
  ResetOutroWatch();
  ResetPlayer();
  std::srand(1);
}

}  // namespace kova
