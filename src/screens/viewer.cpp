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
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/framebuffer.h"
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

const char kHiddenWord[] = "K";
int HiddenMode = 0;
int HiddenWordPosition = 0;

namespace {

using platform::kCursorArrow;
using platform::kCursorHand;
using platform::kCursorPageBack;
using platform::kCursorPageForward;

// The fade level after `ticks` ticks of a fade lasting `seconds`.
int FadeLevel(int ticks, float seconds) {
  if (!(seconds > 0.0f)) return 256;
  double level = ticks * 5.12 / seconds;
  return level >= 1e6 ? 1000000 : static_cast<int>(level);
}

void DrawClockInto(uint32_t* frame, bool withHelpBarBackground) {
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
  DrawClock(frame, kFrameWidth, kFrameHeight, s.clockX, s.clockY, background);
}

int CountArticles(const char* topic) { return CountEntries(topic); }

// The ConfigTable entry of the topic's n-th article, or null.
const ConfigEntry* ArticleEntry(int n, const char* topic) {
  int index = FindEntry(n, topic);
  if (index < 0 || index >= ConfigEntryCount) return nullptr;
  return &ConfigTable[index];
}

void CopyFrame(uint32_t* dst, const uint32_t* src) { std::memcpy(dst, src, sizeof(uint32_t) * kFramePixels); }

void ClearClick() { InputState.clickX = InputState.clickY = -1; }

}  // namespace

void ComposeArticlePage(uint32_t* page, Article* article, int current, const char* topic) {
  DrawArticleBackdrop(page, current >= 0 ? 1 : 0);
  DrawClockInto(page, false);
  if (current >= 0) {
    DrawPageCounter(page, article->currentPage + 1, article->pageCount);
    DrawArticleMenu(page, current, topic);
  } else {
    DrawInfoLine(page, "You cried for help?", "");
  }
  RenderArticle(page, kFrameWidth, kFrameHeight, article);
}

ViewerArea ViewerAreaAt(int x, int y) {
  for (const ViewerHitRect& r : kViewerHitRects)
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return r.area;
  return ViewerArea::None;
}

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

void StartHiddenMode() {
  if (HiddenMode) return;
  HiddenMode = 1;
  RestartBeatEffect();
  ResetBeatClock();
  StartHiddenTune();
}

void EndHiddenMode() {
  if (!HiddenMode) return;
  HiddenMode = 0;
  RestartBeatEffect();
  EndHiddenTune();
}

void ResetHiddenMode() {
  HiddenMode = 0;
  HiddenWordPosition = 0;
}

