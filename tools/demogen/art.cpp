// The drawing and writing pieces shared by the demo generator and kovatool new (see art.h).
#include "art.h"

#include <errno.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace kova::demoart {

namespace {

// Maps a 0..1 channel to 0..255, rounding to nearest and saturating. The clamp matters because
// Image::Add sums light without a limit: 1.3 becomes 332 and is held at 255, where a plain cast
// would wrap to a dark value. 0.5 gives 128.
uint8_t Byte(double v) {
  long x = std::lround(v * 255.0);
  return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
}

}  // namespace

// The constant false lets a caller report and leave in one statement, as in "return Fail(error)".
// The program name comes from the C library's global declared in errno.h.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  return false;
}

namespace {

// Every file goes through the platform's one writer: a temporary beside the target, renamed
// last, never through a link (the working folder and the output folder count as someone's).
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::string error;
  if (platform::WriteHostFile(path, bytes.data(), bytes.size(), platform::ToolOutputRules(), &error))
    return true;
  return Fail(error);
}

}  // namespace

bool WriteBmp(const Image& img, const std::string& path) {
  // BMP rows are padded to a multiple of four bytes. A 70-pixel row has 210 bytes of colour: 210 +
  // 3 = 213, and clearing the low two bits gives 212.
  int rowBytes = (img.w * 3 + 3) & ~3;
  uint32_t dataSize = uint32_t(rowBytes) * img.h;
  // 54 bytes are the 14-byte file header plus the 40-byte info header. Fields not set below stay
  // zero, which for the compression field means uncompressed pixels.
  uint8_t hdr[54] = {'B', 'M'};
  // Stores the low byte first, as BMP requires, whatever the byte order of the machine.
  auto put32 = [&](int off, uint32_t v) {
    for (int i = 0; i < 4; ++i) hdr[off + i] = uint8_t(v >> (8 * i));
  };
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(img.w));
  // A positive height tells readers that the rows run from bottom to top, so the loop below has to
  // start at the last row.
  put32(22, uint32_t(img.h));
  // Planes and bits per pixel are 16-bit fields; both values fit the low byte and the high byte
  // stays zero.
  hdr[26] = 1;
  hdr[28] = 24;
  put32(34, dataSize);
  // Resolution in pixels per metre, across and down; 2835 is about 72 dots per inch.
  put32(38, 2835);
  put32(42, 2835);
  std::string bytes(reinterpret_cast<const char*>(hdr), sizeof hdr);
  // One buffer serves all rows. The pixel loop writes just the first w * 3 bytes, so the padding
  // keeps its initial zeros.
  std::vector<uint8_t> row(size_t(rowBytes), 0);
  for (int y = img.h - 1; y >= 0; --y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb& p = img.px[size_t(y) * img.w + x];
      // BMP stores blue first, the reverse of the order in WriteJpeg.
      row[size_t(x) * 3] = Byte(p.b);
      row[size_t(x) * 3 + 1] = Byte(p.g);
      row[size_t(x) * 3 + 2] = Byte(p.r);
    }
    bytes.append(reinterpret_cast<const char*>(row.data()), row.size());
  }
  return WriteBytes(path, bytes);
}

// The alpha vector is indexed in step with the pixels, so it must hold at least w * h values.
// Without it each pixel gets 255, and the platform writer is told that there is no alpha.
bool WritePng(const Image& img, const std::string& path, const std::vector<double>* alpha) {
  std::vector<uint32_t> pixels(img.px.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& p = img.px[i];
    // Packs a pixel as 0xAARRGGBB. Opaque kAmber (1.0, 0.62, 0.18) becomes 255, 158, 46, that is
    // 0xFFFF9E2E.
    pixels[i] = (uint32_t(alpha ? Byte((*alpha)[i]) : 255) << 24) | (uint32_t(Byte(p.r)) << 16) |
                (uint32_t(Byte(p.g)) << 8) | Byte(p.b);
  }
  std::string error;
  if (platform::WritePngFile(path, pixels.data(), img.w, img.h, alpha != nullptr, platform::ToolOutputRules(),
                             &error))
    return true;
  return Fail(error);
}

