// The glyph renderer: bitmaps against FreeType's own rendering, the cache and its eviction,
// white and coloured drawing, clipping, underline, measuring and every reported failure.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>

#include "../peak_memory.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text_fixture.h"

namespace kova::test {
namespace {

// Select stores the file name that Draw passes on, so a test has to call Select before Draw. The
// key it returns is the one under which DrawString caches the glyphs of that file.
class GlyphTest : public TextTest {
 protected:
  // Selects a face and gives its key and the file name Write would use.
  int Select(const char* face, int bold = 0, int italic = 0) {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(SelectFont(face, bold, italic, 0), 1);
    file_ = GetFontFilename(face, bold, italic);
    return FontKey(file_.c_str());
  }
  int Slot(int code, int size, int key) {
    // Looks in the cache first and renders only on a miss, as a second CacheGlyph for the same
    // glyph could take another slot. A negative result means failure. The slot number holds only
    // until a later glyph evicts it.
    int slot = FindCachedGlyph(code, size, key);
    return slot >= 0 ? slot : CacheGlyph(code, size, &CurrentText.font, key);
  }
  int Draw(uint32_t* frame, const char* text, int x, int y, int size, uint32_t rgb, int underline = 0,
           int width = 640, int height = 480) {
    // Splits 0xRRGGBB into components: 0x80C0FF gives 128, 192, 255.
    return DrawString(Frame(frame, width, height), text, x, y, size, underline, (rgb >> 16) & 255,
                      (rgb >> 8) & 255, rgb & 255, &CurrentText.font, file_.c_str());
  }
  std::string file_;
};

// Every slot in use is named by exactly one index entry, the one of its code, and nothing else is.
void ExpectCacheConsistent() {
  // Counts how often the index names each slot, then compares that with the slot's own flag. Tests
  // call it after evictions and failures, when the two could drift apart.
  int named[kGlyphSlots] = {};
  for (int code = 0; code < 256; ++code)
    for (int s : GlyphIndex[code]) {
      // Negative entries are unused places in a code's list.
      if (s < 0) {
        continue;
      }
      // The range is checked before the entry is used to index GlyphCache.
      ASSERT_LT(s, kGlyphSlots);
      ASSERT_TRUE(GlyphCache[s].inUse) << "index of code " << code << " names free slot " << s;
      ASSERT_EQ(GlyphCache[s].code, code);
      ++named[s];
    }
  for (int s = 0; s < kGlyphSlots; ++s) {
    // Zero for a slot in use would be a glyph that no lookup can find; two would leave a stale
    // entry behind when the slot is given to another glyph.
    ASSERT_EQ(named[s], GlyphCache[s].inUse ? 1 : 0) << "slot " << s;
    if (GlyphCache[s].inUse) {
      ASSERT_NE(GlyphCache[s].bitmap, nullptr);
    }
  }
}

// Our slots hold FreeType's own anti-aliased rendering brought to five levels, one row lower
// and with one empty column and row more, at the pen-relative place FreeType gives.
TEST_F(GlyphTest, BitmapsMatchFreeTypeRenderingInTheSlotLayout) {
  // A FreeType instance of the test's own, so the expected pixels do not pass through the renderer
  // under test.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* file : {"verdana.ttf", "verdanaz.ttf"}) {
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, (FontsDir() / file).c_str(), 0, &face), 0);
    // The z file is bold and italic at once, so one flag serves for both arguments.
    const bool bold = std::string(file) == "verdanaz.ttf";
    const int key = Select("verdana", bold, bold);
    for (int size : {7, 10, 13, 24}) {
      // FreeType takes sizes in 1/64 point. At 96 dpi, 10 points make 10 * 96 / 72 = 13.33 pixels.
      ASSERT_EQ(FT_Set_Char_Size(face, 0, size * 64, 96, 96), 0);
      // The codes cover descenders, a very small mark, a blank and letters above 127. Latin-1
      // codes equal Unicode values, so they go to FreeType unchanged.
      for (int code : {int{'A'}, int{'g'}, int{'W'}, int{'j'}, int{'.'}, int{' '}, 0xE9, 0xC4, 0xDF, 0xFC}) {
        SCOPED_TRACE(testing::Message() << file << " size " << size << " code " << code);
        const int s = Slot(code, size, key);
        ASSERT_GE(s, 0);
        const GlyphSlot& g = GlyphCache[s];
        FT_UInt index = FT_Get_Char_Index(face, code);
        ASSERT_NE(index, 0u);
        // Embedded bitmaps are left out, since FreeType could otherwise return one in place of the
        // scaled outline.
        ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& ft = face->glyph->bitmap;
        // Rounds 1/64 pixels to the nearest whole pixel: 420 (6.56) gives 452 >> 6 = 7.
        EXPECT_EQ(g.advance, (face->glyph->advance.x + 32) >> 6);
        // A blank such as the space still gets a bitmap of one transparent pixel, so a slot in use
        // never has a null bitmap.
        if (ft.rows == 0) {
          EXPECT_EQ(g.width * g.height, 1);
          EXPECT_EQ(g.bitmap[0], 0u);
          continue;
        }
        EXPECT_EQ(g.left, face->glyph->bitmap_left);
        // FreeType counts the top upwards from the baseline, a slot counts it downwards like the
        // frame's rows, hence the sign.
        EXPECT_EQ(g.top, -face->glyph->bitmap_top);
        ASSERT_EQ(g.width, static_cast<int>(ft.width) + 1);
        ASSERT_EQ(g.height, static_cast<int>(ft.rows) + 1);
        int mismatches = 0;
        for (int r = 0; r < g.height; ++r)
          for (int c = 0; c < g.width; ++c) {
            uint8_t want = 0;
            // Slot row r holds FreeType's row r - 1. Row 0 and the last column have no source
            // pixel and must stay zero.
            if (r >= 1 && c < static_cast<int>(ft.width))
              want = QuantiseCoverage(ft.buffer[(r - 1) * ft.pitch + c]);
            // The coverage is repeated in all four bytes: level 0x40 is stored as 0x40404040.
            if (g.bitmap[r * g.width + c] != want * 0x01010101u) ++mismatches;
          }
        EXPECT_EQ(mismatches, 0);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}

TEST_F(GlyphTest, CoverageTakesOnlyTheFiveLevels) {
  const int key = Select("verdana");
  // The final comparison is for equality, so every level has to turn up and no other value may.
  std::set<uint32_t> levels;
  for (const char* text : {"g", "W", "&", "@"}) {
    // The slot is read before the next letter is cached, while the reference is sure to name this
    // letter.
    const GlyphSlot& g = GlyphCache[Slot(text[0], 30, key)];
    for (int i = 0; i < g.width * g.height; ++i) levels.insert(g.bitmap[i]);
  }
  EXPECT_EQ(levels, (std::set<uint32_t>{0, 0x40404040, 0x80808080, 0xC0C0C0C0, 0xFFFFFFFF}));
}

TEST_F(GlyphTest, ElevenVersionsOfOneLetterKeepTen) {
  const int key = Select("verdana");
  // Ten sizes fill the places that one letter code may have; size 18 is the eleventh version.
  for (int size = 8; size <= 17; ++size) ASSERT_GE(Slot('A', size, key), 0);
  for (int size = 8; size <= 17; ++size) EXPECT_GE(FindCachedGlyph('A', size, key), 0) << size;
  ASSERT_GE(Slot('A', 18, key), 0);
  int kept = 0;
  // Nine of the ten older sizes remain, and the test does not care which one went.
  for (int size = 8; size <= 17; ++size) kept += FindCachedGlyph('A', size, key) >= 0;
  EXPECT_EQ(kept, 9);
  EXPECT_GE(FindCachedGlyph('A', 18, key), 0);
  int inUse = 0;
  // Counts the slots themselves: an evicted version that left the index but kept its slot would
  // not show in the lookups above.
  for (const GlyphSlot& g : GlyphCache) inUse += g.inUse && g.code == 'A';
  EXPECT_EQ(inUse, 10);
  ExpectCacheConsistent();
}

TEST_F(GlyphTest, AfterTheCacheFillsTextStillDrawsTheSame) {
  Select("verdana");
  const char* text = "The quick brown fox, 12 dwarves";
  // One frame is drawn before the cache is flooded and one after it, on the same background, so
  // they must be equal pixel for pixel.
  std::vector<uint32_t> fresh = Filled(0x202020), later = Filled(0x202020);
  const int end = Draw(fresh.data(), text, 10, 100, 11, 0xFFFFFF);
  Draw(fresh.data(), text, 10, 140, 14, 0x80C0FF);

  // 52 letters in 12 sizes: far more than 256 glyphs, so slots are evicted at random.
  std::string letters;
  // Upper case is 32 below lower case in ASCII: 'a' is 97, 'A' is 65.
  for (char c = 'a'; c <= 'z'; ++c) letters += c, letters += static_cast<char>(c - 32);
  std::vector<uint32_t> scratch = Filled(0);
  for (int size = 6; size < 18; ++size) Draw(scratch.data(), letters.c_str(), 0, 300, size, 0xFFFFFF);
  // Every slot has to be taken by now, or the second drawing would not be running against a full
  // cache.
  for (const GlyphSlot& g : GlyphCache) ASSERT_TRUE(g.inUse);
  ExpectCacheConsistent();

  EXPECT_EQ(Draw(later.data(), text, 10, 100, 11, 0xFFFFFF), end);
  Draw(later.data(), text, 10, 140, 14, 0x80C0FF);
  EXPECT_EQ(fresh, later);
  ExpectCacheConsistent();
}

// White is added with saturation in all four bytes; any other colour is blended, zero coverage
// included, and the fourth byte becomes 0.
TEST_F(GlyphTest, WhiteSaturatesAndNearWhiteBlends) {
  const int key = Select("verdana");
  // 0xC0 is bright enough to saturate at the lowest level above zero: 192 + 64 = 256, taken as
  // 255.
  const uint32_t background = 0xC0C0C0;
  const int x = 30, y = 100, size = 30;
  const GlyphSlot& g = GlyphCache[Slot('W', size, key)];
  // One step less in blue is enough to leave the adding path for the blending one.
  for (uint32_t colour : {0xFFFFFFu, 0xFFFFFEu}) {
    SCOPED_TRACE(colour);
    std::vector<uint32_t> frame = Filled(background);
    Draw(frame.data(), "W", x, y, size, colour);
    int checked = 0;
    for (int r = 0; r < g.height; ++r)
      for (int c = 0; c < g.width; ++c) {
        const uint32_t a = g.bitmap[r * g.width + c] & 255;
        const uint32_t got = frame[(y + g.top + r) * 640 + x + g.left + c];
        uint32_t want;
        if (colour == 0xFFFFFF) {
          const uint32_t sum = std::min<uint32_t>(0xC0 + a, 255);
          // The background's fourth byte is 0, so after the addition it holds the bare coverage.
          want = (a << 24) | (sum << 16) | (sum << 8) | sum;
        } else {
          // The shift by 8 divides by 256, not 255, so the blend is slightly dark. Coverage 0
          // turns 192 into 192 * 255 >> 8 = 191, and full coverage of 255 gives 254. An exact
          // division would fail here.
          const uint32_t rg = (0xC0 * (255 - a) + 255 * a) >> 8, b = (0xC0 * (255 - a) + 254 * a) >> 8;
          want = (rg << 16) | (rg << 8) | b;
        }
        ASSERT_EQ(got, want) << "row " << r << " column " << c << " coverage " << a;
        ++checked;
      }
    // Guards against a tiny or empty glyph box, with which the loops would prove nothing.
    EXPECT_GT(checked, 100);
  }
}

// The packed drawing loops against the per-pixel rules, over glyph widths (every remainder of
// four), colours (out-of-range components taken at the nearest end) and a noisy background.
TEST_F(GlyphTest, DrawingMatchesThePerPixelRulesOverASweep) {
  const int key = Select("verdana");
  std::vector<uint32_t> background(640 * 480);
  // A fixed seed makes each run draw on the same noise. The noise fills the fourth byte too, so
  // its treatment can be checked.
  uint32_t seed = 7;
  for (uint32_t& p : background) p = (seed = seed * 1664525u + 1013904223u);
  const int colours[][3] = {{255, 255, 255}, {300, 400, 255}, {255, 255, 254},
                            {0, 0, 0},       {12, 200, 99},   {-5, 128, 300}};
  int x = 3;
  for (int code : {int{'i'}, int{'l'}, int{'m'}, int{'W'}, int{'@'}, int{'g'}, 0xC6})
    for (int size : {6, 9, 17, 31})
      for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << code << " " << size << " " << c[0] << "," << c[1] << "," << c[2]);
        // The glyph is cached before the drawing, so DrawString finds this same slot and the
        // reference stays good.
        const GlyphSlot& g = GlyphCache[Slot(code, size, key)];
        std::vector<uint32_t> frame = background;
        // One of seven baselines, 60 to 360, chosen from the x of the round before.
        const int y = 60 + (x % 7) * 50;
        // 37 leaves 1 when divided by 4, and 560 is a multiple of 4, so x mod 4 moves on by one
        // with each draw and all four alignments occur. The first step goes from 3 to 40.
        x = (x + 37) % 560;
        const char text[2] = {static_cast<char>(code), 0};
        DrawString(Frame(frame.data(), 640, 480), text, x, y, size, 0, c[0], c[1], c[2], &CurrentText.font,
                   file_.c_str());
        // Whiteness is decided after the components are limited, so {300, 400, 255} takes the
        // adding path as well.
        const bool white = c[0] >= 255 && c[1] >= 255 && c[2] >= 255;
        int wrong = 0;
        for (int r = 0; r < g.height; ++r)
          for (int col = 0; col < g.width; ++col) {
            const size_t at = static_cast<size_t>(y + g.top + r) * 640 + x + g.left + col;
            const uint32_t old = background[at], a = g.bitmap[r * g.width + col] & 255;
            uint32_t want = 0;
            for (int byte = 0; byte < 4; ++byte) {
              const uint32_t o = (old >> (8 * byte)) & 255;
              uint32_t v;
              if (white) {
                v = std::min<uint32_t>(o + a, 255);
              } else if (byte == 3) {
                v = 0;
              } else {
                // Byte 0 of a pixel is blue and byte 2 is red, while c lists red first, hence 2 -
                // byte. Limiting turns -5 into 0 and 300 into 255.
                const uint32_t k = static_cast<uint32_t>(std::min(std::max(c[2 - byte], 0), 255));
                v = (o * (255 - a) + k * a) >> 8;
              }
              want |= v << (8 * byte);
            }
            wrong += frame[at] != want;
          }
        EXPECT_EQ(wrong, 0);
      }
}

