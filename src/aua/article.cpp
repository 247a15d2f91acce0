// Loading, drawing and freeing an article of either kind (AUA or text screens).
#include "aua/article.h"

#include <cstring>
#include <new>

#include "aua/render.h"
#include "base/frame.h"
#include "platform/platform.h"

namespace kova {

// Gives the two kinds of article one interface for loading, drawing and freeing. The file name's
// ending picks the loader, and the recorded kind then steers RenderArticle and FreeArticle. The
// kind is set only after a loader succeeds, so an article that starts empty stays None after a
// failure.
bool LoadArticle(const char* fileName, Article* article) {
  const char* dot = std::strchr(fileName, '.');
  if (!dot) return false;
  if (platform::EqualNoCase(dot, ".aua")) {
    if (!LoadAUA(fileName, &article->aua)) return false;
    article->kind = ArticleKind::Aua;
    article->currentPage = 0;
    article->pageCount = article->aua.pageCount;
    article->aua.textArea = AuaRect{20, 25, kFrameWidth - 20, kFrameHeight - 50};
    return true;
  }
  int result = 0;
  try {
    result = LoadTextScreens(fileName, &article->screens);
  } catch (const std::bad_alloc&) {
    // The kind isn't set yet, so FreeArticle wouldn't know to release these partly loaded screens.
    FreeTextScreens(&article->screens);  // the caller words the message
  }
  if (!result) return result;
  article->kind = ArticleKind::TextScreens;
  article->currentPage = 0;
  article->pageCount = article->screens.pageCount;
  return true;
}

void RenderArticle(const Frame& target, Article* article) {
  if (article->kind == ArticleKind::Aua) {
    RenderAUA(target, &article->aua, article->currentPage);
  } else if (article->kind == ArticleKind::TextScreens) {
    if (article->pageCount < 1) return;
    // The text screens keep their own page number, which must follow the article's before drawing.
    article->screens.currentPage = article->currentPage;
    DrawTextScreen(target, &article->screens);
  }
}

void FreeArticle(Article* article) {
  if (article->kind == ArticleKind::Aua)
    FreeAUA(&article->aua);
  else if (article->kind == ArticleKind::TextScreens)
    FreeTextScreens(&article->screens);
  // With the kind back to None, a second call frees nothing.
  article->kind = ArticleKind::None;
  article->pageCount = 0;
  article->currentPage = 0;
}

}  // namespace kova