bool WriteJpeg(const Image& img, const std::string& path, int quality) {
  platform::OutputFile out;
  std::string error;
  if (!out.Open(path, platform::ToolOutputRules(), &error)) return Fail(error);
  FILE* f = out.stream();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(img.w);
  cinfo.image_height = JDIMENSION(img.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults are chosen from in_color_space, so that is set first. The quality comes
  // afterwards, because the defaults would replace its quantization tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(img.w) * 3);
  // libjpeg advances next_scanline on each write, so it doubles as the loop counter. Rows go top
  // to bottom here, unlike in WriteBmp.
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = int(cinfo.next_scanline);
    for (int x = 0; x < img.w; ++x) {
      const Rgb& p = img.px[size_t(y) * img.w + x];
      row[size_t(x) * 3] = Byte(p.r);
      row[size_t(x) * 3 + 1] = Byte(p.g);
      row[size_t(x) * 3 + 2] = Byte(p.b);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // Finishing flushes the last compressed data and the end marker into the stream, so it has to
  // come before Commit.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return out.Commit(&error) || Fail(error);
}

// ------------------------------------------------------------------ text

Font::~Font() {
  // The face goes before its library: FT_Done_FreeType also destroys the faces it still owns, and
  // releasing one afterwards would touch freed memory. The null checks cover a Font that was never
  // opened.
  if (face_) FT_Done_Face(face_);
  if (lib_) FT_Done_FreeType(lib_);
}

// Width and Draw use face_ unchecked, so they need a successful Open first. If the face cannot be
// loaded, lib_ stays set and the destructor releases it. Index 0 picks the first face in the file.
bool Font::Open(const std::string& path) {
  if (FT_Init_FreeType(&lib_)) return Fail("FreeType does not start");
  if (FT_New_Face(lib_, path.c_str(), 0, &face_)) return Fail("cannot open font " + path);
  return true;
}

// Adds up the glyph advances without rendering. Each byte is taken as one character code, so
// "\xB7" is a single character and UTF-8 sequences are not decoded. A glyph that fails to load
// adds nothing, just as Draw skips it.
int Font::Width(const std::string& text, int pixels) {
  // The face holds one current size, so Width and Draw each set it anew. A width of 0 means the
  // same as the height.
  FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
  long pen = 0;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT)) continue;
    pen += face_->glyph->advance.x;
  }
  // Advances are in 1/64 pixel; the shift drops the fraction after the whole sum, so rounding does
  // not pile up per glyph.
  return int(pen >> 6);
}

int Font::Draw(Image& img, const std::string& text, int pixels, int x, int y, Rgb color, double alpha) {
  FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
  // The pen runs in 1/64 pixel like the advances: x = 20 starts at 1280.
  long pen = long(x) << 6;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face_, ch, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face_->glyph;
    // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
    // subtraction. With y = 26 and a top of 8, the glyph starts at row 18.
    int gx = int(pen >> 6) + g->bitmap_left, gy = y - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned c = 0; c < g->bitmap.width; ++c) {
        // Rows are pitch bytes apart, which may be more than the width. The byte is the glyph's
        // coverage, scaled by the caller's alpha; Blend drops pixels outside the image, so text
        // may run over an edge.
        double a = g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c] / 255.0;
        img.Blend(gx + int(c), gy + int(r), color, a * alpha);
      }
    pen += g->advance.x;
  }
  return int(pen >> 6);
}

// Halves the measured width to find the left end: a 101-pixel text centred on 320 starts at 270.
void Font::Centre(Image& img, const std::string& text, int pixels, int cx, int y, Rgb color, double alpha) {
  Draw(img, text, pixels, cx - Width(text, pixels) / 2, y, color, alpha);
}

// ------------------------------------------------------------------ art

