// FreeType faces read through the file layer, the glyph cache, and drawing glyphs into frames.
#include "text/glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/report.h"
#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova {

GlyphSlot GlyphCache[kGlyphSlots];
int GlyphIndex[256][kVersionsPerCode];

const uint8_t kGreyLevels[5] = {0, 64, 128, 192, 255};

namespace {

FT_Library library = nullptr;
// Font file bytes behind the faces opened from memory; freed after FreeType ends.
std::vector<FileBytes> faceData;
std::vector<std::string> fontKeys;
// The cache's pseudo-random generator (a linear congruential one with 15-bit results).
uint32_t randomState = 1;

// The biggest font file and the biggest glyph raster we take: beyond them the file is refused
// and the glyph counts as memory that cannot be had.
constexpr int32_t kMaxFontFileBytes = 64 << 20;
constexpr int64_t kMaxGlyphBytes = 64LL << 20;

void ClearGlyphIndex() {
  for (auto& code : GlyphIndex)
    for (int& e : code) e = -1;
}
// Every index entry is none from the start, before InitGlyphRenderer runs.
const bool indexClearedAtStart = (ClearGlyphIndex(), true);

int GlyphRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

// The whole file through the virtual file layer; nothing when it does not open, is empty or
// is larger than kMaxFontFileBytes.
FileBytes ReadFontFile(const char* name) {
  VirtualFile* f = OpenFontFile(name);
  if (!f) return FileBytes();
  FileBytes data = vfreadall(f, kMaxFontFileBytes);
  vfclose(f);
  if (data.size() <= 0) return FileBytes();
  return data;
}

FT_Face FaceOf(const FontEntry* e) { return reinterpret_cast<FT_Face>(e->face); }

// Sets the character size on every cache miss and keeps the pixels per em.
bool SetInstanceSize(FontEntry* entry, int size) {
  FT_Face face = FaceOf(entry);
  if (!face || !entry->instance) return false;
  // Sizes whose pixels per em FreeType cannot hold fail here as they would in the engine.
  int64_t charSize = static_cast<int64_t>(size) * 64;
  if (charSize > 0xFFFFLL * 64) return false;
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(charSize), 96, 96) != 0) return false;
  entry->instanceMetrics.xPpem = face->size->metrics.x_ppem;
  entry->instanceMetrics.yPpem = face->size->metrics.y_ppem;
  entry->currentSize = size;
  return true;
}

// Finds the Unicode map (3,1) or (0,0) and maps the codes of text (at most 1024) to glyph
// indices; false when the face has no such map.
bool MapCharsToGlyphs(FontEntry* entry, const unsigned char* text, FT_UInt* indices) {
  FT_Face face = FaceOf(entry);
  FT_CharMap map = nullptr;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap m = face->charmaps[i];
    if ((m->platform_id == 3 && m->encoding_id == 1) || (m->platform_id == 0 && m->encoding_id == 0)) {
      map = m;
      break;
    }
  }
  if (!map) return false;
  entry->charMap = reinterpret_cast<FT_CharMapRec_*>(map);
  if (face->charmap != map) FT_Set_Charmap(face, map);
  int n = 0;
  for (; n < 1024 && text[n]; ++n) indices[n] = FT_Get_Char_Index(face, text[n]);
  entry->mappedCount = n;
  return true;
}

}  // namespace

uint8_t QuantiseCoverage(uint8_t coverage) { return kGreyLevels[(coverage * 4 + 127) / 255]; }