TEST_F(GlyphTest, BottomEdgeSkipsColouredGlyphsAndClipsWhiteOnes) {
  const int key = Select("verdana");
  const GlyphSlot& g = GlyphCache[Slot('g', 20, key)];
  const int width = 100, height = 50;
  // Baseline placed so that the glyph box ends one row below the array.
  const int y = height - g.height - g.top + 1;
  // The first two cases share the baseline that puts one row outside: the coloured glyph is
  // dropped whole and the white one is cut at the edge. One row higher the coloured glyph fits and
  // is drawn. At height + 40 the box lies below the frame and even white leaves no mark.
  struct Case {
    uint32_t colour;
    int baseline;
    bool drawn;
  } cases[] = {
      {0x00FF00, y, false}, {0xFFFFFF, y, true}, {0x00FF00, y - 1, true}, {0xFFFFFF, height + 40, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> frame = Filled(0, width, height);
    Draw(frame.data(), "g", 10, c.baseline, 20, c.colour, 0, width, height);
    EXPECT_EQ(frame != Filled(0, width, height), c.drawn) << std::hex << c.colour << " at " << c.baseline;
  }
}

TEST_F(GlyphTest, UnderlineSkipsBlanksAndRunsUnbrokenUnderLetters) {
  const int key = Select("verdana");
  const int size = 12, x = 5, y = 40;
  // The advances are copied out as numbers, so they do not depend on the slots staying in place.
  const int a = GlyphCache[Slot('a', size, key)].advance, space = GlyphCache[Slot(' ', size, key)].advance,
            b = GlyphCache[Slot('b', size, key)].advance;
  std::vector<uint32_t> frame = Filled(0);
  EXPECT_EQ(Draw(frame.data(), "a b", x, y, size, 0x0A141E, 1), x + a + space + b);
  // The line runs two rows below the baseline, where a and b have no ink, so only the underline
  // can set these pixels.
  const uint32_t* row = &frame[(y + 2) * 640];
  for (int c = 0; c < 640; ++c) {
    const bool underA = c >= x && c < x + a, underB = c >= x + a + space && c < x + a + space + b;
    // The colour must match exactly, so the line is stored and not blended: a full blend on black
    // would turn 0x0A into 10 * 255 >> 8 = 9.
    EXPECT_EQ(row[c] == 0x0A141E, underA || underB) << "column " << c;
  }
  // Letters next to each other: one line with no gap.
  frame = Filled(0);
  const int end = Draw(frame.data(), "abba", x, y, size, 0xFFFFFF, 1);
  for (int c = x; c < end; ++c) EXPECT_EQ(frame[(y + 2) * 640 + c] & 0xFFFFFF, 0xFFFFFFu) << c;
  // The line covers x up to but not including the pen's end position.
  EXPECT_EQ(frame[(y + 2) * 640 + end] & 0xFFFFFF, 0u);
  // Components outside 0..255 are taken at the nearest end.
  frame = Filled(0);
  DrawString(Frame(frame.data(), 640, 480), "a", x, y, size, 1, 300, -5, INT_MAX, &CurrentText.font,
             file_.c_str());
  // 300 and INT_MAX are taken as 255 and -5 as 0, which gives 0xFF00FF.
  EXPECT_EQ(frame[(y + 2) * 640 + x], 0xFF00FFu);
}

TEST_F(GlyphTest, CodesAbove127AreLatin1) {
  const int key = Select("verdana");
  std::vector<uint32_t> e = Filled(0), eAcute = Filled(0);
  Draw(e.data(), "e", 10, 50, 20, 0xFFFFFF);
  // 0xE9 is negative where char is signed, so the drawing code has to read it as 233 to find the
  // letter.
  Draw(eAcute.data(), "\xE9", 10, 50, 20, 0xFFFFFF);
  EXPECT_NE(e, eAcute);
  // The accent sits above the letter: ink in rows where plain e has none.
  const GlyphSlot& plain = GlyphCache[FindCachedGlyph('e', 20, key)];
  const GlyphSlot& accented = GlyphCache[FindCachedGlyph(0xE9, 20, key)];
  // Rows count downwards, so the smaller top is the higher one.
  EXPECT_LT(accented.top, plain.top);
  EXPECT_EQ(accented.advance, plain.advance);
}

TEST_F(GlyphTest, AdvancesAreWholePixelsAndAddUp) {
  Select("verdana");
  for (int size : {6, 10, 11, 23}) {
    // Each advance is rounded on its own and then added, so three letters make exactly three times
    // one.
    const int m = MeasureString("m", size, &CurrentText.font, file_.c_str());
    EXPECT_GT(m, 0);
    EXPECT_EQ(MeasureString("mmm", size, &CurrentText.font, file_.c_str()), 3 * m) << size;
    // A and V are a pair that kerning would pull together; equal sums show that none is applied.
    EXPECT_EQ(MeasureString("AV", size, &CurrentText.font, file_.c_str()),
              MeasureString("A", size, &CurrentText.font, file_.c_str()) +
                  MeasureString("V", size, &CurrentText.font, file_.c_str()));
  }
  EXPECT_EQ(MeasureString("", 10, &CurrentText.font, file_.c_str()), 0);
}

TEST_F(GlyphTest, OddSizesAndNoTargetDoNotCrash) {
  Select("verdana");
  std::vector<uint32_t> frame = Filled(0);
  // Zero and negative sizes are accepted without a report, like the very small and the very large
  // one.
  for (int size : {0, -5, 1, 200}) {
    int end = 0;
    EXPECT_EQ(Reported([&] {
                // This corner runs over the right and bottom edges, the next call over the left
                // and top ones.
                end = Draw(frame.data(), "Wg", 600, 470, size, 0x336699);
                Draw(frame.data(), "Wg", -30, 5, size, 0xFFFFFF);
              }),
              "")
        << size;
    EXPECT_GE(end, 600) << size;
  }
  // Without pixels there is nothing to draw on, but the pen still advances, with the underline on
  // as well.
  EXPECT_GT(Draw(nullptr, "Wg", 0, 10, 12, 0xFFFFFF, 1), 0);
}

TEST_F(GlyphTest, FontKeysIgnoreCaseAndStopAtSixtyFour) {
  EXPECT_EQ(FontKey("verdana.TTF"), FontKey("VERDANA.ttf"));
  // Keys are given out in order. The verdana name above took 0, so k1 gets 1, and k63 gets the
  // last one when the limit is 64.
  for (int i = 1; i < kMaxFontKeys; ++i) EXPECT_EQ(FontKey(("k" + std::to_string(i)).c_str()), i);
  int key = -1;
  std::string shown = Reported([&] { key = FontKey("one-too-many"); });
  EXPECT_EQ(key, 0);
  EXPECT_NE(shown.find("TTF ERROR: too many fonts!"), std::string::npos) << shown;
}

TEST_F(GlyphTest, TheCacheStaysWithinItsByteBudget) {
  const int key = Select("verdana");
  std::vector<uint32_t> frame = Filled(0);
  // Letters of about a megabyte each: together well over the budget.
  int64_t drawnBytes = 0;
  for (int size : {560, 600})
    for (int code = 'A'; code <= 'z'; ++code) {
      // Skips the six punctuation codes between 'Z' and 'a', 91 to 96.
      if (code > 'Z' && code < 'a') continue;
      const char text[2] = {static_cast<char>(code), 0};
      Draw(frame.data(), text, 0, 400, size, 0xFFFFFF);
      const int slot = FindCachedGlyph(code, size, key);
      // Making room may evict other glyphs, but not the one that was just added.
      ASSERT_GE(slot, 0) << "the letter just drawn is cached";
      drawnBytes += int64_t{GlyphCache[slot].width} * GlyphCache[slot].height * 4;
      // Checked after each letter, so the budget may not be exceeded even for a moment between two
      // draws.
      ASSERT_LE(CachedGlyphBytes(), kGlyphCacheBudget);
    }
  // Shows that the letters really passed the budget by a quarter or more; otherwise nothing would
  // have had to be evicted.
  EXPECT_GT(drawnBytes, kGlyphCacheBudget + kGlyphCacheBudget / 4);
  // Eviction must stop as soon as the new glyph fits. Emptying the whole cache would keep the
  // budget too, but fail here.
  EXPECT_GT(CachedGlyphBytes(), kGlyphCacheBudget - kMaxCachedGlyphBytes);
  ExpectCacheConsistent();
}

TEST_F(GlyphTest, GlyphsAboveTheCacheLimitAreDrawnWithoutCaching) {
  const int key = Select("verdana");
  int largestCached = 0, smallestUncached = INT_MAX;
  for (int size = 500; size <= 1100; size += 100) {
    SCOPED_TRACE(size);
    std::vector<uint32_t> frame = Filled(0);
    const int end = Draw(frame.data(), "M", -100, 470, size, 0xFFFFFF);
    // The pen started at -100, so end + 100 is the advance. It must match the measured one for a
    // glyph that is not cached too.
    EXPECT_EQ(end + 100, MeasureString("M", size, &CurrentText.font, file_.c_str()));
    // A missing slot must not mean a missing letter: the stems still cover thousands of pixels.
    EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return p != 0; }), 10000);
    const int slot = FindCachedGlyph('M', size, key);
    if (slot >= 0) {
      EXPECT_LE(int64_t{GlyphCache[slot].width} * GlyphCache[slot].height * 4, kMaxCachedGlyphBytes);
      largestCached = std::max(largestCached, size);
    } else {
      smallestUncached = std::min(smallestUncached, size);
    }
  }
  // Both kinds must have occurred, and the largest cached size must lie below the smallest
  // uncached one, so a single limit divides them.
  EXPECT_GT(largestCached, 0);
  EXPECT_LT(smallestUncached, INT_MAX);
  EXPECT_LT(largestCached, smallestUncached);
  ExpectCacheConsistent();
}

