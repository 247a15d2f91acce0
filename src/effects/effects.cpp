// Screen effects: fade curve, rectangle tints, beat-effect pictures.
#include "effects/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/report.h"

namespace kova {

// Darkens, brightens, blends and tints 0x00RRGGBB pixels in place, and owns the one shared picture
// set of the beat effect. The rectangle functions differ only in the per-channel operation they
// hand to a common loop, and in whether a stray rectangle is cut or refused. The picture set is
// either complete with ready set, or empty.
BeatPictureSet BeatPictures;
const uint32_t kBeatTints[6] = {0x906427, 0x692E92, 0x029031, 0xE1A428, 0x375CAA, 0x8D1F23};

int FadeCurve(int v) {
  // The shortened pi keeps the cosine just above its exact value, so 128 gives 127.99... and
  // truncates to 127, and 256 gives 255 rather than 256.
  return static_cast<int>(256.0 * (1.0 - (std::cos(v * 0.00390625 * 3.1415925) + 1.0) * 0.5));
}

namespace {

// Applies `op` to each channel of every pixel of the rectangle (already inside the frame).
template <typename Op>
void ForRect(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b, Op op) {
  const int cr = r & 0xFF, cg = g & 0xFF, cb = b & 0xFF;
  for (int y = y1; y < y2; ++y) {
    uint32_t* p = frame.Row(y);
    for (int x = x1; x < x2; ++x) {
      const uint32_t v = p[x];
      const uint32_t nr = static_cast<uint32_t>(op(static_cast<int>(v >> 16 & 0xFF), cr));
      const uint32_t ng = static_cast<uint32_t>(op(static_cast<int>(v >> 8 & 0xFF), cg));
      const uint32_t nb = static_cast<uint32_t>(op(static_cast<int>(v & 0xFF), cb));
      // The channels are packed without masking, so op must return 0..255; a larger or negative
      // result would spill into the neighbouring channels.
      p[x] = nr << 16 | ng << 8 | nb;
    }
  }
}

// Callers keep their rectangles inside the frame; one that strays is cut to it rather than
// writing outside.
template <typename Op>
void ForClippedRect(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b, Op op) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, frame.width);
  y2 = std::min(y2, frame.height);
  // A rectangle wholly outside is empty once cut: x1 = 700, x2 = 720 in a 640-wide frame becomes
  // 700..640.
  if (frame.pixels == nullptr || x1 >= x2 || y1 >= y2) return;
  ForRect(frame, x1, y1, x2, y2, r, g, b, op);
}

}  // namespace

void AverageArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b) {
  ForClippedRect(frame, x1, y1, x2, y2, r, g, b, [](int c, int k) { return (c + k) >> 1; });
}

void BrightArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b) {
  const int width = frame.width, height = frame.height;
  // Tested before the pixel pointer, so a bad rectangle is reported even for a frame without
  // pixels.
  if (!(x1 < x2 && y1 < y2 && x1 >= 0 && x2 < width && y1 >= 0 && y2 < height)) {
    char message[256];
    std::snprintf(message, sizeof message, "bad coords in bright area: w=%i, h=%i, x1=%i,y1=%i, x2=%i,y2=%i",
                  width, height, x1, y1, x2, y2);
    ReportException(message, ReportKind::Area);
    return;
  }
  if (frame.pixels == nullptr) return;
  ForRect(frame, x1, y1, x2, y2, r, g, b, [](int c, int k) { return std::min(c + k, 255); });
}

void DarkArea(const Frame& frame, int x1, int y1, int x2, int y2, int r, int g, int b) {
  ForClippedRect(frame, x1, y1, x2, y2, r, g, b, [](int c, int k) { return std::max(c - k, 0); });
}

void TintPicture(uint32_t* pixels, int count, uint32_t tint) {
  const uint32_t r = tint >> 16 & 0xFF, g = tint >> 8 & 0xFF, b = tint & 0xFF;
  for (int i = 0; i < count; ++i) {
    // The lowest byte serves as brightness, so a second pass would scale by the tinted blue.
    // Brightness 255 with tint 0x906427 gives 0x8F6326, as the shift divides by 256.
    const uint32_t l = pixels[i] & 0xFF;
    pixels[i] = ((r * l) >> 8) << 16 | ((g * l) >> 8) << 8 | ((b * l) >> 8);
  }
}

void LoadBeatPictures(int width, int height) {
  FreeBeatPictures();
  BeatPictureSet& s = BeatPictures;
  const char* names[4] = {"d0.bmp", "d1.bmp", "d2.bmp", "d3.bmp"};
  for (int i = 0; i < 4; ++i) s.d[i] = LoadPicture(names[i]);
  // Loaded six times because tinting overwrites the pixels, so each tint needs its own copy.
  for (auto& t : s.tinted) t = LoadPicture("d4.bmp");
  bool all = true;
  for (const auto& p : s.d) all = all && p.pixels != nullptr;
  for (const auto& p : s.tinted) all = all && p.pixels != nullptr;
  if (all) {
    for (int i = 0; i < 6; ++i)
      TintPicture(s.tinted[i].pixels, s.tinted[i].width * s.tinted[i].height, kBeatTints[i]);
    s.work = AllocatePicturePixels(width, height);
  }
  if (!all || s.work == nullptr) {
    // Unavailable: keep nothing.
    FreeBeatPictures();
    return;
  }
  s.width = width;
  s.height = height;
  s.ready = 1;
}

void FreeBeatPictures() {
  BeatPictureSet& s = BeatPictures;
  for (auto& p : s.d) FreePicture(p);
  for (auto& p : s.tinted) FreePicture(p);
  FreePixels(s.work);
  // Also clears ready and the work pointer, so a repeated call cannot free the same buffer twice.
  s = BeatPictureSet{};
}

}  // namespace kova
