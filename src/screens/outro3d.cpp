// The 3D outro screen, its scroller text, the screen texture and the noise effects.
#include "screens/outro3d.h"

#include <cstdlib>
#include <cstring>

#include "audio/sound_effects.h"
#include "config/config.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/input.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/music.h"
#include "text/text.h"
#include "vfs/vfs.h"

namespace kova {

namespace {

constexpr int W = kFrameWidth, H = kFrameHeight;
constexpr float kScrollerSpeed = 42.0f;  // pixels per second, 0.7 per 60 Hz frame

uint32_t Now() { return platform::Milliseconds(); }

// The fade's darkening after `elapsed` milliseconds; past 255 the fade is over (about 1 s).
int FadeAmount(uint32_t elapsed) { return static_cast<int>(elapsed * 0.256f); }

// What the frame being drawn is asked to stop for: a key, the end of the window or of the
// fade, looked at every 20 ms of the clock (the headless clock stands still while a frame is
// drawn, so there a frame always ends). However slow the scene, the screen ends within about
// a second of a key.
struct DrawWatch {
  bool fading = false;
  uint32_t fadeStart = 0;
  uint32_t lastLook = 0;
};
DrawWatch gWatch;

bool StopDrawing() {
  const uint32_t now = Now();
  if (now - gWatch.lastLook < 20) return false;
  gWatch.lastLook = now;
  HandleWaitingEvents();
  return InputState.lastKey != 0 || QuitRequested ||
         (gWatch.fading && FadeAmount(now - gWatch.fadeStart) > 255);
}

}  // namespace

void ResetOutroWatch() { gWatch = DrawWatch{}; }

uint32_t Rand32() {
  uint32_t high = static_cast<uint32_t>(std::rand());
  return (high << 16) + static_cast<uint32_t>(std::rand());
}

ScrollerText LoadScrollerText(const char* name) {
  ScrollerText text;
  if (!name || !name[0]) return text;
  FileBytes whole = ReadWholeFile(name);
  if (!whole.ok()) return text;
  const char* bytes = reinterpret_cast<const char*>(whole.data());
  const size_t got = size_t(whole.size());
  int lf = 0;
  for (size_t i = 0; i < got; ++i) lf += bytes[i] == '\n';
  text.lines = static_cast<char(*)[256]>(std::calloc(static_cast<size_t>(lf) + 1, 256));
  if (!text.lines) return text;
  int line = 0, col = 0;
  for (size_t i = 0; i < got; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      text.lines[line][col] = 0;
      ++line;
      col = 0;
    } else if (c != '\r' && col < 255) {
      text.lines[line][col++] = c;
    }
  }
  text.lines[line][col] = 0;
  text.count = lf + 1;
  return text;
}

void FreeScrollerText(ScrollerText& text) {
  std::free(text.lines);
  text.lines = nullptr;
  text.count = 0;
}

void DrawScroller(const ScrollerText& text, uint32_t* band, int bandH, int top) {
  SetTextTarget(band, W, bandH);
  int y = top;
  for (int i = 0; i < text.count; ++i) {
    if (y >= 0 && y < H + 10) Write(text.lines[i], W - TextWidth(text.lines[i]) - 20, y);
    y += 20;
  }
}

void UpdateScreenTexture(uint32_t* texels, const uint32_t* page) {
  if (!texels || !page) return;
  for (int r = 0; r < 256; ++r) {
    const uint32_t* row = page + static_cast<size_t>(r * H / 256) * W;
    uint32_t* out = texels + static_cast<size_t>(255 - r) * 512;
    for (int x = 0; x < 512; ++x) out[x] = row[x * W / 512];
  }
}

void GreyFromBlue(uint32_t* band, int w, int h) {
  size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) band[i] = (band[i] & 0xFF) * 0x010101u;
}

