// The bitmap font "dos.fnt" and text-screen pages: loading and drawing.
#include "text/textscreen.h"

#include <algorithm>
#include <cstring>

#include "vfs/vfs.h"

namespace kova {

// Turns files of character and attribute bytes into pages of cells and paints one page at a time
// over a frame. LoadTextScreens loads the glyph table before it reads the file, so a document it
// fills is ready for DrawTextScreen, which does not check the table itself. The glyph table and
// its loaded flag are shared by all documents, while the cells and the current page number belong
// to each document.
const uint32_t kTextScreenPalette[16] = {
    0x000000, 0x00007F, 0x007F00, 0x007F7F, 0x7F0000, 0x7F007F, 0x7F7F00, 0xC0C0C0,
    0x808080, 0x0000FE, 0x00FE00, 0x00FEFE, 0xFE0000, 0xFE00FE, 0xFEFE00, 0xFEFEFE,
};

uint8_t DosFont[256][kDosCharHeight][kDosCharWidth];

namespace {

bool dosFontLoaded = false;
// A text-screen file beyond this size is refused rather than read (some 50,000 pages).
constexpr int32_t kMaxTextScreenBytes = 200 << 20;

}  // namespace

bool LoadDosFont() {
  if (dosFontLoaded) return true;
  VirtualFile* f = vfopen("DATA\\dos.fnt", "rb");
  if (!f) f = vfopen("dos.fnt", "rb");
  if (!f) return false;
  unsigned char data[8 + 256 * kDosCharHeight];
  // A short file leaves the missing rows empty rather than undefined.
  std::memset(data, 0, sizeof data);
  vfread(data, 1, sizeof data, f);
  vfclose(f);
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < kDosCharHeight; ++r) {
      // Glyph rows follow 8 leading bytes, 14 to a character: row 2 of code 65 is data[8 + 910 +
      // 2] = data[920].
      const unsigned char bits = data[8 + c * kDosCharHeight + r];
      // The top bit is the leftmost column and the two lowest bits are ignored. A set bit becomes
      // 0, so 0x80 gives 0, 1, 1, 1, 1, 1.
      for (int x = 0; x < kDosCharWidth; ++x) DosFont[c][r][x] = (bits >> (7 - x)) & 1 ? 0 : 1;
    }
  dosFontLoaded = true;
  return true;
}

// Zero stands for ink in this table, so cells drawn before the next LoadDosFont come out as solid
// foreground blocks.
void ResetDosFont() {
  std::memset(DosFont, 0, sizeof DosFont);
  dosFontLoaded = false;
}

bool LoadTextScreens(const char* fileName, TextScreenDocument* document) {
  if (!LoadDosFont()) return false;
  FileBytes raw = ReadWholeFile(fileName, kMaxTextScreenBytes);
  if (!raw.ok() || raw.size() % 80 != 0) return false;
  // A trailing part of a page is dropped: 4,080 bytes pass the test above and give one page, 80
  // bytes give none.
  const int pages = static_cast<int>(raw.size() / kTextPageBytes);

  // The old pages are released only after the new file has passed its checks, so a failed load
  // leaves the document as it was.
  FreeTextScreens(document);
  std::strncpy(document->fileName, fileName, sizeof document->fileName - 1);
  document->fileName[sizeof document->fileName - 1] = 0;
  document->columns = kTextColumns;
  document->rows = kTextRows;
  document->currentPage = 0;
  document->pageCount = pages;
  document->cells.resize(static_cast<size_t>(pages) * kTextColumns * kTextRows);
  for (size_t i = 0; i < document->cells.size(); ++i) {
    // Attribute 0x1E gives foreground 14 and background 1.
    const unsigned char attribute = raw.data()[2 * i + 1];
    document->cells[i] = TextCell{raw.data()[2 * i], static_cast<uint8_t>(attribute & 15),
                                  static_cast<uint8_t>(attribute >> 4)};
  }
  return true;
}

void DrawTextScreen(const Frame& target, const TextScreenDocument* document) {
  const int width = target.width, height = target.height;
  if (target.Empty() || !document || document->currentPage < 0 ||
      document->currentPage >= document->pageCount)
    return;
  // 80 in a frame 640 wide, negative in one narrower than the 480 pixels of a page; the column
  // clipping below handles that.
  const int x0 = (width - kTextColumns * kDosCharWidth) / 2;
  const int y0 = 30;
  const TextCell* page =
      document->cells.data() + static_cast<size_t>(document->currentPage) * kTextColumns * kTextRows;
  for (int r = 0; r < kTextRows; ++r) {
    const int cy = y0 + r * kDosCharHeight;
    // A row below the frame gets pyTo of 0 or less, so its pixel loop does not run.
    const int pyFrom = std::max(0, -cy), pyTo = std::min(kDosCharHeight, height - cy);
    for (int c = 0; c < kTextColumns; ++c) {
      const int cx = x0 + c * kDosCharWidth;
      const int pxFrom = std::max(0, -cx), pxTo = std::min(kDosCharWidth, width - cx);
      if (pxFrom >= pxTo) continue;
      const TextCell& cell = page[r * kTextColumns + c];
      const uint32_t colours[2] = {cell.foreground, cell.background};  // by DosFont value
      for (int py = pyFrom; py < pyTo; ++py) {
        uint32_t* row = target.Row(cy + py) + cx;
        const uint8_t* font = DosFont[cell.code][py];
        for (int px = pxFrom; px < pxTo; ++px) {
          const uint32_t colour = colours[font[px]];
          if (colour != 0) row[px] = kTextScreenPalette[colour];
        }
      }
    }
  }
}

void FreeTextScreens(TextScreenDocument* document) {
  document->cells.clear();
  document->cells.shrink_to_fit();
  // With no pages, DrawTextScreen returns before it forms a pointer into the emptied cells.
  document->pageCount = 0;
  document->currentPage = 0;
}

}  // namespace kova
