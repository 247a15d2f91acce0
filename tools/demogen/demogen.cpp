// demogen: writes the demo issue's pictures, sounds and text screens.
//
// Everything is procedural with fixed seeds, so every build writes the same bytes.
//   kova_demogen pictures OUTDIR FONTDIR   interface, title, outro, splash, article and beat pictures
//   kova_demogen sounds OUTDIR             sound effects, noise samples and piece.wav (for the MP3)
//   kova_demogen textscreen OUT            a two-page 80 x 25 text-screen article
//   kova_demogen icon SIZE OUT.png         the program's icon (the window icon's tile and "K") at
//                                          SIZE x SIZE pixels with alpha, for the desktop
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "art.h"

namespace {

using namespace kova::demoart;

bool Pictures(const std::string& out, const std::string& fontDir) {
  // What every issue has (kovatool new writes the same), then the demo's own pictures.
  if (!IssuePictures(out, fontDir)) return false;
  Font bold, mono;
  if (!bold.Open(fontDir + "/verdanab.ttf") || !mono.Open(fontDir + "/cour.ttf")) return false;
  auto p = [&](const char* name) { return out + "/" + name; };
  bool ok = true;
  {  // Beat-effect pictures: glows added onto the page, and a grey tile that gets tinted.
    ok &= WriteBmp(Sprite(24, {0.6, 0.8, 1.0}, 2.2), p("d0.bmp"));
    ok &= WriteBmp(Sprite(16, {1.0, 0.6, 0.2}, 1.6), p("d1.bmp"));
    ok &= WriteBmp(Sprite(16, {0.3, 1.0, 0.5}, 1.6), p("d2.bmp"));
    ok &= WriteBmp(Sprite(16, {1.0, 0.3, 0.7}, 1.6), p("d3.bmp"));
    Image tile(60, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) {
        double l = 0.55 + 0.35 * (1 - y / 20.0);
        if (x < 2 || y < 2) l = 1.0;
        if (x >= 58 || y >= 18) l = 0.3;
        tile.At(x, y) = {l, l, l};
      }
    ok &= WriteBmp(tile, p("d4.bmp"));
  }
  {  // Article pictures in each format.
    Image plasma(240, 160);
    Plasma(plasma, 0.05, 0.2);
    ok &= WriteJpeg(plasma, p("plasma.jpg"), 90);

    Image rings(200, 140, kNight);
    for (int i = 0; i < 7; ++i)
      Glow(rings, 30 + i * 24, 70 + 30 * std::sin(i * 0.9), 12, Mix(kAmber, kIce, i / 6.0), 0.9);
    ok &= WritePng(rings, p("rings.png"));

    Image chip(160, 120, {0.1, 0.3, 0.2});
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        if ((x % 20 < 2) || (y % 20 < 2)) chip.At(x, y) = {0.7, 0.6, 0.2};
    chip.FillRect(50, 35, 110, 85, {0.1, 0.1, 0.12});
    mono.Centre(chip, "tz3D", 14, 80, 65, kWhite);
    ok &= WriteBmp(chip, p("chip.bmp"));

    // A badge on pure magenta: drawn "transparent", the magenta disappears.
    Image badge(96, 96, {1, 0, 1});
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        double d = std::hypot(x - 47.5, y - 47.5);
        if (d < 44) badge.At(x, y) = Mix(kAmber, {0.6, 0.2, 0.05}, d / 44);
        if (d < 44 && d > 40) badge.At(x, y) = kWhite;
      }
    bold.Centre(badge, "K", 48, 48, 65, kWhite);
    ok &= WriteBmp(badge, p("badge.bmp"));
    ok &= WritePng(badge, p("badge.png"));

    Image paper(320, 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        double n = Clouds(x / 40.0, y / 40.0, 3);
        paper.At(x, y) = Mix({0.12, 0.1, 0.08}, {0.3, 0.25, 0.18}, n);
      }
    ok &= WriteJpeg(paper, p("paper.jpg"));

    Image sky(160, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) sky.At(x, y) = Mix({0.05, 0.1, 0.3}, {0.02, 0.02, 0.06}, y / 120.0);
    Rng rng(11);
    for (int i = 0; i < 60; ++i)
      sky.Blend(int(rng.Next() % 160), int(rng.Next() % 120), kWhite, 0.4 + 0.6 * rng.Unit());
    ok &= WriteJpeg(sky, p("sky.jpg"));
  }
  {  // Textures of the 3D outro scene.
    Image metal(128, 128);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        double n = Clouds(x / 24.0, y / 6.0, 5);
        metal.At(x, y) = Mix({0.35, 0.38, 0.42}, {0.8, 0.82, 0.85}, n);
      }
    ok &= WriteJpeg(metal, p("metal.jpg"));
    Image glow(64, 64);
    Glow(glow, 32, 32, 12, {1, 0.8, 0.5}, 1.0);
    ok &= WriteBmp(glow, p("flare.bmp"));
    Image floor(128, 128);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        floor.At(x, y) = ((x / 16 + y / 16) & 1) ? Rgb{0.1, 0.2, 0.3} : Rgb{0.05, 0.1, 0.16};
    ok &= WriteJpeg(floor, p("floor.jpg"));
  }
  return ok;
}

