// The screens' pages for a test, made as the magazine makes them (with the notice layer's page
// over the menu's), and freed by FreeTestPages (the notice layer's through ResetUi too).
#pragma once

#include "base/frame.h"
#include "screens/screen.h"
#include "ui/notice.h"

namespace kova::test {

struct TestPageStore {
  FramePage menu, article, screen;
  ScreenPages pages;
};
inline TestPageStore& PageStore() {
  static TestPageStore store;
  return store;
}
// The pages (empty before MakeTestPages).
inline ScreenPages& Pages() { return PageStore().pages; }
inline bool MakeTestPages() {
  TestPageStore& s = PageStore();
  if (!s.menu.Allocate() || !s.article.Allocate() || !s.screen.Allocate()) return false;
  s.pages = ScreenPages{s.menu.frame(), s.article.frame(), s.screen.frame()};
  return StartNoticeLayer(s.pages.menu);
}
inline void FreeTestPages() {
  TestPageStore& s = PageStore();
  s.pages = ScreenPages{};
  s.menu.Free();
  s.article.Free();
  s.screen.Free();
  EndNoticeLayer();
}

}  // namespace kova::test
