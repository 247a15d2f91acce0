// Golden pages: articles that use every tag, drawn headless and compared pixel by pixel with
// PNGs a person has looked at. Run with --update-golden to write them anew (then look again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture.h"
#include "render_support.h"
#include "vfs/vfs.h"

namespace kova {
namespace {

bool UpdateGolden() {
  for (const std::string& arg : ::testing::internal::GetArgvs())
    if (arg == "--update-golden") return true;
  return false;
}

// The pictures the pages use, made here so every pixel is known.
void WritePictures() {
  WriteBmp("stripes.bmp", 60, 40, [](int x, int y) { return ((x / 6 + y / 6) % 2) ? 0xD04020u : 0x2040D0u; });
  // Magenta surrounds a yellow disc: transparent where magenta.
  WriteBmp("disc.bmp", 40, 40, [](int x, int y) {
    int dx = x - 20, dy = y - 20;
    return dx * dx + dy * dy < 324 ? 0xF0E040u : 0xFF00FFu;
  });
  std::vector<uint32_t> px(48 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      px[y * 48 + x] = 0xFF000000u | (static_cast<uint32_t>(x * 5) << 16) | (y * 8u) << 8 | 0x60;
  WritePng("ramp.png", 48, 32, px, false);
  WriteBmp("back.bmp", 8, 6,
           [](int x, int y) { return 0x101010u * static_cast<uint32_t>((x + y) % 4) + 0x081018u; });
}

const char* const kPages[] = {
    // Styles, sizes, colours, alignment, tabs, links, char.
    ("<size 14><b>Every style</b> <i>of text</i> <ul>underlined words here</ul> <font cour>mono face"
     "<font verdana> <b><i>bold italic</i></b><br>"
     "<size 10><color FF8000>orange <color 80 200 255>sky blue <color FFFFFF>and white again. "
     "<link http://example.org>a link of several words</link> then <char <>tag<char >> signs.<br><br>"
     "<center>Centred lines of text stay in the middle of the area, whatever their length is.<br>"
     "<right>Right aligned text ends at the margin.<br>"
     "<aj>Justified text spreads every line but the last over the whole width of the text area, so "
     "that both margins are straight; the gaps between words share out the room that is left.<br>"
     "<left>Tabs:<tab 150>one<tab 300>two<br><ctab 8>eight X wide<tab 100><tab 50>stops<br>"
     "<size 20>Big <size 8>small <size 12>mid<br><newpage>second page"),
    // Pictures: inline, transparent, positioned (plain and transparent), centred background.
    ("<background back.bmp -1 -1><imagexy stripes.bmp 380 10><imagexytrans disc.bmp 280 100>"
     "Text flows around the positioned pictures, which keep a frame of five pixels free. "
     "<image ramp.png> an inline picture stands on the baseline, and <imagetrans disc.bmp> "
     "a transparent one shows the page where it is magenta.<br><aj>These justified words run on and on "
     "so that the lines meet both pictures and split into segments left and right of them, each "
     "set on its own in the stretch that is free, line after line after line, until the text has "
     "passed the pictures and fills the width again. More words follow to make the point clear: "
     "the layout takes them one at a time and breaks the line when the next does not fit."),
    // A stretched background under centred text.
    ("<backgroundstretch stripes.bmp><center><size 24><color 255 255 255><b>Stretched</b><br>"
     "<size 12>backgrounds fill the page at any size"),
};

TEST_F(RenderTest, GoldenPages) {
  WritePictures();
  int index = 0;
  for (const char* markup : kPages) {
    ++index;
    FreeAUA(&doc_);
    ASSERT_EQ(ParseText(markup, &doc_), 1) << LastReport();
    doc_.textArea = AuaRect{20, 25, 620, 430};
    std::fill(frame_.begin(), frame_.end(), 0x182030u);
    ASSERT_EQ(RenderAUA(Frame(frame_.data(), kFrameWidth, kFrameHeight), &doc_, 0), 1) << LastReport();
    const std::string golden =
        std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/aua/page" + std::to_string(index) + ".png";
    if (UpdateGolden()) {
      ASSERT_TRUE(WritePng(golden, kFrameWidth, kFrameHeight, frame_, false));
      continue;
    }
    int w = 0, h = 0;
    uint32_t* expected = nullptr;
    {
      OutsideNamesScope fixtures;  // the golden lies in the source tree, outside the test's folder
      expected = LoadPng(golden.c_str(), &w, &h);
    }
    ASSERT_NE(expected, nullptr) << golden << " is missing (run with --update-golden and look at it)";
    ASSERT_EQ(w, kFrameWidth);
    ASSERT_EQ(h, kFrameHeight);
    // Exact match: the fonts are built from fixed files and every step is integer arithmetic.
    int differ = 0, first = -1;
    for (int i = 0; i < kFramePixels; ++i)
      if ((expected[i] & 0xFFFFFF) != (frame_[i] & 0xFFFFFF)) {
        if (first < 0) first = i;
        ++differ;
      }
    FreePixels(expected);
    EXPECT_EQ(differ, 0) << "page " << index << ": " << differ << " pixels differ, the first at ("
                         << first % kFrameWidth << ", " << first / kFrameWidth << ")";
  }
}

}  // namespace
}  // namespace kova