const Rgb kNight{0.035, 0.08, 0.13}, kDeep{0.07, 0.19, 0.28}, kAmber{1.0, 0.62, 0.18}, kIce{0.72, 0.88, 1.0},
    kWhite{1, 1, 1}, kRose{0.95, 0.35, 0.45}, kMint{0.35, 0.95, 0.7};

// Smooth value noise on a lattice, for clouds and grain.
double Noise(double x, double y, uint32_t seed) {
  // Mixes the lattice point and seed in unsigned arithmetic, where overflow wraps by definition
  // and negative coordinates convert predictably. The low 16 bits give a value from 0 to 1
  // inclusive.
  auto hash = [seed](int ix, int iy) {
    uint32_t h = uint32_t(ix) * 374761393u + uint32_t(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
  };
  // floor, not a cast, keeps the fraction in 0..1 left of zero: -0.25 lies in cell -1 at 0.75,
  // where truncation would give cell 0 and a fraction of -0.25.
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  // This easing has zero slope at 0 and 1, so neighbouring cells join without visible creases.
  // 0.25 becomes 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
  // Interpolates along the cell's upper and lower edges, then between the two results, so the
  // value stays within 0..1.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave doubles the frequency, halves the weight and takes its own seed, so the layers are
// not scaled copies of one pattern. The weights add up to 0.96875, which is the upper bound of the
// result.
double Clouds(double x, double y, uint32_t seed) {
  double v = 0, amp = 0.5, f = 1;
  for (int o = 0; o < 5; ++o, amp *= 0.5, f *= 2) v += amp * Noise(x * f, y * f, seed + uint32_t(o));
  return v;
}

void Glow(Image& img, double cx, double cy, double radius, Rgb c, double strength) {
  // The falloff at three radii is exp(-9), about 0.0001, so cutting the loop off there leaves no
  // visible edge.
  int x0 = int(cx - radius * 3), x1 = int(cx + radius * 3), y0 = int(cy - radius * 3),
      y1 = int(cy + radius * 3);
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x) {
      double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius);
      img.Add(x, y, c, strength * std::exp(-d2));
    }
}

void Backdrop(Image& img, uint32_t seed) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      double t = double(y) / img.h;
      // The mix factor stays below 1: at most 0.8 from the height and 0.2 * 0.96875 from the
      // clouds.
      Rgb base = Mix(kNight, kDeep, t * 0.8 + 0.2 * Clouds(x / 160.0, y / 160.0, seed));
      img.At(x, y) = base;
    }
  // A faint blueprint grid: the magazine is about an engine.
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (x % 32 == 0 || y % 32 == 0) img.Blend(x, y, kIce, 0.05);
  // The glows come after the grid, so their light is added to the lines too instead of being
  // crossed by them. Centres scale with the image, radii are fixed pixels.
  Glow(img, img.w * 0.8, img.h * 0.25, 120, {0.15, 0.3, 0.45}, 0.45);
  Glow(img, img.w * 0.15, img.h * 0.85, 90, {0.4, 0.22, 0.08}, 0.3);
}

void Plasma(Image& img, double scale, double phase) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      double u = x * scale, v = y * scale;
      double s = std::sin(u) + std::sin(v * 1.3 + phase) + std::sin((u + v) * 0.7) +
                 std::sin(std::sqrt(u * u + v * v) * 1.1 - phase);
      // Four sines sum to -4..4, which 0.125 and the offset bring to 0..1 for the two-part ramp
      // below. A t of 0.75 lands halfway between the middle colour and kAmber.
      double t = 0.5 + 0.125 * s;
      Rgb c = t < 0.5 ? Mix(kNight, {0.1, 0.45, 0.6}, t * 2) : Mix({0.1, 0.45, 0.6}, kAmber, (t - 0.5) * 2);
      img.At(x, y) = c;
    }
}

