// The drawing and writing pieces of the demo issue's generator, shared with kovatool new: pictures
// drawn in code with the build's fonts (BMP, PNG, JPEG), 8-bit WAV sounds and text-screen pages.
// Everything is procedural with fixed seeds, so the same call always writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace kova::demoart {

constexpr double kPi = 3.14159265358979323846;

// A fixed-seed generator so the output never depends on the C library.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed) {}
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  double Unit() { return double(Next() & 0xFFFFFF) / double(0x1000000); }
};

struct Rgb {
  double r, g, b;
};

inline Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Image(int width, int height, Rgb fill = {0, 0, 0})
      : w(width), h(height), px(size_t(width) * height, fill) {}
  Rgb& At(int x, int y) { return px[size_t(y) * w + x]; }
  void Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    Rgb& p = At(x, y);
    p = Mix(p, c, std::min(1.0, a));
  }
  void Add(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    Rgb& p = At(x, y);
    p.r += c.r * a;
    p.g += c.g * a;
    p.b += c.b * a;
  }
  void FillRect(int x0, int y0, int x1, int y1, Rgb c, double a = 1.0) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) Blend(x, y, c, a);
  }
};

// Messages go to stderr as "PROGRAM: what" and give false.
bool Fail(const std::string& what);

bool WriteBmp(const Image& img, const std::string& path);
// With `alpha` (one value 0..1 a pixel) the PNG is RGBA.
bool WritePng(const Image& img, const std::string& path, const std::vector<double>* alpha = nullptr);
bool WriteJpeg(const Image& img, const std::string& path, int quality = 92);

// One TrueType face, drawn into an Image.
class Font {
 public:
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();
  bool Open(const std::string& path);
  int Width(const std::string& text, int pixels);
  // Draws text with its baseline at y; returns the pen's end.
  int Draw(Image& img, const std::string& text, int pixels, int x, int y, Rgb color, double alpha = 1.0);
  void Centre(Image& img, const std::string& text, int pixels, int cx, int y, Rgb color, double alpha = 1.0);

 private:
  FT_LibraryRec_* lib_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};

// The palette of the pictures.
extern const Rgb kNight, kDeep, kAmber, kIce, kWhite, kRose, kMint;

// Smooth value noise on a lattice, and clouds made of five octaves of it.
double Noise(double x, double y, uint32_t seed);
double Clouds(double x, double y, uint32_t seed);
void Glow(Image& img, double cx, double cy, double radius, Rgb c, double strength);
// The blueprint backdrop of the screens.
void Backdrop(Image& img, uint32_t seed);
void Plasma(Image& img, double scale, double phase);
// A dark bar with an amber line on its top or bottom edge.
void Bar(Image& img, int y0, int y1, bool lineOnTop);
Image Sprite(int size, Rgb c, double sharp);

// The pictures every issue needs, into OUT: _full.jpg (640 x 480), _topbar.jpg (640 x 20),
// _help1.jpg and _help2.jpg (640 x 80), _help_ov.jpg (640 x 480), title.jpg and outro.jpg
// (640 x 480), splash.jpg (400 x 240, an octagon) and _clkfont.bmp (ten 7 x 11 digits),
// written with verdana.ttf, verdanab.ttf and cour.ttf of FONTDIR.
bool IssuePictures(const std::string& out, const std::string& fontDir);

// A PCM WAV of 8 or 16 bits, mono (right null) or stereo.
bool WriteWav(const std::string& path, const std::vector<double>& left, const std::vector<double>* right,
              int rate, int bits);
// A one-pole low-pass for the noises.
struct LowPass {
  double a, y = 0;
  explicit LowPass(double k) : a(k) {}
  double operator()(double x) { return y += a * (x - y); }
};

// The three sound effects, 8-bit mono at 22050 Hz, into OUT: page.wav (a paper swish),
// article.wav (a two-tone chime) and back.wav (a falling blip).
bool EffectSounds(const std::string& out);

// One 80 x 25 text-screen page: a character (code page 850) and an attribute byte a cell.
struct Screen {
  uint8_t cell[25][80][2];
  Screen(uint8_t attr) {
    for (auto& row : cell)
      for (auto& c : row) {
        c[0] = ' ';
        c[1] = attr;
      }
  }
  void Put(int r, int c, const std::string& s, uint8_t attr) {
    for (size_t i = 0; i < s.size() && c + int(i) < 80; ++i) {
      cell[r][c + i][0] = uint8_t(s[i]);
      cell[r][c + i][1] = attr;
    }
  }
  void Box(int r0, int c0, int r1, int c1, uint8_t attr) {
    for (int c = c0; c <= c1; ++c) {
      cell[r0][c][0] = cell[r1][c][0] = 0xCD;
      cell[r0][c][1] = cell[r1][c][1] = attr;
    }
    for (int r = r0; r <= r1; ++r) {
      cell[r][c0][0] = cell[r][c1][0] = 0xBA;
      cell[r][c0][1] = cell[r][c1][1] = attr;
    }
    cell[r0][c0][0] = 0xC9;
    cell[r0][c1][0] = 0xBB;
    cell[r1][c0][0] = 0xC8;
    cell[r1][c1][0] = 0xBC;
  }
};

// The pages one after the other, 4000 bytes each.
bool WriteScreens(const std::vector<Screen>& pages, const std::string& path);
// A two-page text-screen article that shows the format and says how to make one.
bool TextScreenArticle(const std::string& path);

}  // namespace kova::demoart