bool FontFileLoads(const char* path) {
  FileBytes data = ReadFontFile(path);
  if (!data.ok()) return false;
  FT_Library own = nullptr;
  if (FT_Init_FreeType(&own) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(own, data.data(), data.size(), 0, &face) == 0 &&
            FT_Set_Char_Size(face, 0, 10 * 64, 96, 96) == 0;
  FT_CharMap map = nullptr;
  for (int i = 0; ok && i < face->num_charmaps && !map; ++i) {
    FT_CharMap m = face->charmaps[i];
    if ((m->platform_id == 3 && m->encoding_id == 1) || (m->platform_id == 0 && m->encoding_id == 0)) map = m;
  }
  ok = ok && map && FT_Set_Charmap(face, map) == 0;
  for (FT_ULong code = 32; ok && code <= 255; ++code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) continue;  // a letter the face lacks is drawn as its missing-glyph box
    ok = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
         face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(own);
  return ok;
}

void TTFError(const char* message) {
  char text[1024];
  std::snprintf(text, sizeof text, "TTF ERROR: %s", message);
  // Drawing an article, the report is about the place being drawn.
  Report(ReportKind::Glyph, message, text, DocumentPlace.file, DocumentPlace.offset);
}

void InitGlyphRenderer() {
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    TTFError("Error while initializing truetype engine");
  }
  // A second start keeps the cache consistent: no slot stays in use without its index entry.
  for (int i = 0; i < kGlyphSlots; ++i)
    if (GlyphCache[i].inUse) FreeGlyphSlot(i);
  ClearGlyphIndex();
  randomState = 1;
}

bool GlyphRendererReady() { return library != nullptr; }

void DoneGlyphRenderer() {
  for (int i = 0; i < kGlyphSlots; ++i)
    if (GlyphCache[i].inUse) FreeGlyphSlot(i);
  for (GlyphSlot& s : GlyphCache) s = GlyphSlot{};
  ClearGlyphIndex();
  // The table's entries name faces that end with the engine.
  ResetFontTable();
  fontKeys.clear();
  if (library) FT_Done_FreeType(library);
  library = nullptr;
  faceData.clear();
  randomState = 1;
}

bool OpenFace(const char* path, FontEntry* entry) {
  if (!library) return false;
  FileBytes data = ReadFontFile(path);
  if (!data.ok()) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, data.data(), data.size(), 0, &face) != 0) return false;
  *entry = FontEntry{};
  entry->face = reinterpret_cast<FT_FaceRec_*>(face);
  entry->properties.numCharMaps = face->num_charmaps;
  entry->properties.numGlyphs = static_cast<int32_t>(face->num_glyphs);
  entry->properties.unitsPerEm = face->units_per_EM;
  faceData.push_back(std::move(data));
  if (!face->glyph) {
    TTFError("Could not create glyph container.\n");
    return false;
  }
  entry->glyph = reinterpret_cast<FT_GlyphSlotRec_*>(face->glyph);
  if (!face->size) {
    TTFError("Could not create instance\n");
    return false;
  }
  entry->instance = reinterpret_cast<FT_SizeRec_*>(face->size);
  entry->currentSize = -1;
  return true;
}

int FontKey(const char* fileName) {
  for (size_t i = 0; i < fontKeys.size(); ++i)
    if (platform::EqualNoCase(fontKeys[i].c_str(), fileName)) return static_cast<int>(i);
  if (fontKeys.size() >= kMaxFontKeys) {
    TTFError("too many fonts!");
    return 0;
  }
  fontKeys.emplace_back(fileName);
  return static_cast<int>(fontKeys.size() - 1);
}

int FindCachedGlyph(int code, int size, int key) {
  if (code < 0 || code > 255) return -1;
  for (int s : GlyphIndex[code]) {
    if (s < 0) continue;
    const GlyphSlot& g = GlyphCache[s];
    if (g.inUse && g.fontKey == key && g.size == size && g.code == code) return s;
  }
  return -1;
}

void FreeGlyphSlot(int slot) {
  if (slot < 0 || slot >= kGlyphSlots) return;
  GlyphSlot& g = GlyphCache[slot];
  if (g.code >= 0 && g.code <= 255) {
    for (int& e : GlyphIndex[g.code]) {
      if (e == slot) {
        e = -1;
        break;
      }
    }
  }
  delete[] g.bitmap;
  g.bitmap = nullptr;
  g.inUse = 0;
}

