// Page layout: greedy line filling of an AUA page around the boxes of positioned pictures,
// segments at tabs and obstacles, alignment and justification, and drawing of the atoms.
//
// The layout state is program-wide while a page is drawn (RenderAUA sets it up). Lines are
// lists of block indices of the page being filled. Sizes are pixels; rectangles given to
// BoxFree and the occupied boxes include both edges.
//
// Errors ("Illegal tag in RenderAUA", "Unknown element type!", "Too many elements per line!",
// "Previously fitted line doesn't fit!", "bad alignment in RenderLine", "FATAL ERROR: unknown
// element type", "Unknown atom type in RenderBlock", "too many boxes (images / links)!") go
// through AUAException (which returns; the program ends at the next pump); the page fill stops
// at the first of them.
#pragma once

#include <vector>

#include "aua/aua.h"
#include "base/frame.h"

namespace kova {

constexpr int kMaxBoxes = 500;
constexpr int kMaxLineBlocks = 99;

struct LayoutBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // edges included
};

// What a text block measures; computed once per page fill (widths depend on styles only).
struct BlockMeasure {
  int width = 0;
  int height = 0;
  int space = 0;
  const TextStyle* lastStyle = nullptr;   // style of the block's last text atom, or none
  const TextStyle* spaceStyle = nullptr;  // the style its space is measured in
};

struct LayoutState {
  AuaRect area;                  // the text area of the page being drawn
  Frame target;                  // the frame it is drawn into
  std::vector<LayoutBox> boxes;  // occupied boxes, at most kMaxBoxes
  AuaPage* page = nullptr;       // the page being filled
  // Per block of the page, measured when the fill first reaches the block: pictures past the
  // end of a page that overflows are never decoded.
  std::vector<BlockMeasure> measures;
  std::vector<char> measured;
  std::vector<TextStyle> styles;  // the page's style table as the text state takes it
  // The text style measuring or drawing applied last: the line advance, the underlined gaps
  // and their colour follow it.
  const TextStyle* current = nullptr;
  // The pen after the text blocks of the line LineFits last accepted: a line that only grew
  // since (same first block, same top) is measured on from there, with the same result.
  int fitFirst = -1, fitLast = -1, fitY = 0, fitX = 0;
  // The style the layout last handed to ApplyStyle during this fill (none at its start).
  const TextStyle* applied = nullptr;
};
extern LayoutState Layout;  // the layout state of the page being drawn

// Draw "PAGE OVERFLOWED" on pages that overflow (start-up sets it from "!aua" "overflmsg").
extern int PageOverflowNotice;

// A line of the page fill: indices into Layout.page->blocks (text blocks and link gaps).
using LayoutLine = std::vector<int>;

// Thrown once a layout error has been reported, to stop the page fill.
struct LayoutStopped {};

void ClearBoxes();
// Appends an occupied box; the 501st is refused with "too many boxes (images / links)!".
void AddBox(int x1, int y1, int x2, int y2);
// true if the rectangle lies inside the text area and meets no occupied box (touching meets).
bool BoxFree(int x1, int y1, int x2, int y2);
// The end of the free one-pixel column run that starts at x (rows y .. y + height).
int FreeRun(int x, int y, int height);
// The pen moved to the next multiple of each tab value, counted from the text area's left
// edge; a value of 0 ends the list.
int NextTab(int x, const std::vector<int>& tabs);
// Whether the line can stand with its top at y.
bool LineFits(const LayoutLine& line, int y);
// Draws a line LineFits accepted, cut into segments at tabs and obstacles.
void DrawFittedLine(const LayoutLine& line, int y, int alignment, int lastLine);
// Aligns and draws the line's blocks from..to-1 between x0 and x1, the line top at y.
void RenderLine(int alignment, const LayoutLine& line, int from, int to, int x0, int x1, int y,
                int lineHeight);
// Draws the block's atoms from x on the baseline; the x after them.
int RenderBlock(AuaBlock& block, int x, int baseline, int lineHeight);

// Prepares the page fill of `page` over the text area, drawn into `target`.
void BeginPageFill(AuaPage* page, const AuaRect& area, const Frame& target);
// The measure of text block `index` of the page being filled, taken on first use; its inline
// pictures get their sizes then ("Image: file '%s' not found!" stops the fill).
const BlockMeasure& MeasureOf(int index);
// The page fill: true when the page was set to its end, false when it overflowed or stopped.
bool FillPage(AuaPage& page);

// Measures of a line (heights of its text blocks).
int LineHeight(const LayoutLine& line);

}  // namespace kova