// Rows y0 up to but excluding y1 must lie inside the image, because At does no bounds check.
void Bar(Image& img, int y0, int y1, bool lineOnTop) {
  for (int y = y0; y < y1; ++y) {
    // Dividing by the row count less one lets the last row reach the end colour exactly; max keeps
    // a one-row bar from dividing by zero.
    double t = double(y - y0) / std::max(1, y1 - y0 - 1);
    for (int x = 0; x < img.w; ++x) img.At(x, y) = Mix({0.05, 0.1, 0.15}, {0.02, 0.04, 0.07}, t);
  }
  int ly = lineOnTop ? y0 : y1 - 1;
  // The distance from the centre is divided by the full width, so it reaches at most 0.5 and the
  // line's ends are still half amber.
  for (int x = 0; x < img.w; ++x) img.At(x, ly) = Mix(kAmber, kNight, std::fabs(x - img.w / 2.0) / img.w);
}

Image Sprite(int size, Rgb c, double sharp) {
  Image img(size, size);
  double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Adding 0.5 measures from pixel centres, which keeps the disc symmetric for even and odd
      // sizes.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      // The test at 1 also keeps a negative base out of pow. Larger exponents draw the light
      // closer to the centre: at size 16 and 1.6, pixel (7, 7) has d = 0.088 and a = 0.86.
      double a = d >= 1 ? 0 : std::pow(1 - d, sharp);
      img.At(x, y) = {c.r * a, c.g * a, c.b * a};
    }
  return img;
}