TEST_F(GlyphTest, ALineAtThreeThousandPointsDrawsWithinBoundedMemory) {
  Select("verdana");
  // 189 Latin-1 letters, as a damaged article once set them (1.7 GB in the cache then).
  std::string line = "M";  // its stem stands at the left edge, in the frame
  // After the leading M come 52 ASCII letters and the 64 codes from 0xC0 to 0xFF, 117 characters
  // in all. The remaining 72 are W.
  for (int code = 0x41; line.size() < 189; ++code)
    if (std::isalpha(code) || code >= 0xC0) line += static_cast<char>(code > 0xFF ? 'W' : code);
  std::vector<uint32_t> frame = Filled(0);
  int width = 0, end = 0;
  int exitCode = -1;
  // The work is measured on its own, and the lambda's return value comes back through exitCode,
  // where it tells which check failed.
  const long peak = ChildPeakMiB(
      [&] {
        width = MeasureString(line.c_str(), 3000, &CurrentText.font, file_.c_str());
        end = Draw(frame.data(), line.c_str(), 20, 3200, 3000, 0xFFFFFF);
        if (width <= 0 || end != 20 + width) return 1;
        // If every pixel is still zero, nothing was drawn, and low memory use would prove nothing.
        return std::count(frame.begin(), frame.end(), 0u) == static_cast<long>(frame.size()) ? 2 : 0;
      },
      &exitCode);
  EXPECT_EQ(exitCode, 0) << "1: the pen did not move by the measured width, 2: nothing was drawn";
  EXPECT_LT(peak, 512) << "MiB at the peak";
}

