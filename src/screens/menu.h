// The main menu of topics, the topic index in the configuration table, and the article-menu,
// info-line and page-counter drawing the article viewer uses.
//
// Topics are the ConfigTable lines of section "topic" (key: the topic's name, value: the menu
// text); a topic's articles are the lines whose section is its name. Entries are identified by
// their table index. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "screens/screen.h"

namespace kova {

// What MeasureTopics found: the topic lines, the widest text in the menu font, 14 rows a line.
struct TopicIndexData {
  int topicCount = 0;
  int widest = 0;
  int height = 0;
};
extern TopicIndexData TopicIndex;  // measured once at start-up

// Counts the topic lines and measures their texts in the menu font on the page.
void MeasureTopics(const Frame& page);
// The table index of the n-th topic line; "menu-index not found!" and 0 when there is none.
int TopicEntry(int n);
// Entries whose section equals name (ASCII case ignored).
int CountEntries(const char* name);
// The table index of the n-th entry of section name; "Topic index not found!" and 0 when none.
int FindEntry(int n, const char* name);
// The topic line under a frame position, or -1.
int HitTopic(int x, int y);
// The menu box with its bevel and the topic lines, line sel highlighted.
void DrawMainMenu(const Frame& page, int sel);
// "_full.jpg" at (0, 0), then "_help1.jpg" at (0, 400).
void DrawMenuBackdrop(const Frame& page);
// The main menu screen, drawn in the menu page; it ends when the reader leaves. The menu page
// then goes whole into the article page.
std::unique_ptr<Screen> MainMenuScreen(ScreenPages& pages);

// The topic's article menu: the selected article and its neighbours, the info line.
void DrawArticleMenu(const Frame& page, int sel, const char* topic);
// Left: text up to the first "~"; right: the text after it (empty without a "~"). Both hold
// at least 2048 bytes.
void SplitTitle(const char* text, char* left, char* right);
// "left ~ right" (or "left" alone) at (20, 13) in the menu font.
void DrawInfoLine(const Frame& page, const char* left, const char* right);
// "n/count" in the menu font, its right end 20 pixels from the frame's right edge, at y 13.
void DrawPageCounter(const Frame& page, int pageNumber, int pageCount);

// Forgets the measured index (tests).
void ResetTopicIndex();
// Every global of the screens library back to its start: the topic index, the clock font
// (freed), the hidden mode, the 3D outro's frame watch, the music player, and rand(), which only the outro's
// noise draws from, seeded as at the process start (tests).
void ResetScreens();

}  // namespace kova
