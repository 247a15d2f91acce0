// Page rendering: pictures, backgrounds, the page fill, and the link table with its hover and click.
#include "aua/render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "aua/error.h"
#include "aua/layout.h"
#include "base/frame.h"
#include "base/report.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "text/text.h"

namespace kova {

// Draws one page of a document and then answers mouse questions about its links. RenderAUA places
// the positioned pictures, records the edges of linked ones in the page's link records, and lets
// FillPage do the rest. GetLinks copies those records into one shared table, so it has to run
// after RenderAUA for the same page. HoverLink, DrawLinkHighlight and OpenLink work on that table,
// with HighlightedLink carrying the hover state from one mouse position to the next.
int HighlightedLink = -1;

namespace {

// There is a single table, and GetLinks hands out a pointer to it: the next call overwrites what
// an earlier caller still holds.
LinkBox LinkTable[kMaxLinkBoxes];

// Decodes by content, as the screens do: a BMP, JPEG or PNG under any name. (Choosing the
// decoder by extension refused a real JPEG named ".jpeg" or a PNG named ".jpg" as missing.)
uint32_t* DecodePicture(const char* name, int* width, int* height) {
  // The pixels pass to the caller, who must give them back with FreePixels; null means that
  // nothing was decoded.
  Picture picture = LoadPicture(name);
  *width = picture.width;
  *height = picture.height;
  return picture.pixels;
}

// A file that is there but holds no picture KOVA reads says what it is; "not found" is kept
// for a file that does not open.
void ReportPictureFailure(const char* name) {
  const std::string problem = PictureProblem(name);
  const std::string message =
      problem.empty() ? std::string("Image: file '") + name + "' not found!"
                      : std::string("Image: '") + name + "' is not a picture KOVA can read (" + problem + ")";
  AUAException(message.c_str());
}

// Does no bounds check of its own: GetLinks keeps *count below kMaxLinkBoxes. A target longer than
// 255 characters is cut to fit the box.
void AddEntry(int* count, const AuaPage& page, const LinkRecord& record) {
  LinkBox& box = LinkTable[*count];
  box.left = record.left;
  box.top = record.top;
  box.right = record.right;
  box.bottom = record.bottom;
  std::snprintf(box.target, sizeof box.target, "%s", page.Target(record));
  ++*count;
}

// Brightens the part of a link box that lies inside the frame (BrightArea refuses any other).
void BrightenBox(const Frame& frame, const LinkBox& box) {
  // In a frame 640 wide, a box from 600 to 700 is brightened from 600 to 639. A box wholly outside
  // ends up with x1 >= x2 or y1 >= y2 and is skipped.
  int x1 = std::max(box.left, 0), y1 = std::max(box.top, 0);
  int x2 = std::min(box.right, frame.width - 1), y2 = std::min(box.bottom, frame.height - 1);
  if (x1 < x2 && y1 < y2) BrightArea(frame, x1, y1, x2, y2, 40, 50, 70);
}

}  // namespace

void StretchPicture(const Frame& target, const uint32_t* pixels, int width, int height) {
  const int targetWidth = target.width, targetHeight = target.height;
  if (target.Empty() || !pixels || width <= 0 || height <= 0) return;
  if (width == targetWidth && height == targetHeight) {
    CopyPicture(target, 0, 0, pixels, width, height);
    return;
  }
  const float fx = static_cast<float>(width) / static_cast<float>(targetWidth);
  const float fy = static_cast<float>(height) / static_cast<float>(targetHeight);
  for (int y = 0; y < targetHeight; ++y) {
    // Truncation picks the source row: 100 rows stretched to 400 give fy = 0.25, so y = 7 reads
    // row 1. The min keeps float rounding from reaching one row past the picture.
    int row = std::min(static_cast<int>(static_cast<float>(y) * fy), height - 1);
    const uint32_t* src = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
    uint32_t* dst = target.Row(y);
    for (int x = 0; x < targetWidth; ++x) {
      int column = std::min(static_cast<int>(static_cast<float>(x) * fx), width - 1);
      dst[x] = src[column];
    }
  }
}

// Leaves *width and *height untouched on failure. The whole picture is decoded just for its size,
// so a caller that goes on to DrawImage decodes it twice.
bool GetImageSize(const char* fileName, int* width, int* height) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodePicture(fileName, &w, &h);
  if (!pixels) {
    ReportPictureFailure(fileName);
    return false;
  }
  FreePixels(pixels);
  *width = w;
  *height = h;
  return true;
}

