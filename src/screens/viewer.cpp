// The article viewer loop, the help screen and the hidden mode.
#include "screens/viewer.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "aua/export.h"
#include "aua/render.h"
#include "audio/sound_effects.h"
#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "effects/beat.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/menu.h"
#include "screens/music.h"
#include "text/text.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"
#include "vfs/vfs.h"

namespace kova {

// Shows a topic's articles page by page, with help, live reload and a hidden effect mode. In
// ViewTopic the input code mostly just changes the wanted article (current, -1 for help) or
// article.currentPage; the next pass compares them with loaded and lastDrawn, then loads, composes
// and cross-fades as needed. ArticlePage is the page being composed, MenuPage the source of the
// next fade and ScreenPage the mix. The hidden effect is drawn into ArticlePage, so MenuPage keeps
// the page without it. ShowHelp is a separate, self-contained help screen that returns to
// MenuPage.
const char kHiddenWord[] = "K";
int HiddenMode = 0;
// How many leading letters have been matched so far. HiddenWordKey sets it back to 0 on a full
// match, so between keys it indexes a letter and not the terminator.
int HiddenWordPosition = 0;

namespace {

using platform::kCursorArrow;
using platform::kCursorHand;
using platform::kCursorPageBack;
using platform::kCursorPageForward;

void DrawClockInto(const Frame& frame, bool withHelpBarBackground) {
  const ConfigValues& s = Config;
  const uint32_t* background = nullptr;
  const Picture& bar = InterfacePictures.help2;
  // The help bar lies at row 400: the clock's background is the bar's pixel under its corner,
  // when the clock stands on the bar at all. The clock reads the block under it with the
  // frame's row width, so only a bar of the frame's width that reaches the frame's bottom
  // (where any clock that fits ends) can serve; another bar would be read past its end.
  if (withHelpBarBackground && bar.pixels && bar.width == kFrameWidth && bar.height >= kFrameHeight - 400 &&
      s.clockX >= 0 && s.clockX < bar.width && s.clockY >= 400 && s.clockY - 400 < bar.height)
    background = bar.pixels + static_cast<size_t>(s.clockY - 400) * static_cast<size_t>(bar.width) + s.clockX;
  DrawClock(frame, s.clockX, s.clockY, background);
}

int CountArticles(const char* topic) { return CountEntries(topic); }

// The ConfigTable entry of the topic's n-th article, or null.
const ConfigEntry* ArticleEntry(int n, const char* topic) {
  int index = FindEntry(n, topic);
  // Guards the table access; a missing n-th article is reported by FindEntry itself.
  if (index < 0 || index >= ConfigEntryCount) return nullptr;
  return &ConfigTable[index];
}

void ClearClick() { InputState.clickX = InputState.clickY = -1; }

}  // namespace

void ComposeArticlePage(const Frame& page, Article* article, int current, const char* topic) {
  DrawArticleBackdrop(page, current >= 0);
  DrawClockInto(page, false);
  if (current >= 0) {
    DrawPageCounter(page, article->currentPage + 1, article->pageCount);
    DrawArticleMenu(page, current, topic);
  } else {
    DrawInfoLine(page, "You cried for help?", "");
  }
  RenderArticle(page, article);
}

// Edges are inclusive, and where rectangles overlap the first in the table wins.
ViewerArea ViewerAreaAt(int x, int y) {
  for (const ViewerHitRect& r : kViewerHitRects)
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return r.area;
  return ViewerArea::None;
}

// A hand or page cursor shows where a step is possible; at the first or last article or page the
// pointer stays an arrow.
void SetViewerCursor(int articleIndex, int articleCount, int page, int pageCount) {
  int shape = kCursorArrow;
  switch (ViewerAreaAt(InputState.mouseX, InputState.mouseY)) {
    case ViewerArea::PreviousArticle: shape = articleIndex > 0 ? kCursorHand : kCursorArrow; break;
    case ViewerArea::CurrentArticle: shape = kCursorHand; break;
    case ViewerArea::NextArticle: shape = articleIndex < articleCount - 1 ? kCursorHand : kCursorArrow; break;
    case ViewerArea::PageBack: shape = page > 0 ? kCursorPageBack : kCursorArrow; break;
    case ViewerArea::PageForward: shape = page < pageCount - 1 ? kCursorPageForward : kCursorArrow; break;
    case ViewerArea::None: break;
  }
  RequestCursor(shape);
}

// Does nothing when the mode is already on, so a second call cannot restart the tune.
void StartHiddenMode() {
  if (HiddenMode) return;
  HiddenMode = 1;
  RestartBeatEffect();
  ResetBeatClock();
  StartHiddenTune();
}

// Does nothing when the mode is off, so ViewTopic can call it on leaving without a test.
void EndHiddenMode() {
  if (!HiddenMode) return;
  HiddenMode = 0;
  RestartBeatEffect();
  EndHiddenTune();
}

// Clears the two variables alone; the tune and the effect are not touched.
void ResetHiddenMode() {
  HiddenMode = 0;
  HiddenWordPosition = 0;
}

bool HiddenWordKey(int key) {
  if (!kHiddenWord[0]) return false;
  int upper = (key >= 0 && key < 256) ? std::toupper(key) : -1;
  if (upper == std::toupper(static_cast<unsigned char>(kHiddenWord[HiddenWordPosition])))
    ++HiddenWordPosition;
  else
    HiddenWordPosition = 0;
  if (kHiddenWord[HiddenWordPosition] != 0) return false;
  HiddenWordPosition = 0;
  if (!HiddenMode) {
    StartHiddenMode();
    return false;
  }
  EndHiddenMode();
  return true;
}

namespace {

// The 1-based line of a byte offset in the file as the reader finds it (a failed parse keeps no
// text to count in).
int LineInFile(const char* name, size_t offset) {
  FileBytes text = ReadWholeFile(name);
  if (text.status() == WholeRead::Missing) return 0;
  int line = 1;
  for (size_t i = 0; i < offset && i < size_t(text.size()); ++i) line += text.data()[i] == '\n';
  return line;
}

// Space in development mode: the article's file is loaded again and every page of it laid out
// and drawn (off screen) with the AUA trap armed, so that a mistake in the edited file cannot
// end the magazine. The new version replaces *article only when all of that went through;
// otherwise the article stays as it is and a notice says "file:line: message". Leaves the link
// table as the page on screen had it.
bool ReloadArticle(const char* name, Article* article) {
  Article fresh;
  DocumentTrap = ReportTrap{};
  DocumentTrap.armed = true;
  const int loaded = LoadArticle(name, &fresh);
  int line = loaded ? 0 : LineInFile(name, AuaErrorOffset);
  if (loaded && fresh.kind == ArticleKind::Aua) {
    std::vector<uint32_t> scratch(kFramePixels);
    for (int p = 0; p < fresh.aua.pageCount && DocumentTrap.message.empty(); ++p) {
      RenderAUA(Frame(scratch.data(), kFrameWidth, kFrameHeight), &fresh.aua, p);
      int count = 0;
      if (DocumentTrap.message.empty()) GetLinks(&count, &fresh.aua, p);
      if (!DocumentTrap.message.empty()) {
        // At the name the message quotes (a picture, a face) when the page's text holds it,
        // else at the page's start.
        const std::string& text = fresh.aua.text;
        size_t at = fresh.aua.pages[static_cast<size_t>(p)].textOffset;
        const size_t open = DocumentTrap.message.find('\''),
                     close = DocumentTrap.message.find('\'', open + 1);
        if (open != std::string::npos && close != std::string::npos && close > open + 1) {
          const size_t named = text.find(DocumentTrap.message.substr(open + 1, close - open - 1), at);
          const size_t end = p + 1 < fresh.aua.pageCount
                                 ? fresh.aua.pages[static_cast<size_t>(p) + 1].textOffset
                                 : text.size();
          if (named != std::string::npos && named < end) at = named;
        }
        line = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
      }
    }
  }
  DocumentTrap.armed = false;
  std::string message = DocumentTrap.message;
  DocumentTrap.message.clear();
  if (article->kind == ArticleKind::Aua) {
    int count = 0;
    GetLinks(&count, &article->aua, article->currentPage);
  }
  if (loaded && message.empty()) {
    std::swap(*article, fresh);
    FreeArticle(&fresh);
    return true;
  }
  FreeArticle(&fresh);
  if (message.empty()) message = "cannot be loaded";
  // Shorter than the 256 characters Write takes at once.
  char where[200];
  if (line > 0)
    std::snprintf(where, sizeof where, "%.60s:%d: %s", name, line, message.c_str());
  else
    std::snprintf(where, sizeof where, "%.60s: %s", name, message.c_str());
  ShowNotice(NoticeKind::Message, where, "not reloaded: the last good version stays");
  return false;
}

}  // namespace

namespace {

// The article viewer of one topic. A pass: the page shown is kept (its clock redrawn), or a
// new page is composed and cross-faded in from the picture on screen; then the link under the
// mouse, the beat effect, the pump and the reader's input.
class Viewer final : public Screen {
 public:
  Viewer(ScreenPages& pages, int topicLine) : pages_(pages), topicLine_(topicLine) {}
  void Enter(ScreenStack&) override;
  const uint32_t* Draw() override;
  StepResult Tick(ScreenStack&) override;
  void HandleInput(ScreenStack&) override;
  void Leave() override { FreeArticle(&article_); }

