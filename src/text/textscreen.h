// Text-screen articles: 80 x 25 cells of DOS text video memory in pages of 4,000 bytes, drawn
// with the 6 x 14 bitmap font "dos.fnt" and the 16-colour palette.
//
// Errors: none reported here; failures are results of 0 (the article loader has the message).
#pragma once

#include <cstdint>
#include <vector>

#include "base/frame.h"

namespace kova {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextPageBytes = kTextColumns * kTextRows * 2;
constexpr int kDosCharWidth = 6;
constexpr int kDosCharHeight = 14;

// Colour number to pixel; colour 0 is never written (black shows what lies beneath).
extern const uint32_t kTextScreenPalette[16];

// 256 characters x 14 rows x 6 columns, 1 where background and 0 where ink.
extern uint8_t DosFont[256][kDosCharHeight][kDosCharWidth];

struct TextCell {
  uint8_t code;
  uint8_t foreground;  // 0..15
  uint8_t background;  // 0..15
};

struct TextScreenDocument {
  char fileName[64] = {};
  int columns = 0;
  int rows = 0;
  std::vector<TextCell> cells;  // 2,000 per page
  int currentPage = 0;
  int pageCount = 0;
};

// Loads "DATA\dos.fnt" or "dos.fnt" once (rows a short file lacks stay blank); true, or false
// when neither opens.
bool LoadDosFont();
// Loads the text-screen file into the document (current page 0); true or false.
bool LoadTextScreens(const char* fileName, TextScreenDocument* document);
// Draws the current page centred horizontally from row 30; cells outside the array are cut.
void DrawTextScreen(const Frame& target, const TextScreenDocument* document);
void FreeTextScreens(TextScreenDocument* document);

// Forgets the bitmap font (DosFont cleared) so the next LoadDosFont reads it again.
void ResetDosFont();

}  // namespace kova
