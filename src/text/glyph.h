// The glyph renderer: FreeType glyphs quantised to five grey levels, a 256-slot cache of ready
// 32-bit coverage bitmaps, and drawing them into 0x00RRGGBB pixel arrays.
//
// Text is 8-bit codes read as ISO 8859-1 (code n is Unicode n); 0 ends a string. Glyphs are
// rendered once per (code, size, font file) and kept; a full cache, a code with ten cached
// versions or a cache over its byte budget evicts at random (a fixed-seed generator, so runs
// repeat). Glyphs too big to cache are rendered for each drawing and measured from their outline.
//
// Errors: TTFError ("TTF ERROR: %s" through ErrorBox) returns, and the program ends at the next
// pump; the operation that reported gives up its work. Threading: the program's thread only.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "text/text.h"

namespace kova {

constexpr int kGlyphSlots = 256;
constexpr int kVersionsPerCode = 10;
constexpr int kMaxFontKeys = 64;
// The byte budget of the cache: the bitmaps of all cached glyphs together stay within it.
constexpr int64_t kGlyphCacheBudget = 64LL << 20;
// A glyph whose bitmap would be bigger than this (about 1024 x 1024 pixels, so sizes beyond
// some 700 points) is not cached: it is rendered, drawn and freed again each time it is drawn.
constexpr int64_t kMaxCachedGlyphBytes = kGlyphCacheBudget / 16;
// What CacheGlyph gives for such a glyph: its outline and metrics are loaded in the entry.
constexpr int kUncachedGlyph = -2;

// One entry of the glyph cache.
struct GlyphSlot {
  int inUse = 0;
  int fontKey = 0;
  int size = 0;
  int code = 0;
  int advance = 0;             // whole pixels
  uint32_t* bitmap = nullptr;  // width x height pixels, coverage in all four bytes; owned
  int width = 0, height = 0;
  int left = 0;  // x of the left column relative to the pen
  int top = 0;   // y of the top row relative to the baseline (negative above)
};

extern GlyphSlot GlyphCache[kGlyphSlots];      // the cache slots
extern int GlyphIndex[256][kVersionsPerCode];  // slot numbers per code, -1 = none

// Starts FreeType and clears the index (and the cache generator's seed). Idempotent after Done.
void InitGlyphRenderer();
// Frees every slot, the faces and their file data, the font table and the font keys; ends FreeType.
// The cache generator's seed goes back to its start.
void DoneGlyphRenderer();
bool GlyphRendererReady();

int DrawString(const Frame& target, const char* text, int x, int y, int size, int underline, int red,
               int green, int blue, FontEntry* entry, const char* fileName);
int MeasureString(const char* text, int size, FontEntry* entry, const char* fileName);

// Position of fileName among the font keys (without regard to case), appended when new.
int FontKey(const char* fileName);
// The slot holding (code, size, key), or -1.
int FindCachedGlyph(int code, int size, int key);
// Renders the glyph into a slot (evicting when needed); the slot number, kUncachedGlyph for a
// glyph too big to cache, -1 after a TTFError.
int CacheGlyph(int code, int size, FontEntry* entry, int key);
// Bytes of all cached bitmaps together (at most kGlyphCacheBudget).
int64_t CachedGlyphBytes();
void FreeGlyphSlot(int slot);
// Draws slot's glyph with the pen at (x, y): white is added with saturation and clipped; any other
// colour is blended, and only when the whole glyph box lies inside the frame's pixels taken as
// one run of width x height (a box past the right edge goes on in the next rows, as the engine
// always drew; in a frame with a gap between rows only a box within its columns is drawn).
void Rendertzchar(const Frame& target, int x, int y, int slot, int red, int green, int blue);
// Row y + 2, columns x .. x + advance - 1, set to the colour where inside the frame.
void DrawUnderline(const Frame& target, int x, int y, int advance, int red, int green, int blue);

// Renders the glyph loaded in entry's container into a new bitmap with the layout of a slot:
// false when there is no bitmap (memory).
bool Tz_Render_Single_Glyph(FontEntry* entry, GlyphSlot* slot);

// Whether FreeType loads the font file at `path` (read through the file layer) as the renderer
// needs it: the face, a size, a Unicode character map and the outline of every Latin-1 code the
// map names. Independent of the renderer's own FreeType instance; reports nothing.
bool FontFileLoads(const char* path);

// "TTF ERROR: %s" through ErrorBox.
void TTFError(const char* message);

// The five coverage levels every glyph pixel takes.
extern const uint8_t kGreyLevels[5];
// The nearest of the five levels to an 8-bit coverage value.
uint8_t QuantiseCoverage(uint8_t coverage);

}  // namespace kova
