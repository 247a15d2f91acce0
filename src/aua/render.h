// Drawing an AUA page (pictures, background, text) and its links: boxes, hover, opening.
//
// Errors ("Image: file '%s' not found!" or, for a file that is there, "Image: '%s' is not a picture
// KOVA can read (what it is)", "Too many links on page", "FATAL ERROR: unknown atom
// type in GetLinks", "imagexy hasn't been rendered!") go through AUAException (which returns; the
// program ends at the next pump); a picture that fails stops the page there (an inline one is
// decoded when the page fill reaches it, so pictures past the end of an overflowing page are
// never decoded).
#pragma once

#include <cstdint>

#include "aua/aua.h"
#include "base/frame.h"

namespace kova {

// One link box of a drawn page (edges as recorded by the layout) and its target.
struct LinkBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  char target[256] = {};
};

// Room for 1,000 links plus the links of one more text block, plus the positioned pictures.
constexpr int kMaxLinkBoxes = 1000 + kMaxAtomsPerBlock - 1 + kMaxPositionedPictures;

// The link last highlighted by HoverLink (an index into the link table), -1 for none.
extern int HighlightedLink;
// HighlightedLink none and the link table GetLinks fills emptied (ResetAua).
void ResetLinks();

// Draws page n (clamped to the document's pages) into the pixels: positioned pictures (which
// occupy their box plus 5 pixels around it), the background, then the text.
// true when the page was drawn to its end, false when it stopped (overflow or an error).
bool RenderAUA(const Frame& target, AuaDocument* document, int n);
// Decodes and draws a picture file into the target: at (x, y), centred when both are -1,
// scaled over the whole target when stretch is set, skipping pure magenta (00FF00FF) when
// transparent is set. true, or false after the picture's error.
bool DrawImage(const Frame& target, const char* file, int transparent, int x, int y, int stretch);
// The picture's size (decoded and freed again); true, or false after the message.
bool GetImageSize(const char* fileName, int* width, int* height);
// Scales a picture over the whole target (nearest pixel).
void StretchPicture(const Frame& target, const uint32_t* pixels, int width, int height);
// The link table of page n as last drawn, and its number of entries; null and 0 after a report.
LinkBox* GetLinks(int* count, AuaDocument* document, int n);
// What the mouse over a page's links asks for: whether it is over a link (the hand cursor's
// place), and whether the page must be shown anew: the page, then the highlight of link
// `highlight` (every box of its target; -1 for none), then the notice, if one runs.
struct LinkHover {
  bool over = false;
  bool redraw = false;
  int highlight = -1;
};
// The hover for the mouse at (mouseX, mouseY); HighlightedLink follows it. `noticeActive` says
// whether a notice runs (and ends one past its time), asked only where the answer matters.
LinkHover HoverLink(const LinkBox* links, int count, int mouseX, int mouseY, bool (*noticeActive)());
// Brightens every box of the links whose target is that of link k.
void DrawLinkHighlight(const Frame& frame, const LinkBox* links, int count, int k);
// Opens the target of the link strictly around the click with the desktop's opener; true if one
// was hit.
bool OpenLink(const LinkBox* links, int count, int clickX, int clickY);

}  // namespace kova
