// The article viewer of a topic (pages, cross-fades, links, help article and overlay, saving,
// the hidden mode) and the help screen of the main menu.
//
// Both are screens (screens/screen.h) that end when the reader leaves, at once when
// LeaveRequested is raised. "Can't load text!" and "Can't load help text!" go to ReportException.
#pragma once

#include <cstdint>
#include <memory>

#include "aua/article.h"
#include "screens/screen.h"

namespace kova {

// Composes an article page as the viewer shows it, into a 640 x 480 page: the backdrop, the
// clock, then the page counter and the article menu of the topic with article `current`
// selected (or, for the help article, current < 0, the info line), then the current page.
void ComposeArticlePage(const Frame& page, Article* article, int current, const char* topic);

// The topic whose ConfigTable line is `topicLine`: its articles until the reader goes back.
std::unique_ptr<Screen> TopicScreen(ScreenPages& pages, int topicLine);
// The help article over the main menu, faded in and out.
std::unique_ptr<Screen> HelpScreen(ScreenPages& pages);
// The viewer's hot areas: the article menu's three lines and the two page edges. The cursor
// and clicks are both decided from kViewerHitRects.
enum class ViewerArea { None, PreviousArticle, CurrentArticle, NextArticle, PageBack, PageForward };
struct ViewerHitRect {
  ViewerArea area;
  int left, top, right, bottom;  // inclusive
};
constexpr ViewerHitRect kViewerHitRects[] = {
    {ViewerArea::PreviousArticle, 160, 425, 470, 442}, {ViewerArea::CurrentArticle, 160, 443, 470, 455},
    {ViewerArea::NextArticle, 160, 456, 470, 471},     {ViewerArea::PageBack, 0, 20, 100, 420},
    {ViewerArea::PageForward, 540, 20, 640, 420},
};
// The first area of kViewerHitRects that holds (x, y), else None.
ViewerArea ViewerAreaAt(int x, int y);
// Requests the cursor for the mouse position (article menu lines, page edges, else arrow).
void SetViewerCursor(int articleIndex, int articleCount, int page, int pageCount);

// The hidden word (one letter of the issue, matched without regard to case) and its mode.
extern const char kHiddenWord[];
extern int HiddenMode;          // 1 while the hidden mode is on
extern int HiddenWordPosition;  // letters of the hidden word matched so far
// A key of the reader's: true when it completed the word and ended the hidden mode (the page
// without the effect is then to be shown at once).
bool HiddenWordKey(int key);
void StartHiddenMode();
void EndHiddenMode();
// Clears the hidden mode and the word position (tests).
void ResetHiddenMode();

}  // namespace kova