bool IssuePictures(const std::string& out, const std::string& fontDir) {
  Font sans, bold, mono;
  // The three fonts are opened before the first picture is written, so a missing font leaves no
  // half-made set.
  if (!sans.Open(fontDir + "/verdana.ttf") || !bold.Open(fontDir + "/verdanab.ttf") ||
      !mono.Open(fontDir + "/cour.ttf"))
    return false;
  auto p = [&](const char* name) { return out + "/" + name; };
  // "ok &=" still evaluates its right side after a failure, so the remaining pictures are
  // attempted, each failed write prints its own message, and the result is false if one of them
  // failed.
  bool ok = true;

  {  // The full-screen backdrop of every screen.
    Image img(640, 480);
    Backdrop(img, 7);
    ok &= WriteJpeg(img, p("_full.jpg"));
  }
  {  // The top bar of article pages.
    Image img(640, 20);
    // No text of its own: the info line and the page counter are written over it.
    Bar(img, 0, 20, false);
    ok &= WriteJpeg(img, p("_topbar.jpg"));
  }
  {  // Bottom bar of the main menu: the keys of the menu.
    Image img(640, 80);
    Bar(img, 0, 80, true);
    sans.Draw(img, "Enter or click: open a topic     Up / Down: choose     Esc: leave", 11, 20, 26, kIce);
    sans.Draw(img, "F1: help     F2: music volume     F4: sound effects     1 - 8: pick a track", 11, 20, 44,
              {0.6, 0.7, 0.8});
    sans.Draw(img, "KOVA", 22, 20, 72, kAmber, 0.8);
    ok &= WriteJpeg(img, p("_help1.jpg"));
  }
  {  // Bottom bar of article pages: the article menu sits in its middle.
    Image img(640, 80);
    Bar(img, 0, 80, true);
    sans.Draw(img, "PgUp / PgDn", 10, 12, 30, kIce);
    sans.Draw(img, "Up / Down", 10, 12, 46, kIce);
    sans.Draw(img, "Esc: back", 10, 12, 62, kIce);
    sans.Draw(img, "S: save", 10, 500, 30, kIce);
    sans.Draw(img, "F1: help", 10, 500, 46, kIce);
    sans.Draw(img, "X: outro", 10, 500, 62, kIce);
    ok &= WriteJpeg(img, p("_help2.jpg"));
  }
  {  // The help overlay: blended over the page on a click.
    Image img(640, 480, {0.02, 0.03, 0.05});
    img.FillRect(120, 90, 520, 390, {0.1, 0.2, 0.3});
    bold.Centre(img, "How to read KOVA", 22, 320, 135, kAmber);
    const char* lines[] = {"Click the right edge or PgDn: next page",
                           "Click the left edge or PgUp: previous page",
                           "Lines under the page or Up/Down: other articles",
                           "Mouse wheel: move through the articles",
                           "Click a highlighted word: open its link",
                           "S saves the article as a web page in save\\",
                           "Right click or Esc: back to the menu",
                           "F2 music volume, F4 sound effects, 1-8 tracks"};
    // Eight baselines 24 apart run from 180 to 348, inside the box that ends at row 390. A further
    // line needs room there.
    int y = 180;
    for (const char* l : lines) {
      sans.Centre(img, l, 13, 320, y, kWhite);
      y += 24;
    }
    ok &= WriteJpeg(img, p("_help_ov.jpg"));
  }
  {  // Title picture.
    Image img(640, 480);
    Plasma(img, 0.018, 0.7);
    // Dims the plasma before the glow and lettering are added, so those keep their full
    // brightness.
    for (Rgb& c : img.px) c = Mix(c, kNight, 0.45);
    Glow(img, 320, 210, 140, {0.5, 0.35, 0.15}, 0.5);
    // A half-opaque black copy, 4 pixels right and 6 down, acts as a shadow; it must be drawn
    // before the white title that covers it.
    bold.Centre(img, "KOVA", 120, 324, 264, {0, 0, 0}, 0.5);
    bold.Centre(img, "KOVA", 120, 320, 258, kWhite);
    sans.Centre(img, "the magazine engine  \xB7  issue 1  \xB7  December 2026", 16, 320, 310, kIce);
    sans.Centre(img, "press a key", 11, 320, 450, {0.6, 0.7, 0.8});
    ok &= WriteJpeg(img, p("title.jpg"));
  }
  {  // Outro picture.
    Image img(640, 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        double t = y / 480.0;
        // The sky ramp changes colours at 0.6 of the height, row 288, and both halves meet in
        // kRose.
        img.At(x, y) = t < 0.6 ? Mix({0.05, 0.05, 0.2}, kRose, t / 0.6) : Mix(kRose, kAmber, (t - 0.6) / 0.4);
      }
    Glow(img, 320, 330, 70, {1, 0.9, 0.6}, 0.9);
    // Darkens everything from row 340 down, after the glow, so the light centred at row 330 is
    // mostly hidden below the horizon.
    for (int y = 340; y < 480; ++y)
      for (int x = 0; x < 640; ++x) img.Blend(x, y, {0.03, 0.02, 0.06}, 0.85);
    bold.Centre(img, "thanks for reading", 34, 320, 160, kWhite);
    sans.Centre(img, "KOVA will be back", 16, 320, 200, {1, 0.92, 0.85});
    ok &= WriteJpeg(img, p("outro.jpg"));
  }
  {  // Splash: an octagonal badge (the shape in kova.cfg follows its corners).
    Image img(400, 240);
    Plasma(img, 0.03, 2.1);
    for (Rgb& c : img.px) c = Mix(c, kNight, 0.35);
    bold.Centre(img, "KOVA", 80, 200, 140, kWhite);
    sans.Centre(img, "loading issue 1 ...", 14, 200, 190, kIce);
    for (int x = 0; x < 400; ++x) {
      img.At(x, 0) = kAmber;
      img.At(x, 239) = kAmber;
    }
    ok &= WriteJpeg(img, p("splash.jpg"));
  }
  {  // Clock digits: a strip of ten 7 x 11 digits on black.
    Image img(70, 11);
    for (int d = 0; d < 10; ++d) {
      std::string s(1, char('0' + d));
      int w = mono.Width(s, 12);
      // Centres each digit in its own 7-pixel cell, so digit d is found at x = d * 7. The baseline
      // at 10 leaves no more than the bottom row beneath it.
      mono.Draw(img, s, 12, d * 7 + (7 - w) / 2, 10, {1, 0.8, 0.5});
    }
    ok &= WriteBmp(img, p("_clkfont.bmp"));
  }
  return ok;
}