namespace {

// The glyph's raster map cannot be had: said on the log, the glyph is not drawn.
void CantAllocBitmap(int64_t bytes) {
  char line[64];
  std::snprintf(line, sizeof line, "cant alloc bitmap! size=%i", static_cast<int>(bytes));
  platform::Log(platform::LogCategory::Render, platform::LogPriority::Error, line);
}

}  // namespace

bool Tz_Render_Single_Glyph(FontEntry* entry, GlyphSlot* slot) {
  FT_Face face = FaceOf(entry);
  FT_GlyphSlot glyph = reinterpret_cast<FT_GlyphSlot>(entry->glyph);
  if (!face || !glyph || glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;

  // GetGlyphPixmap: the grid-fitted box, and a grey map of (ppem + 32) squared flowing upwards
  // with that box at its bottom-left corner.
  const FT_Pos xMin = entry->metrics.xMin & ~63, yMin = entry->metrics.yMin & ~63;
  const FT_Pos xMax = (entry->metrics.xMax + 63) & ~63, yMax = (entry->metrics.yMax + 63) & ~63;
  const int64_t mapRows = entry->instanceMetrics.yPpem + 32;
  const int64_t mapCols = entry->instanceMetrics.xPpem + 32;
  const int64_t mapPitch = (entry->instanceMetrics.xPpem + 35) & ~3;

  const int64_t left = xMin >> 6, right = xMax >> 6, bottom = yMin >> 6, top = yMax >> 6;
  const int64_t width = right - left + 1, height = top - bottom + 1;

  // Only the part of the map that the bitmap reads is rendered: the rows and columns of the box
  // that lie inside the map. What the map cannot hold is lost, as it would be in the full map.
  const int64_t rows = std::min(height, mapRows), cols = std::min(width, mapCols);
  if (width * height * 4 > kMaxGlyphBytes) {
    CantAllocBitmap(mapRows * mapPitch);
    return false;
  }
  std::unique_ptr<unsigned char[]> map(new (std::nothrow) unsigned char[rows * cols]());
  if (!map) {
    CantAllocBitmap(mapRows * mapPitch);
    return false;
  }
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(rows);
  target.width = static_cast<unsigned>(cols);
  target.pitch = static_cast<int>(cols);
  target.buffer = map.get();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Translate(&glyph->outline, -xMin, -yMin);
  FT_Error err = FT_Outline_Get_Bitmap(library, &glyph->outline, &target);
  FT_Outline_Translate(&glyph->outline, xMin, yMin);
  if (err != 0) return false;

  uint32_t* bitmap = new (std::nothrow) uint32_t[width * height]();
  if (!bitmap) return false;
  // Bitmap row r is the map's row height - 1 - r counted from the bottom; the buffer holds the
  // map's bottom `rows` rows with the lowest last.
  for (int64_t r = 0; r < height; ++r) {
    int64_t fromBottom = height - 1 - r;
    if (fromBottom >= rows) continue;
    const unsigned char* src = map.get() + (rows - 1 - fromBottom) * cols;
    uint32_t* dst = bitmap + r * width;
    for (int64_t c = 0; c < cols; ++c) dst[c] = QuantiseCoverage(src[c]) * 0x01010101u;
  }
  delete[] slot->bitmap;
  slot->bitmap = bitmap;
  slot->width = static_cast<int>(width);
  slot->height = static_cast<int>(height);
  slot->left = static_cast<int>(left);
  slot->top = static_cast<int>(-top);
  return true;
}

namespace {

// Loads the outline of code at size into the entry's glyph container and its metrics; the
// message of the TTFError when that fails, else null.
const char* LoadGlyphOutline(int code, int size, FontEntry* entry) {
  if (!SetInstanceSize(entry, size)) return "Could not reset instance";
  const unsigned char text[2] = {static_cast<unsigned char>(code), 0};
  FT_UInt index = 0;
  if (!MapCharsToGlyphs(entry, text, &index)) return "Font doesn't contain unicode table";
  FT_Face face = FaceOf(entry);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return "can't load truetype char!";
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  entry->metrics.xMin = static_cast<int32_t>(box.xMin);
  entry->metrics.yMin = static_cast<int32_t>(box.yMin);
  entry->metrics.xMax = static_cast<int32_t>(box.xMax);
  entry->metrics.yMax = static_cast<int32_t>(box.yMax);
  entry->metrics.bearingX = static_cast<int32_t>(face->glyph->metrics.horiBearingX);
  entry->metrics.bearingY = static_cast<int32_t>(face->glyph->metrics.horiBearingY);
  entry->metrics.advance = static_cast<int32_t>(face->glyph->metrics.horiAdvance);
  entry->glyph = reinterpret_cast<FT_GlyphSlotRec_*>(face->glyph);
  return nullptr;
}

// Bytes of the bitmap Tz_Render_Single_Glyph makes for the outline loaded in the entry.
int64_t OutlineBitmapBytes(const FontEntry& entry) {
  const int64_t left = (entry.metrics.xMin & ~63) >> 6, right = ((entry.metrics.xMax + 63) & ~63) >> 6;
  const int64_t bottom = (entry.metrics.yMin & ~63) >> 6, top = ((entry.metrics.yMax + 63) & ~63) >> 6;
  return (right - left + 1) * (top - bottom + 1) * 4;
}

int WholePixelAdvance(const FontEntry& entry) { return static_cast<int>(entry.metrics.advance / 64.0 + 0.5); }

// Evicts slots at random until the cached bitmaps fit the budget; `keep` stays.
void KeepCacheWithinBudget(int keep) {
  while (CachedGlyphBytes() > kGlyphCacheBudget) {
    const int victim = GlyphRandom() & 0xFF;
    if (victim != keep && GlyphCache[victim].inUse) FreeGlyphSlot(victim);
  }
}

}  // namespace

int64_t CachedGlyphBytes() {
  int64_t bytes = 0;
  for (const GlyphSlot& g : GlyphCache)
    if (g.inUse && g.bitmap) bytes += static_cast<int64_t>(g.width) * g.height * 4;
  return bytes;
}

int CacheGlyph(int code, int size, FontEntry* entry, int key) {
  if (code < 0 || code > 255) return -1;
  if (const char* message = LoadGlyphOutline(code, size, entry)) {
    TTFError(message);
    return -1;
  }
  if (OutlineBitmapBytes(*entry) > kMaxCachedGlyphBytes) return kUncachedGlyph;
  int slot = -1;
  for (int i = 0; i < kGlyphSlots; ++i) {
    if (!GlyphCache[i].inUse) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    slot = GlyphRandom() & 0xFF;
    FreeGlyphSlot(slot);
  }
  GlyphSlot& g = GlyphCache[slot];
  g.inUse = 1;
  g.fontKey = key;
  g.size = size;
  g.code = code;
  g.advance = 0;

  int* free = nullptr;
  for (int& e : GlyphIndex[code]) {
    if (e < 0) {
      free = &e;
      break;
    }
  }
  if (!free) {
    free = &GlyphIndex[code][GlyphRandom() % kVersionsPerCode];
    FreeGlyphSlot(*free);
  }
  *free = slot;

  if (!Tz_Render_Single_Glyph(entry, &g)) {
    // No half-made slot stays behind.
    TTFError("error in Tz_Render_Single_Glyph!");
    FreeGlyphSlot(slot);
    return -1;
  }
  g.advance = WholePixelAdvance(*entry);
  KeepCacheWithinBudget(slot);
  return slot;
}

namespace {

// d = d + s per byte, each stopping at 255 (all four bytes).
void AddRow(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
  }
  for (; i < n; ++i)
    d[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(d[i])), _mm_cvtsi32_si128(static_cast<int>(s[i])))));
