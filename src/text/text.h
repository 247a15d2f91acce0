// Font files, the table of loaded faces and the one current text state every screen writes with.
//
// Faces are named by a base name ("verdana", "cour"); bold and italic pick another file of the
// family ("verdanaB.TTF", "verdanaI.TTF", "verdanaZ.TTF"). A file is looked for in three places,
// through the virtual file layer (so it may be a loose file or an archive entry): "DATA\" + name,
// the name alone, and the Windows folder's "fonts\" + name.
//
// Errors: every failure but CheckFontFile's is reported through ReportDocumentError (base/report.h,
// in the AUA library's words "*** AUA Exception: '...'", about the document place at hand) or
// TTFError (glyph.h), which report through ErrorBox and return (a document error keeps its message
// while DocumentTrap is armed); the operation then returns its failure value at once, and the
// program ends at the next pump.
// Threading: the program's thread only; all state here is process-wide and unguarded.
#pragma once

#include <cstdint>
#include <string>

#include "base/frame.h"

struct FT_FaceRec_;
struct FT_SizeRec_;
struct FT_GlyphSlotRec_;
struct FT_CharMapRec_;

namespace kova {

struct VirtualFile;

// The style of a run of text (stored in every text atom of an article, and in the text state).
struct TextStyle {
  char face[256];  // base name, NUL-terminated, at most 255 characters
  int32_t size;    // points, rendered at 96 dots per inch
  int32_t red, green, blue;
  int32_t bold;
  int32_t italic;
  int32_t underline;
};

// "verdana", 10 points, white, plain.
TextStyle DefaultTextStyle();

// Metrics of the glyph last loaded, in 1/64 pixel.
struct GlyphMetrics {
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // bounding box of the outline
  int32_t bearingX = 0, bearingY = 0;
  int32_t advance = 0;
};

// What the face reports about itself.
struct FaceProperties {
  int32_t numCharMaps = 0;
  int32_t numGlyphs = 0;
  int32_t unitsPerEm = 0;
};

// Metrics of the face at the size currently set.
struct InstanceMetrics {
  int32_t xPpem = 0, yPpem = 0;  // pixels per em
};

// One opened TrueType face. Copied by value wherever it is used; the copies share the face
// objects, which live until DoneGlyphRenderer.
struct FontEntry {
  FT_FaceRec_* face = nullptr;
  FT_SizeRec_* instance = nullptr;    // created at 96 x 96 dots per inch
  FT_GlyphSlotRec_* glyph = nullptr;  // glyph container
  FT_CharMapRec_* charMap = nullptr;  // Unicode map, found when a glyph is first rendered
  GlyphMetrics metrics;
  FaceProperties properties;
  InstanceMetrics instanceMetrics;
  int32_t mappedCount = 0;   // characters mapped by the last mapping
  int32_t currentSize = -1;  // size set on the instance; -1 when none
};

constexpr int kMaxFonts = 32;

// The current text state: style, face (a copy of the table entry selected last) and the frame
// it writes into (none until a target is set).
struct TextState {
  TextStyle style = DefaultTextStyle();
  FontEntry font;
  Frame target;
};
extern TextState CurrentText;  // the one current text state

// The Windows folder path (platform::WindowsFolder(), at most 1000 characters), fetched by
// InitWindowsFolder at the very start of the program, or on first use while it is empty.
extern std::string WindowsFolderPath;
void InitWindowsFolder();

// What the start-up check finds of a font file.
constexpr int kFontMissing = 0;  // it opens in none of the three places (or its name is too long)
constexpr int kFontUsable = 1;   // FreeType loads it in one of them (see FontFileLoads)
constexpr int kFontDamaged = 2;  // it opens, but FreeType loads it nowhere
// kFontUsable, kFontDamaged or kFontMissing; no message but for a name too long.
int CheckFontFile(const char* name);
// Opens one of the three places for reading: the issue's own names through vfopen (kept
// inside the issue), the Windows folder's fonts\ through vfopenIn (the font's name kept
// inside that folder).
VirtualFile* OpenFontFile(const char* path);
// The file name of a face in a style ("verdanaB.TTF"), in a buffer the next call overwrites;
// nullptr (after the message) for a face name longer than 256 characters.
const char* GetFontFilename(const char* face, int bold, int italic);
// Finds fileName in the font table (without regard to case) or opens it there; copies its
// FontEntry into *entry; true or false.
bool LoadFont(FontEntry* entry, const char* fileName);
// Opens the face at path (read through the virtual file layer) into *entry; false without a
// message when it does not open.
bool OpenFace(const char* path, FontEntry* entry);
// Makes the face in that style the current font; true or false.
bool SelectFont(const char* face, int bold, int italic, int underline);
// Default style and the given target; selects no face.
void ResetText(const Frame& target);
void SetTextTarget(const Frame& target);
void SetTextSize(int size);
void SetTextColor(int red, int green, int blue);
// Size, colour, then SelectFont with the style's face and flags; SelectFont's result.
bool ApplyStyle(const TextStyle& style);
// Draws text with the current style and face, pen at x, baseline at y; the pen x after it.
int Write(const char* text, int x, int y);
// Width in pixels of text in the current style (the sum of its advances).
int TextWidth(const char* text);

// Number of entries in the font table, the file name of entry i, and the byte of its article
// where it was loaded (DocumentPlace's then; -1 when loaded outside an article) (for tools and tests).
int LoadedFontCount();
const char* LoadedFontName(int i);
long long LoadedFontPlace(int i);
// Empties the font table and the text state (faces are closed by DoneGlyphRenderer).
void ResetFontTable();
// Every global of the text library back to its start: the glyph renderer ended
// (DoneGlyphRenderer, which empties the font table), the bitmap font forgotten (tests).
void ResetTextLayer();

}  // namespace kova