// ------------------------------------------------------------------ sounds

bool WriteWav(const std::string& path, const std::vector<double>& left, const std::vector<double>* right,
              int rate, int bits) {
  int channels = right ? 2 : 1;
  uint32_t frames = uint32_t(left.size());
  uint32_t bytesPer = uint32_t(bits / 8);
  uint32_t dataSize = frames * bytesPer * uint32_t(channels);
  std::vector<uint8_t> b;
  // Appends the low n bytes of v, lowest first, as RIFF expects.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36.
  put(36 + dataSize, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format chunk has 16 bytes, and format tag 1 means plain PCM.
  put(16, 4);
  put(1, 2);
  put(uint32_t(channels), 2);
  put(uint32_t(rate), 4);
  // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
  put(uint32_t(rate) * bytesPer * uint32_t(channels), 4);
  put(bytesPer * uint32_t(channels), 2);
  put(uint32_t(bits), 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(dataSize, 4);
  for (uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // Clamping comes before scaling, since a louder sample would wrap round when narrowed and be
      // heard as a click. Stereo samples alternate left and right within a frame.
      double v = std::clamp(c == 0 ? left[i] : (*right)[i], -1.0, 1.0);
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so -1, 0 and 1 become 1, 128 and
        // 255. 16-bit samples are signed, with silence at 0.
        b.push_back(uint8_t(std::lround(128 + v * 127)));
      } else {
        put(uint32_t(uint16_t(int16_t(std::lround(v * 32767)))), 2);
      }
    }
  return WriteBytes(path, std::string(b.begin(), b.end()));
}

bool EffectSounds(const std::string& out) {
  auto p = [&](const char* name) { return out + "/" + name; };
  const int rate = 22050;
  bool ok = true;
  {  // page: a short paper swish.
    Rng rng(1);
    LowPass lp(0.25);
    std::vector<double> s(size_t(rate * 0.14));
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / s.size();
      // Here t is a fraction of the whole length, so the half sine swells from silence and returns
      // to it without a click at either end.
      s[i] = lp(rng.Unit() * 2 - 1) * std::sin(kPi * t) * 0.9;
    }
    ok &= WriteWav(p("page.wav"), s, nullptr, rate, 8);
  }
  {  // article: a two-tone chime.
    std::vector<double> s(size_t(rate * 0.3));
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / rate;
      double f = t < 0.09 ? 880 : 1318.5;
      // The decay clock restarts at 0.09 s, so the second tone is struck afresh instead of
      // continuing at the third of its level left by the first.
      s[i] = std::sin(2 * kPi * f * t) * std::exp(-(t < 0.09 ? t : t - 0.09) * 12) * 0.6;
    }
    ok &= WriteWav(p("article.wav"), s, nullptr, rate, 8);
  }
  {  // back: a falling blip.
    std::vector<double> s(size_t(rate * 0.16));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / rate;
      // The phase is summed step by step because the pitch changes, from 700 Hz down to 300 Hz at
      // 0.16 s. Putting the changing frequency straight into sin(2 * kPi * f * t) would make it
      // fall twice as fast.
      phase += 2 * kPi * (700 - 2500 * t) / rate;
      s[i] = std::sin(phase) * (1 - t / 0.16) * 0.6;
    }
    ok &= WriteWav(p("back.wav"), s, nullptr, rate, 8);
  }
  return ok;
}

// ------------------------------------------------------------------ text screens

bool WriteScreens(const std::vector<Screen>& pages, const std::string& path) {
  std::string bytes;
  // The cell array is already in file layout, 25 * 80 * 2 = 4000 bytes, so pages are joined with
  // no header between them.
  for (const Screen& s : pages) bytes.append(reinterpret_cast<const char*>(s.cell), sizeof s.cell);
  return WriteBytes(path, bytes);
}