void PosterizeLevel(uint32_t* band, int w, int h, int level) {
  int q = level / 3;
  uint32_t keep = (255u << q) & 255u;
  uint32_t keepBlue = level % 3 < 2 ? keep : (255u << (q + 1)) & 255u;
  uint32_t andMask = 0xFF000000u | (keep << 16) | (keep << 8) | keepBlue;
  uint32_t orMask = 0xFF000000u | ((255 - keep) << 16) | ((255 - keep) << 8) | (255 - keepBlue);
  size_t pairs = static_cast<size_t>(w) * h / 2;
  for (size_t i = 0; i < 2 * pairs; ++i) band[i] = (band[i] & andMask) | orMask;
}

void Posterize(uint32_t* band, int w, int h) { PosterizeLevel(band, w, h, std::rand() % 12 + 10); }

void DarkenRandom(uint32_t* band, int w, int h, int max) {
  int m = max < 255 ? max : 255;
  if (m <= 0) return;
  DarkenPixels(band, w * h, std::rand() % m);
}

void DarkenRun(uint32_t* band, int w, int h, int maxAmount, int maxLength) {
  int n = w * h;
  if (n <= 100 || maxAmount <= 0) return;
  int start = static_cast<int>(Rand32() % static_cast<uint32_t>(n - 100));
  int limit = n - start - 1 < maxLength ? n - start - 1 : maxLength;
  if (limit <= 0) return;
  int length = static_cast<int>(Rand32() % static_cast<uint32_t>(limit)) & ~1;
  if (length == 0) return;
  DarkenPixels(band + start, length, std::rand() % maxAmount);
}

void SmearBand(uint32_t* band, int w, int h, int maxRows) {
  if (h <= maxRows || w < 5 || maxRows <= 0) return;
  int n = w * h;
  int x = std::rand() % w;
  int y = std::rand() % h;
  uint32_t limit = static_cast<uint32_t>((h - maxRows - 1) * w);
  uint32_t source;
  do {
    source = Rand32() % static_cast<uint32_t>(n);
  } while (source > limit);
  int rows = std::rand() % maxRows;
  if (rows == 0) return;
  int width = w - 2 - 2 * (std::rand() % 2);
  AddPicture(band, w, h, x, y, band + source, width, rows);
}

void ShiftRun(uint32_t* band, int w, int h, int maxShift, int maxLength) {
  int n = w * h;
  if (n <= 0 || maxShift <= 0 || maxLength <= 0) return;
  int start = static_cast<int>(Rand32() % static_cast<uint32_t>(n));
  int length = std::rand() % maxLength;
  int shift = std::rand() % maxShift;
  if (start + shift + length > n - 10) length = n - shift - start - 10;
  if (shift > 0 && length >= 1)
    for (int i = 0; i < length; ++i) band[start + i] = band[start + shift + i];
}