#else
  for (; i < n; ++i) {
    uint32_t a = d[i], b = s[i], out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
      out |= (sum > 255 ? 255u : sum) << shift;
    }
    d[i] = out;
  }
#endif
}

// Each of red, green, blue becomes (old * (255 - a) + colour * a) / 256; the fourth byte 0.
void BlendRow(uint32_t* d, const uint32_t* s, int n, uint32_t r, uint32_t g, uint32_t b) {
  int i = 0;
#if defined(__SSE2__)
  // 16-bit lanes: old * (255 - a) + colour * a never exceeds 255 * 255.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i colour =
      _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0,
                     static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0);
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
  auto blend = [&](__m128i old, __m128i a) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(old, _mm_sub_epi16(full, a)), _mm_mullo_epi16(colour, a)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i cov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = blend(_mm_unpacklo_epi8(old, zero), _mm_unpacklo_epi8(cov, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(old, zero), _mm_unpackhi_epi8(cov, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_and_si128(_mm_packus_epi16(lo, hi), rgbMask));
  }
  for (; i < n; ++i) {
    const __m128i old = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d[i])), zero);
    const __m128i cov = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(s[i])), zero);
    d[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blend(old, cov), zero))) & 0x00FFFFFF;
  }
#else
  for (; i < n; ++i) {
    const uint32_t a = s[i] & 0xFF, na = 255 - a, old = d[i];
    const uint32_t nr = (((old >> 16) & 0xFF) * na + r * a) >> 8;
    const uint32_t ng = (((old >> 8) & 0xFF) * na + g * a) >> 8;
    const uint32_t nb = ((old & 0xFF) * na + b * a) >> 8;
    d[i] = (nr << 16) | (ng << 8) | nb;
  }