 private:
  enum class Phase { Compose, Fade, FadeEnd, Pass };

  bool Compose();
  void HandleWheel();
  void HandleClick();
  void HandleKey();
  void PreviousArticle();
  void NextArticle();
  void PageBack();
  void PageForward();
  void Save();
  // Leaving by the reader's choice: the page stays as the picture the menu comes back over.
  void LeaveTopic();

  ScreenPages& pages_;
  const int topicLine_;
  char topic_[64] = {};
  Article article_;
  int count_ = 0;
  int current_ = 0;
  int loaded_ = -1;
  int lastDrawn_ = -1;
  int returnArticle_ = 0, returnPage_ = -1;
  bool reload_ = false, leaving_ = false, firstFade_ = true;
  LinkBox* links_ = nullptr;
  int linkCount_ = 0;
  Phase phase_ = Phase::Compose;
  // The fade: its start, level and the rows it covers.
  int32_t fadeStart_ = 0;
  int level_ = 0;
  size_t fadeOffset_ = 0;
  int fadePixels_ = 0;
  // The page to show at the next draw (the hidden mode ended).
  bool showPage_ = false;
  int over_ = 0;  // the mouse is over a link
};

void Viewer::Enter(ScreenStack&) {
  if (topicLine_ < 0 || topicLine_ >= ConfigEntryCount) return Finish();
  std::snprintf(topic_, sizeof topic_, "%s", ConfigTable[topicLine_].key);
  const ConfigEntry* first = ArticleEntry(0, topic_);
  if (!first || !LoadArticle(first->key, &article_)) {
    ReportException("Can't load text!");
    return Finish();
  }
  count_ = CountArticles(topic_);
  HighlightedLink = -1;
  InputState.rightX = InputState.rightY = -1;
}

// Loads what changed and composes the page into the article page; false after a fatal report.
bool Viewer::Compose() {
  if (HiddenMode) {
    RestartBeatEffect();
    if (loaded_ != -1 || article_.kind != ArticleKind::None) CopyFrame(pages_.menu, pages_.article);
  }
  if (loaded_ != current_) {
    FreeArticle(&article_);
    if (current_ >= 0) {
      const ConfigEntry* entry = ArticleEntry(current_, topic_);
      if (!entry || !LoadArticle(entry->key, &article_)) {
        ReportException("Can't load text!");
        return false;
      }
      if (returnPage_ >= 0) {
        article_.currentPage = returnPage_ < article_.pageCount ? returnPage_ : 0;
        returnPage_ = -1;
      }
    } else if (!LoadArticle(Config.helpArticle, &article_)) {
      ReportException("Can't load help text!");
      return false;
    }
    loaded_ = current_;
    if (reload_ && lastDrawn_ >= 0 && lastDrawn_ < article_.pageCount) article_.currentPage = lastDrawn_;
  }
  lastDrawn_ = article_.currentPage;
  ComposeArticlePage(pages_.article, &article_, current_, topic_);
  links_ = nullptr;
  linkCount_ = 0;
  if (article_.kind == ArticleKind::Aua) links_ = GetLinks(&linkCount_, &article_.aua, article_.currentPage);
  // Cross-fade from the picture on screen; after the first time only the text area.
  const int firstRow = firstFade_ ? 0 : 20, lastRow = firstFade_ ? kFrameHeight : 400;
  fadeOffset_ = static_cast<size_t>(firstRow) * kFrameWidth;
  fadePixels_ = (lastRow - firstRow) * kFrameWidth;
  CopyFrame(pages_.screen, pages_.article);
  fadeStart_ = GetTicks();
  level_ = 0;
  return true;
}

const uint32_t* Viewer::Draw() {
  switch (phase_) {
    case Phase::Compose:
      if (!showPage_) return nullptr;
      // Shown without the beat effect now; otherwise its last frame would stay frozen on
      // screen until something else presents.
      showPage_ = false;
      return pages_.article.pixels;
    case Phase::Fade: {
      uint32_t* const screen = pages_.screen.pixels + fadeOffset_;
      std::memcpy(screen, pages_.article.pixels + fadeOffset_,
                  sizeof(uint32_t) * static_cast<size_t>(fadePixels_));
      CrossFade(screen, pages_.menu.pixels + fadeOffset_, screen, level_ > 255 ? 255 : level_, fadePixels_);
      return pages_.screen.pixels;
    }
    case Phase::FadeEnd: return pages_.article.pixels;
    case Phase::Pass: {
      if (HiddenMode) DrawBeatEffect(pages_.article.pixels);
      const LinkHover hover =
          HoverLink(links_, linkCount_, InputState.mouseX, InputState.mouseY, NoticeActive);
      over_ = hover.over;
      if (hover.over) RequestCursor(kCursorHand);
      if (hover.redraw) {
        // The page, the highlight and the notice over it, in the menu page (the picture on screen).
        CopyFrame(pages_.menu, pages_.article);
        DrawLinkHighlight(pages_.menu, links_, linkCount_, hover.highlight);
        BlendNotice(pages_.menu);
        return pages_.menu.pixels;
      }
      if (HiddenMode) return pages_.article.pixels;
      return nullptr;
    }
  }
  return nullptr;
}

StepResult Viewer::Tick(ScreenStack&) {
  switch (phase_) {
    case Phase::Compose:
      if (reload_ && current_ >= 0 && loaded_ == current_) {
        const ConfigEntry* entry = ArticleEntry(current_, topic_);
        if (entry && ReloadArticle(entry->key, &article_)) {
          if (lastDrawn_ >= 0 && lastDrawn_ < article_.pageCount) article_.currentPage = lastDrawn_;
        } else {
          reload_ = false;  // the page on screen stays, with the notice over it
        }
      }
      if (lastDrawn_ == article_.currentPage && loaded_ == current_ && !reload_) {
        DrawClockInto(pages_.article, true);
        phase_ = Phase::Pass;
      } else if (Compose()) {
        phase_ = Phase::Fade;
      } else {
        Finish();
      }
      return StepResult::Again;
    case Phase::Fade: level_ = FadeStep(GetTicks() - fadeStart_, Config.xfadeTime); return StepResult::Pump;
    case Phase::FadeEnd:
      CopyFrame(pages_.menu, pages_.article);
      CopyFrame(pages_.screen, pages_.article);
      firstFade_ = false;
      reload_ = false;
      Notice.startTime = 0;  // any running notice ends
      phase_ = Phase::Pass;
      return StepResult::Again;
    case Phase::Pass:
      if (!over_) SetViewerCursor(current_, count_, article_.currentPage, article_.pageCount);
      return StepResult::Pump;
  }
  return StepResult::Pump;
}

void Viewer::HandleInput(ScreenStack&) {
  if (LeaveRequested) return Finish();
  if (phase_ == Phase::Fade) {
    SetViewerCursor(current_, count_, 0, 0);
    if (InputState.lastKey || InputState.clickX != -1 || InputState.wheel || level_ >= 256)
      phase_ = Phase::FadeEnd;
    return;
  }
  HandleWheel();
  HandleClick();
  if (LeaveRequested) return Finish();
  if (InputState.rightX != -1) {
    if (current_ < 0) {
      current_ = returnArticle_;
    } else {
      PlayUiSound(UiSound::Back);
      leaving_ = true;
    }
    InputState.rightX = InputState.rightY = -1;
  }
  HandleKey();
  if (LeaveRequested || leaving_) return LeaveTopic();
  phase_ = Phase::Compose;
}

void Viewer::HandleWheel() {
  if (!InputState.wheel) return;
  int next = current_ + InputState.wheel;
  if (next >= 0 && next < count_) {
    PlayUiSound(UiSound::Article);
    current_ = next;
  }
  InputState.wheel = 0;
}

void Viewer::PreviousArticle() {
  if (current_ > 0) {
    PlayUiSound(UiSound::Article);
    --current_;
  }
}

void Viewer::NextArticle() {
  if (current_ < count_ - 1) {
    PlayUiSound(UiSound::Article);
    ++current_;
  }
}

void Viewer::PageBack() {
  if (article_.currentPage > 0) {
    PlayUiSound(UiSound::Page);
    --article_.currentPage;
  }
}

void Viewer::PageForward() {
  if (article_.currentPage < article_.pageCount - 1) {
    PlayUiSound(UiSound::Page);
    ++article_.currentPage;
  }
}

void Viewer::HandleClick() {
  if (InputState.clickX == -1) return;
  const int x = InputState.clickX, y = InputState.clickY;
  if (!OpenLink(links_, linkCount_, x, y)) {
    switch (ViewerAreaAt(x, y)) {
      case ViewerArea::PreviousArticle: PreviousArticle(); break;
      case ViewerArea::CurrentArticle: break;  // the selected article itself
      case ViewerArea::NextArticle:
        if (current_ >= 0) NextArticle();
        break;
      case ViewerArea::PageBack: PageBack(); break;
      case ViewerArea::PageForward: PageForward(); break;
      case ViewerArea::None:
        if (current_ < 0)
          current_ = returnArticle_;
        else if (!NoticeActive())
          ShowNotice(NoticeKind::HelpOverlay, "", "");
        else
          Notice.startTime -= 150;  // ends the running notice
        break;
    }
  }
  ClearClick();
}

void Viewer::Save() {
  const ConfigEntry* entry = ArticleEntry(current_, topic_);
  if (!entry) return;
  std::vector<char> left(kConfigValueCapacity), right(kConfigValueCapacity);
  SplitTitle(entry->value, left.data(), right.data());
  const SaveOutcome saved = SaveArticle(article_, entry->key, left.data(), right.data());
  ShowNotice(NoticeKind::Message, saved.line1.c_str(), saved.line2.c_str());
}

void Viewer::HandleKey() {
  if (!InputState.lastKey) return;
  const int key = InputState.lastKey;
  InputState.lastKey = 0;
  if (HiddenWordKey(key)) {
    CopyFrame(pages_.article, pages_.menu);
    showPage_ = true;
  }
  if (current_ < 0) {
    current_ = returnArticle_;  // any key ends the help article
    return;
  }
  switch (key) {
    case kVkBack:
    case kVkEscape:
      PlayUiSound(UiSound::Back);
      leaving_ = true;
      break;
    case kVkSpace:
      if (Config.devSpace) reload_ = true;
      break;
    case kVkPrior:
    case kVkLeft: PageBack(); break;
    case kVkNext:
    case kVkRight: PageForward(); break;
    case kVkEnd:
      PlayUiSound(UiSound::Page);
      if (article_.pageCount > 0) article_.currentPage = article_.pageCount - 1;
      break;
    case kVkHome:
      PlayUiSound(UiSound::Page);
      article_.currentPage = 0;
      break;
    case kVkUp: PreviousArticle(); break;
    case kVkDown: NextArticle(); break;
    case 'S': Save(); break;
    case 'X':
    case kVkF1 + 8:  // F9
      LeaveRequested = 1;
      break;
    case kVkF1:
      returnArticle_ = current_;
      returnPage_ = article_.currentPage;
      current_ = -1;
      break;
    case kVkF1 + 1: MusicVolumeDown(); break;     // F2
    case kVkF1 + 3: ToggleSoundEffects(); break;  // F4
    default:
      if (key >= '1' && key <= '8') SelectTrack(key - '1');
      break;
  }
}

void Viewer::LeaveTopic() {
  FreeArticle(&article_);
  if (HiddenMode) CopyFrame(pages_.menu, pages_.article);
  if (Notice.startTime != 0 && Notice.kind == NoticeKind::HelpOverlay) Notice.startTime -= 150;
  EndHiddenMode();
  Finish();
}

// The help article over the main menu: it fades in, stays until a key or a click, and fades
// out; a key or a click also ends either fade (and is consumed).
class Help final : public Screen {
 public:
  explicit Help(ScreenPages& pages) : pages_(pages) {}
  void Enter(ScreenStack&) override {
    RequestCursor(kCursorArrow);
    InputState.lastKey = 0;
    if (!LoadArticle(Config.helpArticle, &help_)) {
      ReportException("Can't load help text!");
      return Finish();
    }
    DrawArticleBackdrop(pages_.article, false);
    DrawClockInto(pages_.article, false);
    DrawInfoLine(pages_.article, "You cried for help?", "");
    help_.currentPage = 0;
    RenderArticle(pages_.article, &help_);
    start_ = GetTicks();
  }