// A copy of verdana.ttf whose character maps are neither (3,1) nor (0,0).
std::string WriteFontWithoutUnicodeMap(const fs::path& dir) {
  std::vector<unsigned char> f;
  platform::ReadHostFile((FontsDir() / "verdana.ttf").string(), size_t(1) << 30, &f);
  // Font files are big-endian. The unsigned result lets u32 shift the upper half by 16 without
  // touching a sign bit.
  auto u16 = [&](size_t p) { return static_cast<unsigned>(f[p] << 8 | f[p + 1]); };
  auto u32 = [&](size_t p) { return u16(p) << 16 | u16(p + 2); };
  for (unsigned t = 0, n = u16(4); t < n; ++t) {
    const size_t rec = 12 + 16 * t;
    if (std::memcmp(&f[rec], "cmap", 4) != 0) continue;
    const size_t cmap = u32(rec + 8);
    for (unsigned m = 0, count = u16(cmap + 2); m < count; ++m) {
      // The cmap header takes 4 bytes and each record 8: platform, encoding, then the offset of
      // the map.
      const size_t e = cmap + 4 + 8 * m;
      // One byte changes in place, so every table keeps its offset and length.
      if (u16(e) == 3 && u16(e + 2) == 1) f[e + 3] = 0;  // (3,1) -> (3,0)
      if (u16(e) == 0 && u16(e + 2) == 0) f[e + 3] = 3;  // (0,0) -> (0,3)
    }
  }
  std::ofstream((dir / "nouni.ttf"), std::ios::binary).write(reinterpret_cast<char*>(f.data()), f.size());
  return "nouni";
}