#endif
}

}  // namespace

namespace {

bool IsWhite(int red, int green, int blue) { return red >= 255 && green >= 255 && blue >= 255; }

// Whether any pixel of a w x h glyph box at (X, Y) is drawn into the array (see Rendertzchar).
bool BoxDrawn(int width, int height, int64_t X, int64_t Y, int64_t w, int64_t h, bool white) {
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return false;
  if (white) return X < width && X + w > 0 && Y < height && Y + h > 0;
  const int64_t W = width, H = height;
  return !(Y * W + X < 0 || (Y + h - 1) * W + X + w - 1 >= W * H);
}

// Draws a glyph's bitmap (see Rendertzchar).
void DrawGlyph(const Frame& target, int x, int y, const GlyphSlot& g, int red, int green, int blue) {
  const int width = target.width, height = target.height;
  if (target.Empty() || !g.bitmap) return;
  const int64_t X = static_cast<int64_t>(x) + g.left, Y = static_cast<int64_t>(y) + g.top;
  const int w = g.width, h = g.height;

  if (IsWhite(red, green, blue)) {
    // Added with saturation, clipped against all four edges.
    const int64_t x0 = std::max<int64_t>(X, 0), x1 = std::min<int64_t>(X + w, width);
    const int64_t y0 = std::max<int64_t>(Y, 0), y1 = std::min<int64_t>(Y + h, height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row)
      AddRow(target.Row(static_cast<int>(row)) + x0, g.bitmap + (row - Y) * w + (x0 - X),
             static_cast<int>(x1 - x0));
    return;
  }

  // Blended, only when the whole box lies within the frame's pixels (as one run, not by rows).
  if (!BoxDrawn(width, height, X, Y, w, h, false)) return;
  if (!target.Contiguous() && (X < 0 || X + w > width)) return;
  // Components outside 0..255 (an article may ask for them) are taken at the nearest end.
  auto clamp = [](int c) { return static_cast<uint32_t>(std::min(std::max(c, 0), 255)); };
  const uint32_t r = clamp(red), gr = clamp(green), b = clamp(blue);
  // As one run: the pen's row, and the columns past the right edge in the rows after it.
  uint32_t* const start = target.pixels + Y * target.pitch + X;
  for (int row = 0; row < h; ++row)
    BlendRow(start + static_cast<int64_t>(row) * target.pitch, g.bitmap + static_cast<int64_t>(row) * w, w, r,
             gr, b);
}

// The glyph of code for drawing with the pen at (x, y): its cache slot (rendered into the cache
// when missing), or, for a glyph too big to cache, `scratch` rendered anew (its bitmap then
// owned by `owner`; none when no pixel of it would be drawn). Null after a TTFError.
const GlyphSlot* GlyphToDraw(int code, int size, FontEntry* entry, int key, const Frame& target, int x, int y,
                             bool white, GlyphSlot* scratch, std::unique_ptr<uint32_t[]>* owner) {
  int slot = FindCachedGlyph(code, size, key);
  if (slot < 0) slot = CacheGlyph(code, size, entry, key);
  if (slot >= 0) return &GlyphCache[slot];
  if (slot != kUncachedGlyph) return nullptr;
  *scratch = GlyphSlot{};
  scratch->advance = WholePixelAdvance(*entry);
  // The box as Tz_Render_Single_Glyph lays it out: a glyph entirely off the target costs no
  // rendering (a big size's line is mostly off the screen). Too big to render fails as ever.
  const GlyphMetrics& m = entry->metrics;
  const int64_t left = (m.xMin & ~63) >> 6, right = ((m.xMax + 63) & ~63) >> 6;
  const int64_t bottom = (m.yMin & ~63) >> 6, top = ((m.yMax + 63) & ~63) >> 6;
  const bool drawn =
      target.pixels && BoxDrawn(target.width, target.height, static_cast<int64_t>(x) + left,
                                static_cast<int64_t>(y) - top, right - left + 1, top - bottom + 1, white);
  if (!drawn && OutlineBitmapBytes(*entry) <= kMaxGlyphBytes) return scratch;
  const bool rendered = Tz_Render_Single_Glyph(entry, scratch);
  owner->reset(scratch->bitmap);
  if (!rendered) {
    TTFError("error in Tz_Render_Single_Glyph!");
    return nullptr;
  }
  return scratch;
}

}  // namespace