  const uint32_t* Draw() override {
    switch (phase_) {
      case Phase::FadeIn:
      case Phase::FadeOut:
        CopyFrame(pages_.screen, pages_.menu);
        SubtractiveFade(pages_.screen.pixels, pages_.article.pixels,
                        phase_ == Phase::FadeIn ? FadeCurve(255 - level_) : level_, kFramePixels);
        return pages_.screen.pixels;
      case Phase::Shown:
        if (shown_) return nullptr;
        shown_ = true;
        return pages_.article.pixels;
      case Phase::Done: return pages_.menu.pixels;
    }
    return nullptr;
  }

  StepResult Tick(ScreenStack&) override {
    if (phase_ == Phase::Done) {
      Finish();
      return StepResult::Again;
    }
    if (phase_ != Phase::Shown) level_ = FadeStep(GetTicks() - start_, Config.xfadeTime);
    return StepResult::Pump;
  }

  void HandleInput(ScreenStack&) override {
    const bool interrupted = TakeKeyOrClick();
    if (!interrupted && phase_ != Phase::Shown && level_ < 256) return;
    if (phase_ == Phase::FadeIn) {
      phase_ = Phase::Shown;
    } else if (phase_ == Phase::Shown && interrupted) {
      phase_ = Phase::FadeOut;
      start_ = GetTicks();
      level_ = 0;
    } else if (phase_ == Phase::FadeOut) {
      phase_ = Phase::Done;
    }
  }

  void Leave() override { FreeArticle(&help_); }

 private:
  enum class Phase { FadeIn, Shown, FadeOut, Done };
  ScreenPages& pages_;
  Article help_;
  Phase phase_ = Phase::FadeIn;
  int32_t start_ = 0;
  int level_ = 0;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<Screen> TopicScreen(ScreenPages& pages, int topicLine) {
  return std::make_unique<Viewer>(pages, topicLine);
}

std::unique_ptr<Screen> HelpScreen(ScreenPages& pages) { return std::make_unique<Help>(pages); }

}  // namespace kova