// ------------------------------------------------------------------ sounds

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The piece behind the MP3 track: a calm 64-second loop in A minor, pad, arpeggio, bass, soft beat.
void Piece(std::vector<double>* l, std::vector<double>* r) {
  const int rate = 44100;
  const double bpm = 96, beat = 60.0 / bpm;
  const int bars = 24;
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};  // Am F C G
  size_t n = size_t(bars * 4 * beat * rate);
  l->assign(n, 0);
  r->assign(n, 0);
  Rng rng(99);
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / rate;
    int beatNo = int(t / beat);
    double inBeat = t - beatNo * beat;
    int bar = beatNo / 4;
    const int* ch = chords[bar % 4];
    double pad = 0;
    for (int k = 0; k < 3; ++k) {
      double f = NoteHz(ch[k]);
      pad += std::sin(2 * kPi * f * t) * 0.5 + std::sin(2 * kPi * f * 1.003 * t) * 0.5;
    }
    pad *= 0.05 * (0.8 + 0.2 * std::sin(2 * kPi * 0.25 * t));
    // Eighth-note arpeggio over the chord, an octave up.
    int eighth = int(t / (beat / 2));
    double inEighth = t - eighth * (beat / 2);
    int note = ch[eighth % 3] + 12 + ((eighth / 3) % 2) * 12;
    double arp = std::sin(2 * kPi * NoteHz(note) * t) * std::exp(-inEighth * 7) * 0.12;
    double bass = std::sin(2 * kPi * NoteHz(ch[0] - 24) * t) * (inBeat < beat * 0.9 ? 0.18 : 0.0) *
                  std::exp(-inBeat * 1.5);
    double kick =
        (beatNo % 2 == 0 && bar >= 4)
            ? std::sin(2 * kPi * (50 + 90 * std::exp(-inBeat * 30)) * inBeat) * std::exp(-inBeat * 9) * 0.4
            : 0.0;
    double hat = (bar >= 8) ? (rng.Unit() * 2 - 1) * std::exp(-std::fmod(t, beat / 2) * 60) * 0.05 : 0.0;
    double fade = std::min(1.0, t / 2.0) * std::min(1.0, (double(n) / rate - t) / 2.0);
    double pan = 0.5 + 0.3 * std::sin(2 * kPi * t / (beat * 8));
    (*l)[i] = fade * (pad + bass + kick + hat + arp * (1 - pan));
    (*r)[i] = fade * (pad + bass + kick + hat + arp * pan);
  }
}

bool Sounds(const std::string& out) {
  if (!EffectSounds(out)) return false;
  auto p = [&](const char* name) { return out + "/" + name; };
  const int rate = 22050;
  bool ok = true;
  // noise1-4: static bursts for the 3D outro's bad-reception effects.
  const double lengths[4] = {0.12, 0.25, 0.4, 0.7};
  const double colour[4] = {0.9, 0.5, 0.25, 0.12};
  for (int k = 0; k < 4; ++k) {
    Rng rng(uint32_t(100 + k));
    LowPass lp(colour[k]);
    std::vector<double> s(size_t(rate * lengths[k]));
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / s.size();
      double crackle = (rng.Next() % 97 == 0) ? 0.8 : 0.0;
      s[i] = (lp(rng.Unit() * 2 - 1) * 0.7 + crackle) * std::min(1.0, (1 - t) * 6) * 0.7;
    }
    std::string name = "noise" + std::to_string(k + 1) + ".wav";
    ok &= WriteWav(out + "/" + name, s, nullptr, rate, 8);
  }
  {
    std::vector<double> l, r;
    Piece(&l, &r);
    ok &= WriteWav(p("piece.wav"), l, &r, 44100, 16);
  }
  return ok;
}

}  // namespace

// ------------------------------------------------------------------ icon

// The window icon's design (a dark blue tile with a light border and a white "K", drawn on a
// 32 x 32 grid) at any size: each pixel averages 8 x 8 samples of the grid, and the tile's
// corners are rounded off into transparency.
bool Icon(int size, const std::string& path) {
  if (size < 16 || size > 1024) return Fail("icon size must be 16 to 1024");
  const Rgb tile{0x1A / 255.0, 0x2F / 255.0, 0x6B / 255.0}, border{0x6F / 255.0, 0x8F / 255.0, 0xD8 / 255.0},
      white{1, 1, 1};
  auto colourAt = [&](double u, double v) {
    const bool stem = u >= 8 && u < 12 && v >= 6 && v < 26;
    const bool arm =
        v >= 6 && v < 26 && u >= 12 && u < 25 && std::fabs(u - 12.5 - std::fabs(v - 16.5)) <= 1.5;
    if (stem || arm) return white;
    return (u < 2 || v < 2 || u >= 30 || v >= 30) ? border : tile;
  };
  auto inside = [](double u, double v) {
    const double r = 4, cu = std::clamp(u, r, 32 - r), cv = std::clamp(v, r, 32 - r);
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r;
  };
  Image img(size, size);
  std::vector<double> alpha(size_t(size) * size);
  constexpr int kSamples = 8;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (x + (sx + 0.5) / kSamples) * 32.0 / size,
                       v = (y + (sy + 0.5) / kSamples) * 32.0 / size;
          if (!inside(u, v)) continue;
          const Rgb c = colourAt(u, v);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++covered;
        }
      if (covered) img.At(x, y) = {sum.r / covered, sum.g / covered, sum.b / covered};
      alpha[size_t(y) * size + x] = double(covered) / (kSamples * kSamples);
    }
  return WritePng(img, path, &alpha);
}

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  bool ok;
  if (cmd == "pictures" && argc == 4) {
    ok = Pictures(argv[2], argv[3]);
  } else if (cmd == "sounds" && argc == 3) {
    ok = Sounds(argv[2]);
  } else if (cmd == "textscreen" && argc == 3) {
    ok = TextScreenArticle(argv[2]);
  } else if (cmd == "icon" && argc == 4) {
    ok = Icon(std::atoi(argv[2]), argv[3]);
  } else {
    std::fprintf(
        stderr,
        "usage: kova_demogen pictures OUTDIR FONTDIR | sounds OUTDIR | textscreen OUT | icon SIZE OUT.png\n");
    return 2;
  }
  return ok ? 0 : 1;
}
