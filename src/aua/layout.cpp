// The page fill: lines, segments, alignment and the drawing of atoms.
#include "aua/layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "aua/error.h"
#include "aua/render.h"
#include "text/glyph.h"
#include "text/text.h"

namespace kova {

LayoutState Layout;
int PageOverflowNotice = 0;

namespace {

// Widths beyond this are clamped so that sums of them stay inside 32 bits.
constexpr long long kWidthLimit = 1 << 28;
// Line tops are kept within this range so that moving them never overflows.
constexpr long long kYLimit = 1 << 29;

const TextStyle& DefaultStyle() {
  static const TextStyle style = DefaultTextStyle();
  return style;
}

int Clamp(long long v, long long lo, long long hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

[[noreturn]] void Stop(const char* message) {
  AUAException(message);
  throw LayoutStopped{};
}

AuaBlock& BlockAt(int index) { return Layout.page->blocks[static_cast<size_t>(index)]; }

// Reports from here on are about this byte of the article being drawn (see DocumentPlace).
void At(long long offset) { DocumentPlace.offset = offset; }
void AtBlock(const AuaBlock& block) { At(static_cast<long long>(block.textOffset)); }
// A text atom's font is reported at the tag that named its face, else at its block.
void AtFontOf(const AuaAtom& atom, const AuaBlock& block) {
  const long long tag = Layout.page->FontTagOf(atom);
  At(tag >= 0 ? tag : static_cast<long long>(block.textOffset));
}
// The same as Stop, about the block.
[[noreturn]] void StopAt(const AuaBlock& block, const char* message) {
  AtBlock(block);
  Stop(message);
}

// A text atom's style in the page's expanded table.
const TextStyle& StyleOf(const AuaAtom& atom) {
  return atom.style < Layout.styles.size() ? Layout.styles[atom.style] : DefaultStyle();
}

// BlockWidth with its side effect: the block's last text style becomes the current one.
int Width(int index) {
  const BlockMeasure& m = MeasureOf(index);
  if (m.lastStyle) Layout.current = m.lastStyle;
  return m.width;
}

int Height(int index) { return MeasureOf(index).height; }

// The block's space, measured in its last text style (or the default one).
int Space(int index) {
  const BlockMeasure& m = MeasureOf(index);
  Layout.current = m.spaceStyle;
  return m.space;
}

bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.size == b.size && a.red == b.red && a.green == b.green && a.blue == b.blue && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline && std::strcmp(a.face, b.face) == 0;
}

// ApplyStyle, skipped when the layout applied the same style last: the text state then holds
// it already (nothing else changes the text state while a page is filled).
void Apply(const TextStyle& style) {
  if (Layout.applied && SameStyle(*Layout.applied, style)) return;
  ApplyStyle(style);
  Layout.applied = &style;
}

int AtomTextWidth(const AuaAtom& atom, const AuaBlock& block) {
  AtFontOf(atom, block);
  Apply(StyleOf(atom));
  return TextWidth(Layout.page->Name(atom));
}

BlockMeasure Measure(AuaBlock& block) {
  BlockMeasure m;
  long long width = 0;
  long long height = 0;
  const AuaAtom* lastText = nullptr;
  for (AuaAtom& atom : block.atoms) {
    long long w = 0, h = 0;
    if (atom.type == kTextAtom) {
      w = AtomTextWidth(atom, block);
      h = static_cast<long long>(StyleOf(atom).size) + 5;
      m.lastStyle = &StyleOf(atom);
      lastText = &atom;
    } else {
      At(Layout.page->TagAt(atom.name));
      if (atom.type == kImageAtom && !GetImageSize(Layout.page->Name(atom), &atom.width, &atom.height))
        throw LayoutStopped{};
      w = static_cast<long long>(atom.width) + 10;
      h = static_cast<long long>(atom.height) + 10;
    }
    width = std::min(width + w, kWidthLimit);
    height = std::max(height, h);
  }
  m.width = Clamp(width, -kWidthLimit, kWidthLimit);
  m.height = Clamp(height, -kWidthLimit, kWidthLimit);
  m.spaceStyle = m.lastStyle ? m.lastStyle : &DefaultStyle();
  if (lastText)
    AtFontOf(*lastText, block);
  else
    AtBlock(block);
  Apply(*m.spaceStyle);
  m.space = TextWidth(" ");
  return m;
}

// The first x from `x` on where the block (w wide plus its space s, h high) stands free at
// row y, or INT_MIN when x + w passes the right edge first. Jumps over whole boxes, which
// gives the same place as moving one pixel at a time.
int FindFreeX(int x, int y, int w, int s, int h) {
  const AuaRect& a = Layout.area;
  long long lx = x;
  for (;;) {
    long long x2 = lx + w + s;
    bool rowsInside = y >= a.top && static_cast<long long>(y) + h <= a.bottom;
    if (lx >= a.left && x2 <= a.right && rowsInside) {
      long long jump = LLONG_MIN;
      for (const LayoutBox& b : Layout.boxes) {
        if (b.left <= x2 && b.right >= lx && b.top <= static_cast<long long>(y) + h && b.bottom >= y)
          jump = std::max(jump, static_cast<long long>(b.right) + 1);
      }
      if (jump == LLONG_MIN) return static_cast<int>(lx);
      lx = jump;
    } else if (lx < a.left && rowsInside) {
      lx = a.left;
    } else {
      return INT_MIN;  // no place to the right can hold it
    }
    if (lx + w > a.right) return INT_MIN;
  }
}

}  // namespace

void ClearBoxes() { Layout.boxes.clear(); }

void AddBox(int x1, int y1, int x2, int y2) {
  if (Layout.boxes.size() >= static_cast<size_t>(kMaxBoxes)) Stop("too many boxes (images / links)!");
  Layout.boxes.push_back(LayoutBox{x1, y1, x2, y2});
}

bool BoxFree(int x1, int y1, int x2, int y2) {
  const AuaRect& a = Layout.area;
  if (x1 < a.left || x2 > a.right || y1 < a.top || y2 > a.bottom) return false;
  for (const LayoutBox& b : Layout.boxes)
    if (b.left <= x2 && b.right >= x1 && b.top <= y2 && b.bottom >= y1) return false;
  return true;
}

int FreeRun(int x, int y, int height) {
  long long y2 = static_cast<long long>(y) + height;
  if (y2 > INT_MAX || !BoxFree(x, y, x + 1, static_cast<int>(y2))) return x;
  // Moving right one pixel at a time, the column first fails at the right margin (x + 1
  // passes it) or one pixel before the left edge of a box across these rows.
  long long end = Layout.area.right;
  for (const LayoutBox& b : Layout.boxes) {
    if (b.top <= y2 && b.bottom >= y && b.left > x + 1)
      end = std::min(end, static_cast<long long>(b.left) - 1);
  }
  return static_cast<int>(end);
}

int NextTab(int x, const std::vector<int>& tabs) {
  long long left = Layout.area.left;
  long long lx = x;
  for (int t : tabs) {
    if (t == 0) break;
    long long d = lx - left;
    if (!(d != 0 && d % t == 0)) d = (d / t + 1) * t;
    lx = left + d;
    lx = std::max(std::min(lx, kYLimit), -kYLimit);
  }
  return static_cast<int>(lx);
}

int LineHeight(const LayoutLine& line) {
  int h = 0;
  for (int index : line)
    if (BlockAt(index).type == kTextBlock) h = std::max(h, Height(index));
  return h;
}

bool LineFits(const LayoutLine& line, int y) {
  int x = Layout.area.left;
  size_t from = 0;
  // A line holds the text blocks and gaps of the page from its first block on, in order, so
  // the same first block and top mean the same prefix, which stands where it stood before.
  if (!line.empty() && Layout.fitFirst == line[0] && Layout.fitY == y && Layout.fitLast < line.back()) {
    auto at = std::lower_bound(line.begin(), line.end(), Layout.fitLast);
    if (at != line.end() && *at == Layout.fitLast) {
      from = static_cast<size_t>(at - line.begin()) + 1;
      x = Layout.fitX;
    }
  }
  int lastText = -1;
  for (size_t k = from; k < line.size(); ++k) {
    const int index = line[k];
    AuaBlock& block = BlockAt(index);
    if (block.type != kTextBlock) continue;
    int w = Width(index), h = Height(index);
    if (!block.tabs.empty()) x = NextTab(x, block.tabs);
    int s = Space(index);
    x = FindFreeX(x, y, w, s, h);
    if (x == INT_MIN) return false;
    x += w + s;
    lastText = index;
  }
  if (lastText >= 0 && !line.empty()) {
    Layout.fitFirst = line[0];
    Layout.fitLast = lastText;
    Layout.fitY = y;
    Layout.fitX = x;
  }
  return true;
}

void DrawFittedLine(const LayoutLine& line, int y, int alignment, int lastLine) {
  int lineHeight = LineHeight(line);
  int segmentAlignment = alignment;
  int segmentStart = -1;
  int segmentX = 0;
  int x = Layout.area.left;
  const int count = static_cast<int>(line.size());
  for (int k = 0; k < count; ++k) {
    int index = line[static_cast<size_t>(k)];
    AuaBlock& block = BlockAt(index);
    if (block.type != kTextBlock) continue;
    int w = Width(index), h = Height(index);
    if (!block.tabs.empty()) {
      segmentAlignment = 0;
      x = NextTab(x, block.tabs);
      if (segmentStart >= 0) {
        RenderLine(segmentAlignment, line, segmentStart, k, segmentX, x, y, lineHeight);
        segmentStart = k;
      }
    }
    int s = Space(index);
    if (segmentStart < 0) segmentStart = k;
    if (!BoxFree(x, y, x + w + s, y + h)) {
      if (segmentStart < k) {
        RenderLine(segmentAlignment, line, segmentStart, k, segmentX, FreeRun(x, y, lineHeight), y,
                   lineHeight);
        segmentStart = k;
      }
      x = FindFreeX(x, y, w, s, h);
      if (x == INT_MIN) StopAt(block, "Previously fitted line doesn't fit!");
    }
    if (segmentStart == k) segmentX = x;
    x += w + s;
  }
  if (segmentStart >= 0) {
    int end = FreeRun(x, y, lineHeight);
    if (alignment == 3) segmentAlignment = lastLine ? 0 : 3;
    RenderLine(segmentAlignment, line, segmentStart, count, segmentX, end, y, lineHeight);
  }
}

void RenderLine(int alignment, const LayoutLine& line, int from, int to, int x0, int x1, int y,
                int lineHeight) {
  long long widths = 0, total = 0;
  int n = 0;
  int last = -1;
  for (int k = from; k < to; ++k)
    if (BlockAt(line[static_cast<size_t>(k)]).type == kTextBlock) last = k;
  for (int k = from; k < to; ++k) {
    int index = line[static_cast<size_t>(k)];
    if (BlockAt(index).type != kTextBlock) continue;
    int w = Width(index);
    widths += w;
    total += w;
    if (k != last) total += Space(index);
    ++n;
  }
  long long start, end;
  switch (alignment) {
    case 0:
      start = x0;
      end = x0 + total;
      break;
    case 1:
      start = x1 - total;
      end = x1;
      break;
    case 2:
      start = (static_cast<long long>(x0) + x1) / 2 - total / 2;
      end = start + total;
      break;
    case 3:
      start = x0;
      end = x1;
      break;
    default: StopAt(BlockAt(line[static_cast<size_t>(from)]), "bad alignment in RenderLine");
  }
  const int baseline = y + lineHeight;
  long long pen = start;
  long long gap = 0;
  long long drawn = 0;
  int gapsLeft = n - 1;
  for (int k = from; k < to; ++k) {
    AuaBlock& block = BlockAt(line[static_cast<size_t>(k)]);
    if (block.type == kTextBlock) {
      const TextStyle* current = Layout.current;
      if (current && current->underline && !block.atoms.empty() && block.atoms[0].type == kTextAtom &&
          StyleOf(block.atoms[0]).underline && gap > 0) {
        DrawUnderline(Layout.target, Clamp(pen - gap, INT_MIN, INT_MAX), baseline, Clamp(gap, 0, INT_MAX),
                      current->red, current->green, current->blue);
      }
      long long after = RenderBlock(block, Clamp(pen, -kYLimit, kYLimit), baseline, lineHeight);
      drawn += Width(line[static_cast<size_t>(k)]);
      if (gapsLeft > 0) {
        gap = (end - after - (widths - drawn)) / gapsLeft;
        --gapsLeft;
      }
      pen = after + gap;
    } else if (block.type == kLinkGapBlock) {
      LinkRecord* link = Layout.page->Link(block.link);
      if (link && gap >= 1) {
        link->left = Clamp(pen - gap, INT_MIN, INT_MAX);
        link->top = y + 3;
        link->right = Clamp(pen, INT_MIN, INT_MAX);
        link->bottom = baseline + 3;
      }
    } else {
      StopAt(block, "FATAL ERROR: unknown element type");
    }
  }
}

int RenderBlock(AuaBlock& block, int x, int baseline, int lineHeight) {
  long long lx = x;
  for (AuaAtom& atom : block.atoms) {
    LinkRecord* link = Layout.page->Link(atom.link);
    if (atom.type == kTextAtom) {
      AtFontOf(atom, block);
      Apply(StyleOf(atom));
      Layout.current = &StyleOf(atom);
      // The pen after the text is x plus the text's width.
      const int drawnAt = Clamp(lx, INT_MIN, INT_MAX);
      int w = Write(Layout.page->Name(atom), drawnAt, baseline) - drawnAt;
      if (link) {
        link->left = Clamp(lx, INT_MIN, INT_MAX);
        link->top = baseline - lineHeight + 3;
        link->right = Clamp(lx + w, INT_MIN, INT_MAX);
        link->bottom = baseline + 3;
      }
      lx += w;
    } else if (atom.type == kImageAtom) {
      At(Layout.page->TagAt(atom.name));
      if (!DrawImage(Layout.target, Layout.page->Name(atom), atom.transparent,
                     Clamp(lx + 5, INT_MIN, INT_MAX), baseline - atom.height, 0))
        throw LayoutStopped{};
      if (link) {
        link->left = Clamp(lx, INT_MIN, INT_MAX);
        link->top = baseline - lineHeight + 3;
        link->right = Clamp(lx + atom.width + 10, INT_MIN, INT_MAX);
        link->bottom = baseline + 3;
      }
      lx += static_cast<long long>(atom.width) + 10;
    } else {
      StopAt(block, "Unknown atom type in RenderBlock");
    }
  }
  return Clamp(lx, -kYLimit, kYLimit);
}

const BlockMeasure& MeasureOf(int index) {
  const size_t i = static_cast<size_t>(index);
  if (!Layout.measured[i]) {
    Layout.measures[i] = Measure(Layout.page->blocks[i]);
    Layout.measured[i] = 1;
  }
  return Layout.measures[i];
}

void BeginPageFill(AuaPage* page, const AuaRect& area, const Frame& target) {
  Layout.area = area;
  Layout.target = target;
  Layout.page = page;
  Layout.measures.assign(page->blocks.size(), BlockMeasure{});
  Layout.measured.assign(page->blocks.size(), 0);
  Layout.styles.clear();
  Layout.styles.reserve(page->styles.size());
  AuaAtom styled;
  for (uint32_t i = 0; i < page->styles.size(); ++i) {
    styled.style = i;
    Layout.styles.push_back(page->StyleOf(styled));
  }
  Layout.current = &DefaultStyle();
  Layout.fitFirst = Layout.fitLast = -1;
  Layout.applied = nullptr;
}

bool FillPage(AuaPage& page) {
  // Blocks are measured when the fill first reaches them; measuring leaves its style current
  // in the text state, which does not matter: every drawing step applies its own style.
  const AuaRect& area = Layout.area;
  long long y = area.top;
  int advance = 15;
  int alignment = page.startAlignment;
  LayoutLine line;
  line.reserve(kMaxLineBlocks + 1);

  auto currentAdvance = [] {
    long long v = static_cast<long long>(Layout.current->size) + 5;
    // A line advance below one pixel would never leave a line that does not fit.
    return v < 1 ? 1 : Clamp(v, 1, kYLimit);
  };
  // Moves y down by the advance until the line fits; false when it passes the bottom.
  auto settle = [&]() {
    while (!LineFits(line, static_cast<int>(y))) {
      if (y < area.top) {
        y += ((area.top - y + advance - 1) / advance) * advance;  // the first step at or below the top
        if (y > area.bottom) return false;
        continue;
      }
      y += advance;
      if (y > area.bottom) return false;
    }
    return true;
  };
  auto overflow = [] {
    TextStyle style = DefaultTextStyle();
    style.size = 40;
    style.red = 255;
    style.green = 0;
    style.blue = 0;
    At(-1);  // the notice is no part of the text
    ApplyStyle(style);
    Layout.applied = nullptr;
    if (PageOverflowNotice) Write("PAGE OVERFLOWED", 50, 400);
    return false;
  };

  for (size_t i = 0; i < page.blocks.size(); ++i) {
    const int index = static_cast<int>(i);
    AuaBlock& block = page.blocks[i];
    if (block.type == kControlBlock) {
      if (block.kind == kControlTab || block.kind == kControlCharTab) {
        // its value already sits in the next text block's tab stops
      } else if (block.kind >= kControlLeft && block.kind <= kControlBreak) {
        DrawFittedLine(line, static_cast<int>(y), alignment, 1);
        advance = currentAdvance();
        if (block.kind == kControlBreak) {
          if (line.empty()) y += block.param;
          y += LineHeight(line);
          y = std::max(std::min(y, kYLimit), -kYLimit);
        }
        line.clear();
        if (block.kind <= kControlJustify) alignment = block.kind - kControlLeft;
      } else {
        StopAt(block, "Illegal tag in RenderAUA");
      }
    } else if (block.type == kLinkGapBlock) {
      line.push_back(index);
    } else if (block.type == kTextBlock) {
      if (line.empty()) {
        line.push_back(index);
        if (!settle()) return overflow();
      } else {
        line.push_back(index);
        if (!LineFits(line, static_cast<int>(y))) {
          line.pop_back();
          DrawFittedLine(line, static_cast<int>(y), alignment, 0);
          advance = currentAdvance();
          y += LineHeight(line);
          y = std::min(y, kYLimit);
          line.assign(1, index);
          if (!settle()) return overflow();
        }
      }
    } else {
      StopAt(block, "Unknown element type!");
    }
    if (line.size() >= static_cast<size_t>(kMaxLineBlocks)) StopAt(block, "Too many elements per line!");
  }
  DrawFittedLine(line, static_cast<int>(y), alignment, 0);
  return true;
}

}  // namespace kova
