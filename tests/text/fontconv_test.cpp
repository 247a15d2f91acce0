// kova_fontconv: PSF 1 and PSF 2 console fonts of 8 x 14 become dos.fnt; other cells are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// Least significant byte first, whatever the host's byte order: 256 becomes 00 01 00 00.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Glyph c, row r holds c ^ r, so every byte tells where it came from.
Bytes Glyphs(int count, int height) {
  // The cast keeps the low eight bits, so in a set of 512 glyph 256 repeats glyph 0.
  Bytes g;
  for (int c = 0; c < count; ++c)
    for (int r = 0; r < height; ++r) g.push_back(static_cast<unsigned char>(c ^ r));
  return g;
}

// Mode bit 0 announces 512 glyphs. The header has no width because PSF 1 cells are always 8 wide,
// one byte a row.
Bytes Psf1(int height, int count) {
  Bytes f = {0x36, 0x04, static_cast<unsigned char>(count == 512 ? 1 : 0),
             static_cast<unsigned char>(height)};
  Bytes g = Glyphs(count, height);
  f.insert(f.end(), g.begin(), g.end());
  return f;
}

Bytes Psf2(int height, int width) {
  Bytes f = {0x72, 0xB5, 0x4A, 0x86};
  Put32(&f, 0);    // version
  Put32(&f, 32);   // header size
  Put32(&f, 0);    // flags
  Put32(&f, 256);  // glyphs
  Put32(&f, height);
  // Bytes per glyph, then rows: the same number when a row takes one byte.
  Put32(&f, height);
  Put32(&f, width);
  Bytes g = Glyphs(256, height);
  f.insert(f.end(), g.begin(), g.end());
  return f;
}

int Convert(const fs::path& dir, const Bytes& font, Bytes* out) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command starts.
  std::ofstream(dir / "in.psf", std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), font.size());
  const std::string command = std::string(KOVA_FONTCONV) + " " + (dir / "in.psf").string() + " " +
                              (dir / "dos.fnt").string() + " 2>/dev/null";
  const int status = std::system(command.c_str());
  kova::platform::ReadHostFile((dir / "dos.fnt").string(), size_t(1) << 30, out);
  // Removed after each run, so a refused font cannot pick up the previous case's output.
  fs::remove(dir / "dos.fnt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FontConv, ConsoleFontsBecomeDosFnt) {
  char pattern[] = "/tmp/kova_fontconv_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  Bytes cut = Psf1(14, 256);
  // A whole file is 4 + 256 * 14 = 3588 bytes. The cut leaves the header valid and falls inside
  // the glyphs.
  cut.resize(1000);
  struct Case {
    const char* what;
    Bytes font;
    int status;
  } cases[] = {
      {"PSF 1, 256 glyphs", Psf1(14, 256), 0},     {"PSF 1, 512 glyphs", Psf1(14, 512), 0},
      {"PSF 2, 8 wide", Psf2(14, 8), 0},           {"8 x 16 cells", Psf1(16, 256), 1},
      {"PSF 2, 12 wide", Psf2(14, 12), 1},         {"cut short", cut, 1},
      {"not a console font", Bytes(4000, 'x'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(Convert(dir, c.font, &out), c.status);
    if (c.status != 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    // 8 + 3584 = 3592 bytes, also for the 512-glyph input, of which only the first 256 glyphs are
    // kept.
    ASSERT_EQ(out.size(), 8u + 256 * 14);
    bool same = true;
    // For example, glyph 65, row 3 sits at 8 + 65 * 14 + 3 = 921 and holds 65 ^ 3 = 66.
    for (int ch = 0; ch < 256; ++ch)
      for (int r = 0; r < 14; ++r) same &= out[8 + ch * 14 + r] == static_cast<unsigned char>(ch ^ r);
    EXPECT_TRUE(same);
  }
  fs::remove_all(dir);
}

}  // namespace