void Run3DOutro() {
  const uint32_t t0 = Now();
  int border = Config.outroBorder;
  if (border < 0) border = 0;
  if (border > H / 2 - 10) border = H / 2 - 10;
  OutroSceneObjects& o = OutroScene;
  if (!o.engine || !o.textures) return;
  if (!o.reader || !o.renderer || !o.materials || !o.settings) return;
  ScrollerText scroller = LoadScrollerText(Config.outroScroller);
  const bool lowq = Config.outroLowQ != 0;
  SoundEffect noise[4];
  if (lowq && SoundOn) {
    const char* names[4] = {"noise1.wav", "noise2.wav", "noise3.wav", "noise4.wav"};
    for (int i = 0; i < 4; ++i) LoadEffect(&noise[i], names[i]);
  }
  const int bandH = H - 2 * border;
  if (scroller.count > 0) {
    ResetText(ArticlePage, W, bandH);
    SelectFont("verdana", 0, 0, 0);
    SetTextSize(10);
    SetTextColor(255, 255, 255);
  }
  RequestCursor(platform::kCursorArrow);
  UpdateScreenTexture(static_cast<uint32_t*>(o.workBlock), ArticlePage);
  if (o.screenTexture)
    o.textures->ReloadTexture(o.engine, o.screenTexture, static_cast<uint32_t*>(o.workBlock));
  if (border > 0) {
    for (uint32_t* page : {MenuPage, ArticlePage}) {
      std::memset(page, 0, sizeof(uint32_t) * static_cast<size_t>(W) * border);
      std::memset(page + static_cast<size_t>(W) * (H - border), 0,
                  sizeof(uint32_t) * static_cast<size_t>(W) * border);
    }
  }
  Reader3DS& reader = *o.reader;
  const float speed = Config.outroSpeed * 0.01f;
  const float tEnd = reader.frameCount / (speed * reader.framesPerSecond);
  float flip[16];
  o.engine->CreateIdentityMatrix(flip);
  flip[5] = -1;
  bool fading = false;
  uint32_t fadeStart = 0;
  const bool blur = Config.outroBlur != 0;
  gWatch = DrawWatch{false, 0, Now()};

  while (tEnd > 0 && !QuitRequested) {
    uint32_t* target = blur ? ArticlePage : MenuPage;
    uint32_t* band = target + static_cast<size_t>(W) * border;
    if (Config.outroBack == kOutroBackNone)
      o.engine->StartRenderNoBack(band, W, bandH);
    else
      o.engine->StartRenderColorBack(band, Config.outroBack, W, bandH);
    const float t = static_cast<uint32_t>(Now() - t0) * 0.001f;
    reader.SetFrame(t * reader.framesPerSecond * speed);
    reader.ApplyMorph();
    o.renderer->SetSceneCamera(o.engine, &reader, 0, 1.0f, flip);
    gWatch.fading = fading;
    gWatch.fadeStart = fadeStart;
    const bool cut =
        o.renderer->RenderScene(o.engine, &reader, o.materials->Materials(), o.materials->Count(), o.settings,
                                o.settingsCount, StopDrawing) == 2;
    o.engine->EndRender();
    // A frame left half drawn is not shown: the key (or the end of the fade) is handled at once.
    if (cut && fading && FadeAmount(Now() - fadeStart) > 255) break;
    if (!cut) {
      // The credits start at the bottom edge of the band and rise across it.
      if (scroller.count > 0)
        DrawScroller(scroller, band, bandH, bandH - static_cast<int>(kScrollerSpeed * t));

      if (lowq) {
        if (std::rand() % 3 == 0) GreyFromBlue(band, W, bandH);
        if (std::rand() % 6 == 0) {
          int k = std::rand() % 4;
          if (SoundOn && noise[k].sample) PlayEffect(&noise[k]);
          if (std::rand() % 3 == 0) DarkenRandom(band, W, bandH, 30);
          if (std::rand() % 2 == 0) Posterize(band, W, bandH);
          for (int i = 0; i < 8; ++i) {
            int r = std::rand() % 7;
            if (r <= 2)
              DarkenRun(band, W, bandH, 60, 10000);
            else if (r <= 4)
              SmearBand(band, W, bandH, 20);
            else
              ShiftRun(band, W, bandH, 40, 70000);
          }
        }
      }

      if (fading) {
        int amount = FadeAmount(Now() - fadeStart);
        if (amount > 255) break;
        DarkenPixels(target, W * H, amount);
        SetMusicVolumeFactor(1.0f - amount * 0.003921569f);
      } else if (tEnd - t < 1.0f) {
        fading = true;
        fadeStart = Now();
      }
      if (blur) HalfMix(MenuPage, ArticlePage, W * H);
      Present(MenuPage, W * H);
    }
    PumpMessages();
    if (InputState.lastKey != 0) {
      InputState.lastKey = 0;
      if (fading) break;
      fading = true;
      fadeStart = Now();
    }
    if (QuitRequested || (!cut && t >= tEnd)) break;
  }

  if (lowq && SoundOn)
    for (SoundEffect& e : noise) FreeEffect(&e);
  FreeScrollerText(scroller);
}

}  // namespace kova
