// The four pages every screen draws into.
#include "display/framebuffer.h"

#include <new>

namespace kova {

// Holds the page pointers, null until AllocatePages gives each kFramePixels zeroed pixels, and
// null again after FreePages.
FrameBuffer MenuPage = nullptr;
FrameBuffer ArticlePage = nullptr;
FrameBuffer ScreenPage = nullptr;
FrameBuffer NoticePage = nullptr;

bool AllocatePages() {
  FrameBuffer* pages[] = {&MenuPage, &ArticlePage, &ScreenPage, &NoticePage};
  bool ok = true;
  for (FrameBuffer* p : pages) {
    // An existing page keeps its pixels, so a repeated call retries only the ones that failed.
    if (*p) continue;
    *p = new (std::nothrow) uint32_t[kFramePixels]();
    ok = ok && *p != nullptr;
  }
  return ok;
}

void FreePages() {
  FrameBuffer* pages[] = {&MenuPage, &ArticlePage, &ScreenPage, &NoticePage};
  for (FrameBuffer* p : pages) {
    delete[] * p;
    *p = nullptr;
  }
}

}  // namespace kova
