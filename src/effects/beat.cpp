// The hidden beat effect of the article viewer.
#include "effects/beat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/report.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"

namespace kova {

// Paints one frame of a beat-timed effect in layers over a still background. RestartBeatEffect
// raises a flag, and the next DrawBeatEffect saves the caller's frame in BeatPictures.work; later
// passes copy it back first, so layers never pile up. Positions, tile choices and flashes are
// computed afresh from the beat clock, so skipped frames do no harm. Nothing is drawn until
// BeatPictures is ready.
int BeatRestartPending = 0;

namespace {

float Beats() { return BeatClock(); }
int64_t WholeBeats() { return BeatClockInt(); }
int64_t BeatMilliseconds() { return BeatClockMilliseconds(); }

// A float position to a pixel coordinate; far-off values stay far off without overflowing.
int Pixel(float v) {
  // The negated test also catches NaN, whose cast to int would be undefined.
  if (!(v > -1e8f)) return -100000000;
  if (v > 1e8f) return 100000000;
  return static_cast<int>(v);
}

void Add(uint32_t* frame, int w, int h, const Picture& p, int x, int y) {
  if (p.pixels) AddPicture(frame, w, h, x, y, p.pixels, p.width, p.height);
}

}  // namespace

void RestartBeatEffect() {
  // Without ready pictures the request is dropped, not kept for later.
  if (BeatPictures.ready) BeatRestartPending = 1;
}

void ResetBeatClock() { ResetBeatClockMark(); }

void ResetEffects() {
  FreeBeatPictures();
  BeatRestartPending = 0;
}

void DrawBeatEffect(uint32_t* frame) {
  if (!BeatPictures.ready || !frame) return;
  const int W = BeatPictures.width, H = BeatPictures.height;
  const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(W) * static_cast<size_t>(H);

  // 1. The still background: captured after a restart, restored on every other pass.
  if (BeatRestartPending) {
    // Copied as one block, so the frame must hold W * H pixels without row padding.
    std::memcpy(BeatPictures.work, frame, bytes);
    BeatRestartPending = 0;
  } else {
    std::memcpy(frame, BeatPictures.work, bytes);
  }

  // 2. The slide-in of the tiles over beats 12 to 16.
  const float a = std::min((Beats() - 12.0f) * 0.25f, 1.0f);
  // Slides from 500 at beat 12 to 400 at beat 16; beat 14 gives a = 0.5 and v = 450.
  const int v = Pixel((1.0f - a) * 500.0f + a * 400.0f);

  // 3. Tiles: twelve staircases of four tiles.
  const int64_t n = WholeBeats();
  if (n >= 12) {
    const int64_t k = n - 12;
    for (int i = 0; i < 12; ++i) {
      const int c = -130 + 67 * i;
      for (int j = 0; j < 4; ++j) {
        int64_t s = ((i + k + j) & 1) + i * j + (k >> 2) + k;
        // At beat 12 (k = 0), i = 1 and j = 0 give s = 1, then (1 + 3) * 1 + 0 = 4, so tinted[4].
        if ((k & 16) == 0) s = (s + 3) * s + j;
        // In the last 16 of every 64 beats the tiles change four times a beat, except staircase 0,
        // where i cancels the term.
        if ((k & 48) == 48) s = s + static_cast<int64_t>(4.0f * Beats()) * i;
        const Picture& tile = BeatPictures.tinted[((s % 6) + 6) % 6];
        if (tile.pixels)
          CopyPictureKeyed(frame, W, H, Pixel(c + 17.0f * j + 60.0f * a), v + 60 - 20 * j, tile.pixels,
                           tile.width, tile.height);
      }
    }
  }

  // 4. The floor line.
  const float floorY = WholeBeats() >= 12 ? static_cast<float>(v) : 500.0f;

  // 5. The sprite field, scrolling right one column every 400 ms.
  for (int p = 0; p < 20; ++p) {
    for (int q = 0; q < 10; ++q) {
      // At the wrap from nearly 1 to 0 each column lands where its right neighbour was, which
      // hides the jump.
      const float f1 = static_cast<float>(BeatMilliseconds() % 400) * 0.0025f;
      const float f2 = static_cast<float>(BeatMilliseconds() % 400) * 0.0025f;
      const float A = p + f1;
      float P = (p + f2) * 0.06f - 0.1f;
      const float Q = q * 0.13f - 0.15f;
      const float Yq = Q - 0.05f * (Q + 1.0f) * std::sin(3.1415f * P);
      const float Y =
          0.035f * std::sin(0.7853825f * Beats() + 0.05f * A) + 0.3f + (Yq - 0.3f) * (1.0f + 0.4f * P);
      const float yp = Y * H;
      // Sprites below the floor line shift left in proportion to their depth: 100 pixels below
      // moves P by 0.3.
      if (yp > floorY) P = P - 0.003f * (yp - floorY);
      Add(frame, W, H, BeatPictures.d[0], Pixel(W * P), Pixel(yp));
    }
  }

  // 6. Rings from beat 44.
  if (WholeBeats() < 44) return;
  static const int kCounts[3] = {8, 12, 16};
  static const int kTimeOffsets[3] = {0, 3000, 6000};
  static const int kBeatOffsets[3] = {0, 12, 24};
  for (int ring = 0; ring < 3; ++ring) {
    // Crosses from -0.1 to 1.1 of the width in 4000 ms, so rings enter and leave beyond the edges.
    const float cx =
        static_cast<float>((BeatMilliseconds() + kTimeOffsets[ring]) % 4000) * 0.00025f * 1.2f - 0.1f;
    const float cy = 0.5f * (1.0f + std::sin(0.785375f * (Beats() + kBeatOffsets[ring])));
    const float phi = 1.57075f * ring;
    const float step = 6.283f / kCounts[ring];
    for (float theta = 0.0f; theta < 6.283f; theta += step) {
      const float alpha = Beats() + theta;
      const float r = 0.1f * std::sin(6.283f * Beats() + phi) + 0.2f;
      const Picture& sprite = BeatPictures.d[1 + ((WholeBeats() + ring) % 3)];
      Add(frame, W, H, sprite, Pixel(W * (cx + r * std::cos(alpha))), Pixel(H * (cy + r * std::sin(alpha))));
    }
  }

  // 7. Flashes from beat 76: one short flash a beat, four longer ones in every eighth group of four.
  if (WholeBeats() < 76) return;
  // Beat 76 gives 64 / 4 = 16, group 0; group 7 first comes here at beats 104 to 107.
  const int64_t group = ((WholeBeats() - 12) / 4) % 8;
  float s, t;
  if (group == 7) {
    s = std::sin(25.1327408f * Beats());
    t = 0.2f;
  } else {
    s = std::sin(6.2831852f * Beats());
    t = 0.8f;
  }
  // Only the sine's peak above t brightens, rising from 0 to 127 at s = 1.
  if (s > t) {
    const float amount = std::min(255.0f, 0.5f * 255.0f * (s - t) / (1.0f - t));
    BrightenPixels(frame, W * H, static_cast<int>(amount));
  }
}

}  // namespace kova
