// An article as the viewer holds it: an AUA document or a text-screen document, with its page.
#pragma once

#include "aua/aua.h"
#include "text/textscreen.h"

#include "base/frame.h"

namespace kova {

// What an article holds: an AUA document, text screens, or nothing loaded.
enum class ArticleKind { None = 0, Aua = 1, TextScreens = 2 };

struct Article {
  ArticleKind kind = ArticleKind::None;
  int currentPage = 0;  // counted from 0
  int pageCount = 0;
  AuaDocument aua;
  TextScreenDocument screens;
};

// Loads the article by its name's part from the first '.': ".aua" (any case) as AUA with the
// text area 20, 25, width - 20, height - 50 of the 640 x 480 frame, anything else as text
// screens; a name without '.' fails. True on success, false when the name or its loader fails.
bool LoadArticle(const char* fileName, Article* article);
// Draws the current page into the pixels.
void RenderArticle(const Frame& target, Article* article);
void FreeArticle(Article* article);

}  // namespace kova