bool DrawImage(const Frame& target, const char* file, int transparent, int x, int y, int stretch) {
  int w = 0, h = 0;
  uint32_t* pixels = DecodePicture(file, &w, &h);
  if (!pixels) {
    ReportPictureFailure(file);
    return false;
  }
  const int tw = target.width, th = target.height;
  if (!target.Empty()) {
    // The pair -1, -1 means centred, so that exact position cannot be asked for. A picture 100
    // wide in a target 640 wide starts at 320 - 50 = 270; a wider one gets a negative start and is
    // clipped.
    if (x == -1 && y == -1) {
      x = tw / 2 - w / 2;
      y = th / 2 - h / 2;
    }
    if (transparent) {
      // Clips to the target before the copy, as Row and dst are indexed directly. With y = -10, h
      // = 50 and a target 480 high, rows 10 to 49 are drawn, landing on target rows 0 to 39.
      int rowFrom = std::max(0, -y), rowTo = std::min(h, th - y);
      int colFrom = std::max(0, -x), colTo = std::min(w, tw - x);
      for (int row = rowFrom; row < rowTo; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(row) * static_cast<size_t>(w);
        uint32_t* dst = target.Row(y + row);
        for (int column = colFrom; column < colTo; ++column)
          if (src[column] != 0x00FF00FFu) dst[x + column] = src[column];
      }
    } else if (stretch) {
      StretchPicture(target, pixels, w, h);
    } else {
      CopyPicture(target, x, y, pixels, w, h);
    }
  }
  FreePixels(pixels);
  return true;
}

bool RenderAUA(const Frame& target, AuaDocument* document, int n) {
  ResetText(target);
  const int width = target.width, height = target.height;
  if (!document || document->pageCount < 1) return false;
  // Out-of-range page numbers go to the nearest page: with four pages, -3 becomes 0 and 9 becomes
  // 3. GetLinks clamps alike, so both work on the same page for the same n.
  n = std::max(0, std::min(n, document->pageCount - 1));
  AuaPage& page = document->pages[static_cast<size_t>(n)];
  const AuaRect area = document->textArea;
  AuaPlaceScope place(document->fileName.c_str());
  try {
    BeginPageFill(&page, area, target);
    ClearBoxes();
    // Inline pictures get their sizes when the fill reaches them (see MeasureOf).
    for (AuaAtom& picture : page.positioned) {
      // Set before anything that can fail, so that an error about this picture is reported at its
      // own tag.
      DocumentPlace.offset = page.TagAt(picture.name);
      if (!GetImageSize(page.Name(picture), &picture.width, &picture.height)) return false;
      long long left = static_cast<long long>(area.left) + picture.x;
      long long top = static_cast<long long>(area.top) + picture.y;
      // The sums are made in 64 bits and then held to 2^30 either way, which leaves room for the
      // int additions that DrawImage makes with the position.
      auto clampInt = [](long long v) {
        return static_cast<int>(std::max<long long>(-(1LL << 30), std::min<long long>(v, 1LL << 30)));
      };
      // The box has to be registered before FillPage runs, as the text is laid out only then.
      AddBox(clampInt(left - 5), clampInt(top - 5), clampInt(left + picture.width + 5),
             clampInt(top + picture.height + 5));
      if (!DrawImage(target, page.Name(picture), picture.transparent, clampInt(left), clampInt(top), 0))
        return false;
      if (LinkRecord* record = page.Link(picture.link)) {
        // A linked picture answers to the part of it that is on the page.
        LinkRecord& link = *record;
        // Clamping to 0 also keeps left away from -1, the mark GetLinks takes for "not drawn". A
        // picture 100 wide at left = -20 answers from 0 to 80.
        link.left = clampInt(std::max<long long>(left, 0));
        link.top = clampInt(std::max<long long>(top, 0));
        link.right = clampInt(std::min<long long>(left + picture.width, width));
        link.bottom = clampInt(std::min<long long>(top + picture.height, height));
      }
    }
    if (page.hasBackground) {
      const AuaAtom& background = page.background;
      DocumentPlace.offset = page.TagAt(background.name);
      // -2, -2 stands for a stretched background; it is turned into position 0, 0 with the stretch
      // flag, so DrawImage never sees it.
      bool stretched = background.x == -2 && background.y == -2;
      if (!DrawImage(target, page.Name(background), background.transparent, stretched ? 0 : background.x,
                     stretched ? 0 : background.y, stretched ? 1 : 0))
        return false;
    }
    return FillPage(page);
  } catch (const LayoutStopped&) {
    return false;
  } catch (const std::bad_alloc&) {
    AUAException("mem error in RenderAUA");
    return false;
  }
}