bool TextScreenArticle(const std::string& path) {
  std::vector<Screen> pages;
  {
    Screen s(0x17);
    s.Box(0, 0, 24, 79, 0x1F);
    const char* logo[5] = {"\xDB  \xDB  \xDB\xDB\xDB\xDB  \xDB   \xDB   \xDB\xDB ",
                           "\xDB \xDB   \xDB  \xDB  \xDB   \xDB  \xDB  \xDB",
                           "\xDB\xDB    \xDB  \xDB   \xDB \xDB   \xDB\xDB\xDB\xDB",
                           "\xDB \xDB   \xDB  \xDB   \xDB \xDB   \xDB  \xDB",
                           "\xDB  \xDB  \xDB\xDB\xDB\xDB    \xDB    \xDB  \xDB"};
    // Odd rows use attribute 0x1D and even ones 0x1E, which stripes the logo in two colours on the
    // same background.
    for (int i = 0; i < 5; ++i) s.Put(3 + i, 27, logo[i], uint8_t(0x1E - (i & 1)));
    s.Put(10, 20, "T H E   T E X T - S C R E E N   A R T I C L E", 0x1B);
    s.Put(12, 6, "Not every article needs TrueType. This one is a dump of a DOS text", 0x17);
    s.Put(13, 6, "screen: 80 columns by 25 rows, two bytes a cell - the character and", 0x17);
    s.Put(14, 6, "its colours. Foreground in the low four bits, background in the high", 0x17);
    s.Put(15, 6, "four. Sixteen colours, no blinking, a 6 x 14 bitmap font.", 0x17);
    // Swatches are four columns apart, three wide, the last one covering columns 68 to 70. The
    // upper row puts each colour on background 0, the lower one on background 1.
    for (int c = 0; c < 16; ++c) {
      s.Put(18, 8 + c * 4, "\xB0\xB1\xB2", uint8_t(c));
      s.Put(19, 8 + c * 4, "\xDB\xDB\xDB", uint8_t(c | 0x10));
    }
    s.Put(22, 50, "page 1 of 2  -  PgDn \x10", 0x1A);
    pages.push_back(s);
  }
  {
    Screen s(0x07);
    s.Box(0, 0, 24, 79, 0x0B);
    s.Put(2, 4, "HOW TO MAKE ONE", 0x0E);
    const char* body[] = {
        "1. Write 4000 bytes per page: for each of 25 rows, 80 pairs of bytes.",
        "2. Each pair: the character code (the DOS code page), then the attribute.",
        "3. Attribute 0x07 is grey on black; 0x1F is white on blue; 0x4E yellow on red.",
        "4. Colour 0 is never drawn: black cells show the page backdrop below.",
        "5. Name the file anything but .aua - a .txt or .scr works - and list it",
        "   under a topic in kova.cfg like any other article.",
        "",
        "The file size must be a whole number of 80-byte rows; rows past the last",
        "whole page are not shown.",
    };
    int r = 5;
    // Nine lines fill rows 5 to 13, clear of the colour samples at row 16. Put clips at column 80
    // but does not check the row, so a longer text must stay above row 25.
    for (const char* line : body) s.Put(r++, 6, line, 0x07);
    s.Put(16, 6, " colour ", 0x4E);
    s.Put(16, 15, " on ", 0x2F);
    s.Put(16, 20, " colour ", 0x5B);
    // The frame is made of line-drawing bytes from the DOS code page; its three strings are each 9
    // cells long so that the sides line up.
    s.Put(18, 6, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", 0x0A);
    s.Put(19, 6, "\xB3 KOVA  \xB3", 0x0A);
    s.Put(20, 6, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", 0x0A);
    s.Put(22, 50, "\x11 PgUp  -  page 2 of 2", 0x03);
    pages.push_back(s);
  }
  return WriteScreens(pages, path);
}

}  // namespace kova::demoart
