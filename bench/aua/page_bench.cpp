// A dense AUA page (2,000 blocks of mixed styles, 20 positioned pictures) laid out and drawn
// with a warm glyph cache, against writing the same words with the glyph renderer alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "aua/aua.h"
#include "aua/render.h"
#include "report.h"
#include "text/glyph.h"
#include "text/text.h"

namespace {

struct Style {
  const char* face;
  int size, bold, italic, underline;
  int r, g, b;
};
const Style kStyles[] = {
    {"verdana", 4, 0, 0, 0, 255, 255, 255}, {"verdana", 4, 1, 0, 0, 255, 255, 255},
    {"verdana", 4, 0, 1, 0, 255, 208, 128}, {"cour", 4, 0, 0, 0, 192, 192, 255},
    {"verdana", 3, 0, 0, 1, 255, 255, 255}, {"verdana", 5, 1, 1, 0, 128, 255, 128},
};
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

// style is an index into kStyles. The text has no trailing space, though the markup does;
// DrawWordsAlone leaves a 3-pixel gap instead.
struct Word {
  std::string text;
  int style;
};

std::vector<Word> words;
std::string markup;

// 2,000 blocks from a fixed seed: justified words whose style changes every few words, a few
// line breaks, and 20 small positioned pictures spread over the page.
void MakePage() {
  static const char* syllables[] = {"ka", "lo", "mi", "tra", "ven", "do", "si", "qu", "pl", "ne"};
  uint32_t seed = 4711;
  // A linear congruential generator that wraps at 32 bits. Its low bits repeat after short
  // periods, so the shift hands out the upper 16, a value from 0 to 65535.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Five columns 115 pixels apart and four rows 100 apart, with four bitmaps in turn: i = 7 gives
  // p3.bmp at x 270, y 120. The names must match those WritePictures creates.
  for (int i = 0; i < 20; ++i)
    markup += "<imagexy p" + std::to_string(i % 4) + ".bmp " + std::to_string(40 + (i % 5) * 115) + " " +
              std::to_string(20 + (i / 5) * 100) + ">";
  markup += "<aj>";
  // The count takes in the aj tag, words and line breaks, but not pictures or style tags. The loop
  // therefore adds 1,999: three breaks, at 500, 1000 and 1500, and 1,996 words.
  int style = 0, blocks = 1;  // the <aj> block
  while (blocks < 2000) {
    // The first pass always writes a style, so no word depends on the parser's defaults; later
    // about one pass in five does. Each attribute is spelled out, on or off, so nothing carries
    // over from the style before.
    if (blocks == 1 || next() % 5 == 0) {
      style = next() % kStyleCount;
      const Style& s = kStyles[style];
      markup += std::string("<font ") + s.face + "><size " + std::to_string(s.size) + "><bold " +
                (s.bold ? "on" : "off") + "><italic " + (s.italic ? "on" : "off") + ">" +
                (s.underline ? "<ul>" : "</ul>") + "<color " + std::to_string(s.r) + " " +
                std::to_string(s.g) + " " + std::to_string(s.b) + ">";
    }
    if (blocks % 500 == 0) {
      markup += "<br>";
      ++blocks;
      continue;
    }
    std::string w;
    for (int n = 1 + (next() % 3 == 0); n > 0; --n) w += syllables[next() % 10];
    markup += w + " ";
    words.push_back({w, style});
    ++blocks;
  }
}

std::vector<uint32_t> frame(640 * 480);
kova::AuaDocument doc;

int DrawPage() {
  std::fill(frame.begin(), frame.end(), 0x102040u);
  return kova::RenderAUA(kova::Frame(frame.data(), 640, 480), &doc, 0);
}

void DrawWordsAlone() {
  std::fill(frame.begin(), frame.end(), 0x102040u);
  kova::ResetText(kova::Frame(frame.data(), 640, 480));
  int x = 20, y = 30;
  for (const Word& w : words) {
    const Style& s = kStyles[w.style];
    kova::TextStyle style = kova::DefaultTextStyle();
    std::snprintf(style.face, sizeof style.face, "%s", s.face);
    style.size = s.size;
    style.red = s.r, style.green = s.g, style.blue = s.b;
    style.bold = s.bold, style.italic = s.italic, style.underline = s.underline;
    kova::ApplyStyle(style);
    x = kova::Write(w.text.c_str(), x, y) + 3;
    // The wrap is checked after drawing, so a word may run past 600. After the line at y = 420 the
    // text returns to 30 and draws over the 40 lines already there, so no word is left out.
    if (x > 600) {
      x = 20;
      y += 10;
      if (y > 420) y = 30;
    }
  }
}

void BM_Page(benchmark::State& state) {
  DrawPage();
  for (auto _ : state) benchmark::DoNotOptimize(DrawPage());
}

void BM_WordsAlone(benchmark::State& state) {
  DrawWordsAlone();
  for (auto _ : state) {
    DrawWordsAlone();
    benchmark::DoNotOptimize(frame.data());
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Times arrive in each benchmark's own unit, milliseconds for both here. A later run of the same
  // name overwrites the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Small pictures for the positioned places, written into a scratch folder.
void WritePictures() {
  for (int i = 0; i < 4; ++i) {
    const int w = 30 + 8 * i, h = 24;
    // BMP rows are padded to a multiple of four bytes. Since 3w + w is 4w, adding w % 4 does it: w
    // = 30 gives 90 + 2 = 92.
    const int row = w * 3 + w % 4;
    // 54 bytes cover the 14-byte file header and the 40-byte info header; put then stores width
    // and height, low byte first, at their offsets 18 and 22.
    std::vector<unsigned char> b(54 + static_cast<size_t>(row) * h, 0);
    auto put = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put(18, w);
    put(22, h);
    for (size_t k = 54; k < b.size(); ++k) b[k] = static_cast<unsigned char>(k * 37 + i);
    std::string name = "p" + std::to_string(i) + ".bmp";
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/kova_bench_aua_XXXXXX";
  // mkdtemp writes the final name into folder, so it must be a writable array. The chdir has to
  // come before WritePictures, which uses relative names.
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  setenv("KOVA_PLATFORM", "headless", 1);
  setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
  kova::WindowsFolderPath = KOVA_BINARY_DIR;
  kova::InitGlyphRenderer();
  WritePictures();
  MakePage();
  if (!kova::ParseAUA("dense.aua", markup.data(), markup.size(), &doc)) return 1;
  doc.textArea = kova::AuaRect{10, 10, 630, 470};  // nearly the whole frame
  size_t blocks = doc.pages[0].blocks.size();
  int complete = DrawPage();
  std::printf("dense page: %zu blocks, %zu positioned pictures, %zu words, drawn to its end: %s\n", blocks,
              doc.pages[0].positioned.size(), words.size(), complete ? "yes" : "no (overflow)");

  benchmark::RegisterBenchmark("aua/dense_page_layout_and_draw", BM_Page)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("aua/same_words_drawn_alone", BM_WordsAlone)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["aua/dense_page_layout_and_draw"];
  const double peer = reporter.times["aua/same_words_drawn_alone"];
  if (ours > 0 && peer > 0)
    std::printf(
        "dense page: %.3f ms per page; words alone: %.3f ms; ratio page / words alone = %.2f "
        "(goal: a page under 5 ms)\n",
        ours, peer, ours / peer);
  // Milliseconds become seconds here: 4 ms is passed as 0.004 against the goal of 0.005.
  if (ours > 0) kova::bench::ReportRow("aua/dense_page_vs_5ms", ours * 1e-3, 0.005, 1.0);
  kova::FreeAUA(&doc);
  kova::DoneGlyphRenderer();
  std::system((std::string("rm -rf ") + folder).c_str());
  return 0;
}
