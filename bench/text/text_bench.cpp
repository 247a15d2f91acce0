// Drawing a 2,000-word page of mixed styles with a warm glyph cache, against SDL_ttf rendering
// the same words with the same font files and sizes (at 96 dpi) and blending them into a frame.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "text/glyph.h"
#include "text/text.h"

namespace {

// KOVA picks its font by face and flags, SDL_ttf by file name. The two must name the same font in
// each entry, or the two sides would draw different pages.
struct Style {
  const char* face;
  const char* file;  // the file the face and flags select
  int size, bold, italic, underline;
  uint8_t r, g, b;
};

const Style kStyles[] = {
    {"verdana", "verdana.ttf", 10, 0, 0, 0, 255, 255, 255},
    {"verdana", "verdanab.ttf", 10, 1, 0, 0, 255, 255, 255},
    {"verdana", "verdanai.ttf", 12, 0, 1, 0, 255, 208, 128},
    {"cour", "cour.ttf", 10, 0, 0, 0, 192, 192, 255},
    {"verdana", "verdana.ttf", 14, 0, 0, 1, 255, 255, 255},
    {"verdana", "verdanaz.ttf", 11, 1, 1, 0, 128, 255, 128},
};
// The page generator draws style indices below this count, and main opens one SDL font for each
// index.
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

struct Word {
  std::string text;
  int style;
};

// 2,000 words from a fixed seed, styles changing every few words as in an article.
std::vector<Word> MakePage() {
  static const char* syllables[] = {"ka", "lo",  "mi", "tra", "ven", "dor", "si", "que", "pla", "neth",
                                    "ru", "bes", "al", "ton", "gri", "x",   "ly", "ma",  "zo",  "chen"};
  std::vector<Word> words;
  uint32_t seed = 12345;
  // A linear congruential generator whose seed wraps at 32 bits. The shift keeps the upper 16
  // bits, because the low bits of such a generator repeat after short periods.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  int style = 0;
  for (int i = 0; i < 2000; ++i) {
    // One word in five on average draws a new style, which may be the same one again.
    if (next() % 5 == 0) style = next() % kStyleCount;
    std::string w;
    // One to four syllables, so w is never empty when its first character is changed below.
    for (int n = 1 + next() % 4; n > 0; --n) w += syllables[next() % 20];
    // Each syllable starts with a lower-case ASCII letter, and 32 less is its capital: 'k' (107)
    // becomes 'K' (75).
    if (next() % 7 == 0) w[0] = static_cast<char>(w[0] - 32);
    if (next() % 9 == 0) w += next() % 2 ? "," : ".";
    words.push_back({w, style});
  }
  return words;
}

// Built once, so both renderers draw the same words in the same styles.
const std::vector<Word>& Page() {
  static const std::vector<Word> page = MakePage();
  return page;
}

// Lays words out left to right, wrapping lines, starting again at the top when the frame is full.
struct Pen {
  int x = 20, y = 30;
  // The wrap comes after a word has been placed, so the last word of a line may run past x = 600.
  // From x = 590, a width of 30 gives 620, and the next word starts at x = 20, 18 pixels lower for
  // size 10.
  void Advance(int width, int size) {
    x += width;
    if (x > 600) {
      x = 20;
      y += size + 8;
      if (y > 460) y = 30;
    }
  }
};

// Both renderers draw into these pixels, and sdlFrame points straight at them, so the vector must
// not be resized while that surface exists.
std::vector<uint32_t> frame(640 * 480);

void DrawKova() {
  std::fill(frame.begin(), frame.end(), 0x102040u);
  kova::ResetText(kova::Frame(frame.data(), 640, 480));
  Pen pen;
  for (const Word& w : Page()) {
    const Style& s = kStyles[w.style];
    // Starting from the default style for each word keeps the previous word's settings from
    // carrying over.
    kova::TextStyle style = kova::DefaultTextStyle();
    std::strcpy(style.face, s.face);
    style.size = s.size;
    style.red = s.r, style.green = s.g, style.blue = s.b;
    style.bold = s.bold, style.italic = s.italic, style.underline = s.underline;
    kova::ApplyStyle(style);
    // The advance is the distance from the pen to the end that Write returns, plus a space
    // measured while the word's style is still applied.
    const int end = kova::Write(w.text.c_str(), pen.x, pen.y);
    pen.Advance(end - pen.x + kova::TextWidth(" "), s.size);
  }
}

// main fills this before any benchmark runs, so the lookup while drawing finds an open font for
// each style.
std::map<std::pair<int, int>, TTF_Font*> sdlFonts;  // (style, size) -> font
SDL_Surface* sdlFrame = nullptr;

void DrawSdlTtf() {
  std::fill(frame.begin(), frame.end(), 0x102040u);
  Pen pen;
  for (const Word& w : Page()) {
    const Style& s = kStyles[w.style];
    TTF_Font* font = sdlFonts[{w.style, s.size}];
    SDL_Surface* text = TTF_RenderText_Blended(font, w.text.c_str(), SDL_Color{s.r, s.g, s.b, 255});
    if (!text) continue;
    // A blit is placed by its top-left corner, while pen.y is the baseline, so the font's ascent
    // is subtracted: y = 30 with an ascent of 13 puts the top at 17. The zero width and height are
    // ignored by the blit.
    SDL_Rect to{pen.x, pen.y - TTF_FontAscent(font), 0, 0};
    SDL_BlitSurface(text, nullptr, sdlFrame, &to);
    int space = 0;
    TTF_SizeText(font, " ", &space, nullptr);
    pen.Advance(text->w + space, s.size);
    SDL_FreeSurface(text);
  }
}

void BM_KovaPage(benchmark::State& state) {
  DrawKova();  // warm the glyph cache
  for (auto _ : state) {
    DrawKova();
    benchmark::DoNotOptimize(frame.data());
  }
  // Counting words makes the reported rate words per second.
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_SdlTtfPage(benchmark::State& state) {
  DrawSdlTtf();  // warm SDL_ttf's glyph cache
  for (auto _ : state) {
    DrawSdlTtf();
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

// Keeps each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string build = KOVA_BINARY_DIR;
  // The final 1 replaces any value the caller has set.
  setenv("KOVA_WINDIR", build.c_str(), 1);
  kova::InitGlyphRenderer();
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "TTF_Init: %s\n", TTF_GetError());
    return 1;
  }
  for (int i = 0; i < kStyleCount; ++i) {
    const Style& s = kStyles[i];
    // At 96 dpi a 10-point font is 10 * 96 / 72, about 13.3 pixels to the em.
    TTF_Font* f = TTF_OpenFontDPI((build + "/fonts/" + s.file).c_str(), s.size, 96, 96);
    if (!f) {
      std::fprintf(stderr, "TTF_OpenFontDPI %s: %s\n", s.file, TTF_GetError());
      return 1;
    }
    TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
    // Bold and italic come from their own font files; underlining has none, so SDL_ttf draws it.
    if (s.underline) TTF_SetFontStyle(f, TTF_STYLE_UNDERLINE);
    sdlFonts[{i, s.size}] = f;
  }
  // The surface wraps the vector without copying, with a stride of 2560 bytes. SDL's RGB888 is a
  // 32-bit format with an unused top byte, which fits the 0x102040 fill.
  sdlFrame = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), 640, 480, 32, 640 * 4, SDL_PIXELFORMAT_RGB888);
  if (!sdlFrame) {
    std::fprintf(stderr, "SDL_CreateRGBSurfaceWithFormatFrom: %s\n", SDL_GetError());
    return 1;
  }

  // RatioReporter stores times under these names, and the lookups below must spell them the same
  // way.
  benchmark::RegisterBenchmark("text/kova_2000_words", BM_KovaPage)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("text/sdl_ttf_2000_words", BM_SdlTtfPage)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a command-line filter reads as 0 here, and the checks below then print
  // neither the ratio nor the row.
  const double ours = reporter.times["text/kova_2000_words"],
               peer = reporter.times["text/sdl_ttf_2000_words"];
  if (ours > 0 && peer > 0)
    std::printf("ratio: SDL_ttf time / KOVA time = %.2f (goal: above 1, KOVA faster)\n", peer / ours);
  // Both times are in microseconds (the benchmarks' unit).
  if (ours > 0 && peer > 0)
    kova::bench::ReportRow("text/page_2000_words_vs_sdl_ttf", ours * 1e-6, peer * 1e-6, 1.0);

  // Freeing the surface leaves the pixels to the vector that owns them. The fonts must be closed
  // before TTF_Quit.
  SDL_FreeSurface(sdlFrame);
  for (auto& f : sdlFonts) TTF_CloseFont(f.second);
  TTF_Quit();
  kova::DoneGlyphRenderer();
  return 0;
}