void HiddenWordKey(int key) {
  if (!kHiddenWord[0]) return;
  int upper = (key >= 0 && key < 256) ? std::toupper(key) : -1;
  if (upper == std::toupper(static_cast<unsigned char>(kHiddenWord[HiddenWordPosition])))
    ++HiddenWordPosition;
  else
    HiddenWordPosition = 0;
  if (kHiddenWord[HiddenWordPosition] != 0) return;
  HiddenWordPosition = 0;
  if (HiddenMode) {
    EndHiddenMode();
    CopyFrame(ArticlePage, MenuPage);
    // Show the page without the effect now; otherwise its last frame would stay frozen on
    // screen until something else presents.
    Present(ArticlePage, kFramePixels);
  } else {
    StartHiddenMode();
  }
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
      RenderAUA(scratch.data(), kFrameWidth, kFrameHeight, &fresh.aua, p);
      int count = 0;
      if (DocumentTrap.message.empty()) GetLinks(&count, &fresh.aua, p);
      if (!DocumentTrap.message.empty()) {
        // At the name the message quotes (a picture, a face) when the page's text holds it,
        // else at the page's start.
        const std::string& text = fresh.aua.text;
        size_t at = fresh.aua.pages[static_cast<size_t>(p)].textOffset;
        const size_t open = DocumentTrap.message.find('\''), close = DocumentTrap.message.find('\'', open + 1);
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

void ViewTopic(int topicLine) {
  if (topicLine < 0 || topicLine >= ConfigEntryCount) return;
  char topic[64];
  std::snprintf(topic, sizeof topic, "%s", ConfigTable[topicLine].key);

  Article article;
  const ConfigEntry* first = ArticleEntry(0, topic);
  if (!first || !LoadArticle(first->key, &article)) {
    ReportException("Can't load text!");
    return;
  }
  const int count = CountArticles(topic);
  int current = 0;
  int loaded = -1;
  int lastDrawn = -1;
  int returnArticle = 0, returnPage = -1;
  bool reload = false, leave = false, firstFade = true;
  HighlightedLink = -1;
  InputState.rightX = InputState.rightY = -1;
  LinkBox* links = nullptr;
  int linkCount = 0;

  auto backFromHelp = [&] { current = returnArticle; };
  auto quitNow = [] { return QuitRequested || LeaveRequested; };

  while (!quitNow() && !leave) {
    if (reload && current >= 0 && loaded == current) {
      const ConfigEntry* entry = ArticleEntry(current, topic);
      if (entry && ReloadArticle(entry->key, &article)) {
        if (lastDrawn >= 0 && lastDrawn < article.pageCount) article.currentPage = lastDrawn;
      } else {
        reload = false;  // the page on screen stays, with the notice over it
      }
    }
    if (lastDrawn == article.currentPage && loaded == current && !reload) {
      DrawClockInto(ArticlePage, true);
    } else {
      if (HiddenMode) {
        RestartBeatEffect();
        if (loaded != -1 || article.kind != ArticleKind::None) CopyFrame(MenuPage, ArticlePage);
      }
      if (loaded != current) {
        FreeArticle(&article);
        if (current >= 0) {
          const ConfigEntry* entry = ArticleEntry(current, topic);
          if (!entry || !LoadArticle(entry->key, &article)) {
            ReportException("Can't load text!");
            return;
          }
          if (returnPage >= 0) {
            article.currentPage = returnPage < article.pageCount ? returnPage : 0;
            returnPage = -1;
          }
        } else if (!LoadArticle(Config.helpArticle, &article)) {
          ReportException("Can't load help text!");
          return;
        }
        loaded = current;
        if (reload && lastDrawn >= 0 && lastDrawn < article.pageCount) article.currentPage = lastDrawn;
      }
      lastDrawn = article.currentPage;
      ComposeArticlePage(ArticlePage, &article, current, topic);
      links = nullptr;
      linkCount = 0;
      if (article.kind == ArticleKind::Aua) links = GetLinks(&linkCount, &article.aua, article.currentPage);

      // Cross-fade from the picture on screen; after the first time only the text area.
      const int firstRow = firstFade ? 0 : 20, lastRow = firstFade ? kFrameHeight : 400;
      const size_t offset = static_cast<size_t>(firstRow) * kFrameWidth;
      const int pixels = (lastRow - firstRow) * kFrameWidth;
      CopyFrame(ScreenPage, ArticlePage);
      const int t0 = GetTicks();
      int level = 0;
      do {
        std::memcpy(ScreenPage + offset, ArticlePage + offset,
                    sizeof(uint32_t) * static_cast<size_t>(pixels));
        CrossFade(ScreenPage + offset, MenuPage + offset, ScreenPage + offset, level > 255 ? 255 : level,
                  pixels);
        Present(ScreenPage, kFramePixels);
        level = FadeLevel(GetTicks() - t0, Config.xfadeTime);
        PumpMessages();
        if (quitNow()) {
          FreeArticle(&article);
          return;
        }
        SetViewerCursor(current, count, 0, 0);
        if (InputState.lastKey || InputState.clickX != -1 || InputState.wheel) break;
      } while (level < 256);

      Present(ArticlePage, kFramePixels);
      CopyFrame(MenuPage, ArticlePage);
      CopyFrame(ScreenPage, ArticlePage);
      firstFade = false;
      reload = false;
      Notice.startTime = 0;  // any running notice ends
    }

    // Every pass.
    if (HiddenMode) DrawBeatEffect(ArticlePage);
    int over = 0;
    if (HoverLink(links, linkCount, InputState.mouseX, InputState.mouseY, &over))
      Present(MenuPage, kFramePixels);
    else if (HiddenMode)
      Present(ArticlePage, kFramePixels);
    if (!over) SetViewerCursor(current, count, article.currentPage, article.pageCount);
    PumpMessages();

    if (InputState.wheel) {
      int next = current + InputState.wheel;
      if (next >= 0 && next < count) {
        PlayUiSound(UiSound::Article);
        current = next;
      }
      InputState.wheel = 0;
    }

    if (InputState.clickX != -1) {
      const int x = InputState.clickX, y = InputState.clickY;
      if (!OpenLink(links, linkCount, x, y)) {
        const ViewerArea area = ViewerAreaAt(x, y);
        if (area == ViewerArea::PreviousArticle) {
          if (current > 0) {
            PlayUiSound(UiSound::Article);
            --current;
          }
        } else if (area == ViewerArea::CurrentArticle) {
          // the selected article itself
        } else if (area == ViewerArea::NextArticle) {
          if (current >= 0 && current < count - 1) {
            PlayUiSound(UiSound::Article);
            ++current;
          }
        } else if (area == ViewerArea::PageBack) {
          if (article.currentPage > 0) {
            PlayUiSound(UiSound::Page);
            --article.currentPage;
          }
        } else if (area == ViewerArea::PageForward) {
          if (article.currentPage < article.pageCount - 1) {
            PlayUiSound(UiSound::Page);
            ++article.currentPage;
          }
        } else if (current < 0) {
          backFromHelp();
        } else if (!NoticeActive()) {
          ShowNotice(NoticeKind::HelpOverlay, "", "");
        } else {
          Notice.startTime -= 150;  // ends the running notice
        }
      }
      ClearClick();
    }

    if (quitNow()) {
      FreeArticle(&article);
      return;
    }

    if (InputState.rightX != -1) {
      if (current < 0) {
        backFromHelp();
      } else {
        PlayUiSound(UiSound::Back);
        leave = true;
      }
      InputState.rightX = InputState.rightY = -1;
    }

    if (InputState.lastKey) {
      const int key = InputState.lastKey;
      HiddenWordKey(key);
      if (current < 0) {
        backFromHelp();
      } else {
        switch (key) {
          case kVkBack:
          case kVkEscape:
            PlayUiSound(UiSound::Back);
            leave = true;
            break;
          case kVkSpace:
            if (Config.devSpace) reload = true;
            break;
          case kVkPrior:
          case kVkLeft:
            if (article.currentPage > 0) {
              PlayUiSound(UiSound::Page);
              --article.currentPage;
            }
            break;
          case kVkNext:
          case kVkRight:
            if (article.currentPage < article.pageCount - 1) {
              PlayUiSound(UiSound::Page);
              ++article.currentPage;
            }
            break;
          case kVkEnd:
            PlayUiSound(UiSound::Page);
            if (article.pageCount > 0) article.currentPage = article.pageCount - 1;
            break;
          case kVkHome:
            PlayUiSound(UiSound::Page);
            article.currentPage = 0;
            break;
          case kVkUp:
            if (current > 0) {
              PlayUiSound(UiSound::Article);
              --current;
            }
            break;
          case kVkDown:
            if (current < count - 1) {
              PlayUiSound(UiSound::Article);
              ++current;
            }
            break;
          case 'S': {
            const ConfigEntry* entry = ArticleEntry(current, topic);
            if (entry) {
              static char left[2048], right[2048];
              SplitTitle(entry->value, left, right);
              SaveArticle(article, entry->key, left, right);
            }
            break;
          }
          case 'X':
          case kVkF1 + 8:  // F9
            LeaveRequested = 1;
            break;
          case kVkF1:
            returnArticle = current;
            returnPage = article.currentPage;
            current = -1;
            break;
          case kVkF1 + 1:  // F2
            MusicVolumeDown();
            break;
          case kVkF1 + 3:  // F4
            ToggleSoundEffects();
            break;
          default:
            if (key >= '1' && key <= '8') SelectTrack(key - '1');
            break;
        }
      }
      InputState.lastKey = 0;
    }
  }

  // Leaving by the leave flag.
  FreeArticle(&article);
  if (HiddenMode) CopyFrame(MenuPage, ArticlePage);
  if (Notice.startTime != 0 && Notice.kind == NoticeKind::HelpOverlay) Notice.startTime -= 150;
  EndHiddenMode();
}

void ShowHelp() {
  RequestCursor(kCursorArrow);
  InputState.lastKey = 0;
  Article help;
  if (!LoadArticle(Config.helpArticle, &help)) {
    ReportException("Can't load help text!");
    return;
  }
  DrawArticleBackdrop(ArticlePage, 0);
  DrawClockInto(ArticlePage, false);
  DrawInfoLine(ArticlePage, "You cried for help?", "");
  help.currentPage = 0;
  RenderArticle(ArticlePage, kFrameWidth, kFrameHeight, &help);

  // A key or a click ends a fade (and is consumed).
  auto interrupted = [] {
    if (InputState.lastKey || InputState.clickX != -1) {
      InputState.lastKey = 0;
      ClearClick();
      return true;
    }
    return false;
  };

  int t0 = GetTicks(), i = 0;
  do {
    CopyFrame(ScreenPage, MenuPage);
    SubtractiveFade(ScreenPage, ArticlePage, FadeCurve(255 - i), kFramePixels);
    Present(ScreenPage, kFramePixels);
    i = FadeLevel(GetTicks() - t0, Config.xfadeTime);
    PumpMessages();
  } while (!QuitRequested && !interrupted() && i < 256);

  Present(ArticlePage, kFramePixels);
  while (!QuitRequested && !interrupted()) PumpMessages();

  if (!QuitRequested) {
    t0 = GetTicks();
    i = 0;
    do {
      CopyFrame(ScreenPage, MenuPage);
      SubtractiveFade(ScreenPage, ArticlePage, i, kFramePixels);
      Present(ScreenPage, kFramePixels);
      i = FadeLevel(GetTicks() - t0, Config.xfadeTime);
      PumpMessages();
    } while (!QuitRequested && !interrupted() && i < 256);
  }
  Present(MenuPage, kFramePixels);
  FreeArticle(&help);
}

}  // namespace kova