LinkBox* GetLinks(int* count, AuaDocument* document, int n) {
  *count = 0;
  if (!document || document->pageCount < 1) return nullptr;
  n = std::max(0, std::min(n, document->pageCount - 1));
  const AuaPage& page = document->pages[static_cast<size_t>(n)];
  AuaPlaceScope place(document->fileName.c_str());
  // A link is reported at its tag.
  auto at = [&](int32_t link, const AuaBlock* block) {
    const LinkRecord* record = page.Link(link);
    const long long tag = record ? page.TagAt(record->target) : -1;
    DocumentPlace.offset = tag >= 0 || !block ? tag : static_cast<long long>(block->textOffset);
  };
  int found = 0;
  for (const AuaBlock& block : page.blocks) {
    // Checked once per block, not per entry: a text block begun at 999 entries may still add one
    // for each of its atoms, which is the extra room in kMaxLinkBoxes.
    if (found >= 1000) {
      at(block.type == kTextBlock && !block.atoms.empty() ? block.atoms[0].link : block.link, &block);
      AUAException("Too many links on page");
      return nullptr;
    }
    if (block.type == kLinkGapBlock) {
      const LinkRecord* link = page.Link(block.link);
      if (link && link->left != -1) AddEntry(&found, page, *link);
    } else if (block.type == kTextBlock) {
      for (const AuaAtom& atom : block.atoms) {
        if (atom.type != kTextAtom && atom.type != kImageAtom) {
          at(atom.link, &block);
          AUAException("FATAL ERROR: unknown atom type in GetLinks");
          return nullptr;
        }
        const LinkRecord* link = page.Link(atom.link);
        if (link && link->left != -1) AddEntry(&found, page, *link);
      }
    }
  }
  for (const AuaAtom& picture : page.positioned) {
    const LinkRecord* link = page.Link(picture.link);
    if (!link) continue;
    if (link->left == -1) {
      at(picture.link, nullptr);
      AUAException("imagexy hasn't been rendered!");
      return nullptr;
    }
    AddEntry(&found, page, *link);
  }
  *count = found;
  return LinkTable;
}

void ResetLinks() {
  HighlightedLink = -1;
  for (LinkBox& box : LinkTable) box = LinkBox{};
}

LinkHover HoverLink(const LinkBox* links, int count, int mouseX, int mouseY, bool (*noticeActive)()) {
  LinkHover hover;
  int k = -1;
  for (int i = 0; i < count && links; ++i) {
    const LinkBox& b = links[i];
    // The left and top edges are outside, the right and bottom ones inside: a box from 10 to 20
    // answers to 11 through 20. Where boxes overlap, the first in the table wins.
    if (b.left < mouseX && mouseX <= b.right && b.top < mouseY && mouseY <= b.bottom) {
      k = i;
      break;
    }
  }
  if (k >= 0) {
    hover.over = true;
    // Moving between boxes with the same target, such as a link wrapped over two lines, needs no
    // redraw unless a notice is running. The test against count guards against an index kept from
    // a page with more links.
    if (HighlightedLink >= 0 && HighlightedLink < count &&
        platform::EqualNoCase(links[HighlightedLink].target, links[k].target) && !noticeActive())
      return hover;
    HighlightedLink = k;
    hover.redraw = true;
    hover.highlight = k;
    return hover;
  }
  if (HighlightedLink < 0) {
    hover.redraw = noticeActive();
    return hover;
  }
  // A notice past its time ends here; the page is shown without the highlight either way.
  noticeActive();
  HighlightedLink = -1;
  hover.redraw = true;
  return hover;
}

void DrawLinkHighlight(const Frame& frame, const LinkBox* links, int count, int k) {
  if (!links || k < 0 || k >= count) return;
  // Compares targets rather than indexes, so every piece of a link split over several boxes lights
  // up together.
  for (int i = 0; i < count; ++i)
    if (platform::EqualNoCase(links[i].target, links[k].target)) BrightenBox(frame, links[i]);
}

bool OpenLink(const LinkBox* links, int count, int clickX, int clickY) {
  for (int i = 0; i < count && links; ++i) {
    const LinkBox& b = links[i];
    if (b.left < clickX && clickX < b.right && b.top < clickY && clickY < b.bottom) {
      platform::OpenExternal(b.target);  // the opener's answer is not examined
      return true;
    }
  }
  return false;
}

}  // namespace kova