void Rendertzchar(const Frame& target, int x, int y, int slot, int red, int green, int blue) {
  if (slot < 0 || slot >= kGlyphSlots) return;
  const GlyphSlot& g = GlyphCache[slot];
  if (!g.bitmap) {
    TTFError("data NULL in Rendertzchar!");
    return;
  }
  DrawGlyph(target, x, y, g, red, green, blue);
}

void DrawUnderline(const Frame& target, int x, int y, int advance, int red, int green, int blue) {
  if (target.Empty()) return;
  const int64_t row = static_cast<int64_t>(y) + 2;
  if (row < 0 || row >= target.height) return;
  // Components outside 0..255 are taken at the nearest end, as for the letters.
  auto clamp = [](int c) { return static_cast<uint32_t>(std::min(std::max(c, 0), 255)); };
  const uint32_t colour = clamp(red) * 65536 + clamp(green) * 256 + clamp(blue);
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + advance, target.width);
  uint32_t* const line = target.Row(static_cast<int>(row));
  for (int64_t c = x0; c < x1; ++c) line[c] = colour;
}

int DrawString(const Frame& target, const char* text, int x, int y, int size, int underline, int red,
               int green, int blue, FontEntry* entry, const char* fileName) {
  const int key = FontKey(fileName);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    GlyphSlot scratch;
    std::unique_ptr<uint32_t[]> scratchBitmap;
    const GlyphSlot* g =
        GlyphToDraw(*p, size, entry, key, target, x, y, IsWhite(red, green, blue), &scratch, &scratchBitmap);
    if (!g) break;
    DrawGlyph(target, x, y, *g, red, green, blue);
    if (underline && *p != 32) DrawUnderline(target, x, y, g->advance, red, green, blue);
    x += g->advance;
  }
  return x;
}

int MeasureString(const char* text, int size, FontEntry* entry, const char* fileName) {
  const int key = FontKey(fileName);
  int sum = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int slot = FindCachedGlyph(*p, size, key);
    if (slot < 0) slot = CacheGlyph(*p, size, entry, key);
    if (slot == kUncachedGlyph) {
      sum += WholePixelAdvance(*entry);  // from the outline CacheGlyph loaded
      continue;
    }
    if (slot < 0) break;
    sum += GlyphCache[slot].advance;
  }
  return sum;
}

}  // namespace kova