TEST_F(GlyphTest, FailuresAreReportedAndLeaveNoHalfMadeSlot) {
  std::vector<uint32_t> frame = Filled(0);
  // The cases fail at three different stages: setting the size, rendering the outline and finding
  // the character map.
  struct Case {
    const char* face;
    int size;
    const char* message;
  } cases[] = {
      {"verdana", 70000, "TTF ERROR: Could not reset instance"},
      {"verdana", 6000, "TTF ERROR: error in Tz_Render_Single_Glyph!"},
      {"nouni", 12, "TTF ERROR: Font doesn't contain unicode table"},
  };
  WriteFontWithoutUnicodeMap(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Selecting succeeds even for the font without a Unicode map; its failure comes only when a
    // glyph is needed.
    const int key = Select(c.face);
    std::vector<std::string> logged;
    platform::SetLogSink(
        [](platform::LogCategory category, platform::LogPriority priority, const char* line, void* user) {
          if (category == platform::LogCategory::Render && priority == platform::LogPriority::Error)
            static_cast<std::vector<std::string>*>(user)->push_back(line);
        },
        &logged);
    testing::internal::CaptureStdout();
    // The pen stays at 10, so a failed first letter also stops the x after it.
    std::string shown = Reported([&] { EXPECT_EQ(Draw(frame.data(), "Wx", 10, 300, c.size, 0xFFFFFF), 10); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing past the log";
    // The sink holds a pointer to `logged`, which ends with this round, so it has to be taken off
    // first.
    platform::SetLogSink(nullptr, nullptr);
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    // The glyph too large for its raster map says so on the log, as a line of its own.
    const bool tooLarge = c.size == 6000;
    ASSERT_EQ(logged.size(), tooLarge ? 1u : 0u);
    if (tooLarge) EXPECT_EQ(logged[0].rfind("cant alloc bitmap! size=", 0), 0u) << logged[0];
    // A slot claimed for the failed glyph must be given back, or later lookups would find an entry
    // without a bitmap.
    EXPECT_EQ(FindCachedGlyph('W', c.size, key), -1);
    ExpectCacheConsistent();
  }
  // A sound font still draws after three failures, so they leave the renderer in working order.
  Select("verdana");
  EXPECT_GT(Draw(frame.data(), "Wx", 10, 300, 12, 0xFFFFFF), 10);

  // Called directly with no glyph bitmap to draw, it must report that and return.
  std::string shown =
      Reported([&] { Rendertzchar(Frame(frame.data(), 640, 480), 0, 0, 255, 255, 255, 255); });
  EXPECT_NE(shown.find("TTF ERROR: data NULL in Rendertzchar!"), std::string::npos) << shown;
}

}  // namespace
}  // namespace kova::test
