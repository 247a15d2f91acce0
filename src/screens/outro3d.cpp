// The 3D outro screen, its scroller text, the screen texture and the noise effects.
#include "screens/outro3d.h"

#include <cstdlib>
#include <cstring>

#include "audio/sound_effects.h"
#include "base/frame.h"
#include "config/config.h"
#include "display/display.h"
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

// Renders the 3D scene by the clock into a band of the frame, then lays the scroller, the noise
// effects, the fade and the blur over it, in that order. Enter prepares the texture, the bars and
// the scene's length; each Draw makes one frame, and HandleInput starts or ends the fade. The
// renderer calls StopDrawing while it works, which reads the fade's state from gWatch because it
// has no access to the screen object. The band effects are free functions that work in place on a
// plain pixel array.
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
  // The unsigned difference stays right when the millisecond counter wraps.
  if (now - gWatch.lastLook < 20) return false;
  gWatch.lastLook = now;
  HandleWaitingEvents();
  // The key is only looked at here, not taken: HandleInput still has to find it after the frame is
  // cut.
  return InputState.lastKey != 0 || QuitRequested ||
         (gWatch.fading && FadeAmount(now - gWatch.fadeStart) > 255);
}

}  // namespace

void ResetOutroWatch() { gWatch = DrawWatch{}; }

uint32_t Rand32() {
  // Two statements fix the order of the two rand calls; within one expression the compiler could
  // make them in either order.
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
  // One slot more than there are line feeds, for the text after the last one. "A\nB\n" gives 3
  // lines, the last of them empty.
  text.lines = static_cast<char(*)[256]>(std::calloc(static_cast<size_t>(lf) + 1, 256));
  if (!text.lines) return text;
  int line = 0, col = 0;
  for (size_t i = 0; i < got; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      text.lines[line][col] = 0;
      ++line;
      // Carriage returns are dropped, so files with either line ending read alike. Stopping at
      // column 255 keeps the slot's last byte for the NUL.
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

void DrawScroller(const ScrollerText& text, const Frame& band, int top) {
  SetTextTarget(band);
  int y = top;
  for (int i = 0; i < text.count; ++i) {
    if (y >= 0 && y < H + 10) Write(text.lines[i], W - TextWidth(text.lines[i]) - 20, y);
    y += 20;
  }
}

void UpdateScreenTexture(uint32_t* texels, const uint32_t* page) {
  if (!texels || !page) return;
  for (int r = 0; r < 256; ++r) {
    // Takes the nearest pixel, without blending: texture row 255 reads page row 255 * 480 / 256 =
    // 478, and column 511 reads 638, so the source stays inside the page.
    const uint32_t* row = page + static_cast<size_t>(r * H / 256) * W;
    uint32_t* out = texels + static_cast<size_t>(255 - r) * 512;
    for (int x = 0; x < 512; ++x) out[x] = row[x * W / 512];
  }
}

void GreyFromBlue(uint32_t* band, int w, int h) {
  size_t n = static_cast<size_t>(w) * h;
  // Copies the blue byte to red and green: 0x00123480 becomes 0x00808080. The top byte ends up 0.
  for (size_t i = 0; i < n; ++i) band[i] = (band[i] & 0xFF) * 0x010101u;
}

// Keeps the high bits of each channel and sets the low ones. Level 11 gives q = 3: red and green
// keep 5 bits (0xF8), blue, as 11 % 3 is 2, only 4 (0xF0). A red of 0x12 becomes 0x10 | 0x07 =
// 0x17.
void PosterizeLevel(uint32_t* band, int w, int h, int level) {
  int q = level / 3;
  uint32_t keep = (255u << q) & 255u;
  uint32_t keepBlue = level % 3 < 2 ? keep : (255u << (q + 1)) & 255u;
  uint32_t andMask = 0xFF000000u | (keep << 16) | (keep << 8) | keepBlue;
  uint32_t orMask = 0xFF000000u | ((255 - keep) << 16) | ((255 - keep) << 8) | (255 - keepBlue);
  // Pixels are counted in pairs, so the last one of an odd band stays as it is.
  size_t pairs = static_cast<size_t>(w) * h / 2;
  for (size_t i = 0; i < 2 * pairs; ++i) band[i] = (band[i] & andMask) | orMask;
}

void Posterize(uint32_t* band, int w, int h) { PosterizeLevel(band, w, h, std::rand() % 12 + 10); }

void DarkenRandom(uint32_t* band, int w, int h, int max) {
  int m = max < 255 ? max : 255;
  // Without this a max of 0 would make the remainder below divide by zero. The amount drawn is 0
  // to m - 1.
  if (m <= 0) return;
  DarkenPixels(band, w * h, std::rand() % m);
}

void DarkenRun(uint32_t* band, int w, int h, int maxAmount, int maxLength) {
  int n = w * h;
  if (n <= 100 || maxAmount <= 0) return;
  // The start is at most n - 101, so at least 100 pixels follow it. The run goes on across row
  // ends, and its length is cut to an even number.
  int start = static_cast<int>(Rand32() % static_cast<uint32_t>(n - 100));
  int limit = n - start - 1 < maxLength ? n - start - 1 : maxLength;
  if (limit <= 0) return;
  int length = static_cast<int>(Rand32() % static_cast<uint32_t>(limit)) & ~1;
  if (length == 0) return;
  DarkenPixels(band + start, length, std::rand() % maxAmount);
}

void SmearBand(uint32_t* band, int w, int h, int maxRows) {
  // The narrowest source is w - 4 pixels wide, so w must be at least 5; h above maxRows keeps
  // limit from going below 0.
  if (h <= maxRows || w < 5 || maxRows <= 0) return;
  int n = w * h;
  int x = std::rand() % w;
  int y = std::rand() % h;
  uint32_t limit = static_cast<uint32_t>((h - maxRows - 1) * w);
  uint32_t source;
  // Draws again until the source lies early enough for maxRows rows to follow. In a 640 x 400 band
  // with maxRows 20 the limit is 379 * 640 = 242560 out of 256000 positions, so few draws are
  // repeated. Position 0 is always accepted, so the loop can end.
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
  // Trims the run so that its reads end at least 10 pixels before the band's end. The length can
  // drop below 0, as with n 1000, start 980 and shift 30 (-20); the test below then skips the
  // copy. Copying upwards is right for the overlap, since each pixel is read before it is
  // overwritten.
  if (start + shift + length > n - 10) length = n - shift - start - 10;
  if (shift > 0 && length >= 1)
    for (int i = 0; i < length; ++i) band[start + i] = band[start + shift + i];
}

namespace {

class Outro3D final : public Screen {
 public:
  explicit Outro3D(ScreenPages& pages) : pages_(pages) {}
  void Enter(ScreenStack&) override;
  const uint32_t* Draw() override;
  void HandleInput(ScreenStack&) override;
  void Leave() override;

 private:
  ScreenPages& pages_;
  OutroSceneObjects& o_ = OutroScene;
  uint32_t t0_ = 0;
  // The band covers the rows from border_ to H - border_; the bars lie above and below it.
  int border_ = 0, bandH_ = 0;
  ScrollerText scroller_;
  bool lowq_ = false, blur_ = false;
  SoundEffect noise_[4];
  bool noiseLoaded_ = false;
  float speed_ = 0, tEnd_ = 0;
  float flip_[16] = {};
  bool fading_ = false;
  uint32_t fadeStart_ = 0;
  // What the frame last drawn was: cut short by a key (not shown), and its scene time.
  bool cut_ = false;
  float t_ = 0;
};

void Outro3D::Enter(ScreenStack&) {
  t0_ = Now();
  border_ = Config.outroBorder;
  if (border_ < 0) border_ = 0;
  // Leaves a band of at least 20 rows, as the border is at most 230 of 480.
  if (border_ > H / 2 - 10) border_ = H / 2 - 10;
  if (!o_.engine || !o_.textures || !o_.reader || !o_.renderer || !o_.materials || !o_.settings)
    return Finish();
  scroller_ = LoadScrollerText(Config.outroScroller);
  lowq_ = Config.outroLowQ != 0;
  if (lowq_ && SoundOn) {
    const char* names[4] = {"noise1.wav", "noise2.wav", "noise3.wav", "noise4.wav"};
    for (int i = 0; i < 4; ++i) LoadEffect(&noise_[i], names[i]);
    noiseLoaded_ = true;
  }
  bandH_ = H - 2 * border_;
  if (scroller_.count > 0) {
    // The text style is set once here; DrawScroller only sets the target for each frame.
    ResetText(Frame(pages_.article.pixels, W, bandH_));
    SelectFont("verdana", 0, 0, 0);
    SetTextSize(10);
    SetTextColor(255, 255, 255);
  }
  RequestCursor(platform::kCursorArrow);
  // Must come before the bars are cleared and before the first blurred frame, since both write to
  // the article page that still holds the previous picture.
  UpdateScreenTexture(static_cast<uint32_t*>(o_.workBlock), pages_.article.pixels);
  if (o_.screenTexture)
    o_.textures->ReloadTexture(o_.engine, o_.screenTexture, static_cast<uint32_t*>(o_.workBlock));
  if (border_ > 0) {
    // Both pages get their bars once. The scene and the band effects draw inside the band only, so
    // the bars stay black, also through the blur.
    for (uint32_t* page : {pages_.menu.pixels, pages_.article.pixels}) {
      std::memset(page, 0, sizeof(uint32_t) * static_cast<size_t>(W) * border_);
      std::memset(page + static_cast<size_t>(W) * (H - border_), 0,
                  sizeof(uint32_t) * static_cast<size_t>(W) * border_);
    }
  }
  Reader3DS& reader = *o_.reader;
  speed_ = Config.outroSpeed * 0.01f;
  // Seconds until the last frame: 1000 frames at 25 per second and a speed setting of 50 (0.5)
  // last 80 seconds.
  tEnd_ = reader.frameCount / (speed_ * reader.framesPerSecond);
  o_.engine->CreateIdentityMatrix(flip_);
  flip_[5] = -1;
  blur_ = Config.outroBlur != 0;
  gWatch = DrawWatch{false, 0, Now()};
  // Written as a negation so that NaN, from 0 frames at speed 0, ends the screen too.
  if (!(tEnd_ > 0)) Finish();
}

const uint32_t* Outro3D::Draw() {
  Reader3DS& reader = *o_.reader;
  // With blur the new frame is made in the article page and mixed at the end into the menu page,
  // which still holds the frame shown before. The menu page is the one presented either way.
  uint32_t* target = blur_ ? pages_.article.pixels : pages_.menu.pixels;
  uint32_t* band = target + static_cast<size_t>(W) * border_;
  if (Config.outroBack == kOutroBackNone)
    o_.engine->StartRenderNoBack(band, W, bandH_);
  else
    o_.engine->StartRenderColorBack(band, Config.outroBack, W, bandH_);
  // Scene time comes from the clock, not from a count of frames, so a slow machine skips animation
  // frames instead of playing longer.
  t_ = static_cast<uint32_t>(Now() - t0_) * 0.001f;
  reader.SetFrame(t_ * reader.framesPerSecond * speed_);
  reader.ApplyMorph();
  o_.renderer->SetSceneCamera(o_.engine, &reader, 0, 1.0f, flip_);
  gWatch.fading = fading_;
  gWatch.fadeStart = fadeStart_;
  cut_ = o_.renderer->RenderScene(o_.engine, &reader, o_.materials->Materials(), o_.materials->Count(),
                                  o_.settings, o_.settingsCount, StopDrawing) == 2;
  // Also reached after a cut frame, so every start of a render has its end.
  o_.engine->EndRender();
  // A frame left half drawn is not shown: the key (or the end of the fade) is handled at once.
  if (cut_) {
    if (fading_ && FadeAmount(Now() - fadeStart_) > 255) Finish();
    return nullptr;
  }
  // The credits start at the bottom edge of the band and rise across it.
  if (scroller_.count > 0)
    DrawScroller(scroller_, Frame(band, W, bandH_), bandH_ - static_cast<int>(kScrollerSpeed * t_));
  // Runs after the scroller, so the noise spoils the text as well. About one frame in three turns
  // grey and one in six gets a burst of effects.
  if (lowq_) {
    if (std::rand() % 3 == 0) GreyFromBlue(band, W, bandH_);
    if (std::rand() % 6 == 0) {
      int k = std::rand() % 4;
      if (SoundOn && noise_[k].sample) PlayEffect(&noise_[k]);
      if (std::rand() % 3 == 0) DarkenRandom(band, W, bandH_, 30);
      if (std::rand() % 2 == 0) Posterize(band, W, bandH_);
      for (int i = 0; i < 8; ++i) {
        // Of the seven values three darken a run, two smear and two shift.
        int r = std::rand() % 7;
        if (r <= 2)
          DarkenRun(band, W, bandH_, 60, 10000);
        else if (r <= 4)
          SmearBand(band, W, bandH_, 20);
        else
          ShiftRun(band, W, bandH_, 40, 70000);
      }
    }
  }
  if (fading_) {
    int amount = FadeAmount(Now() - fadeStart_);
    if (amount > 255) {
      Finish();
      return nullptr;
    }
    // Darkens before the blur mix, so the mixed page fades along.
    DarkenPixels(target, W * H, amount);
    SetMusicVolumeFactor(1.0f - amount * 0.003921569f);
  } else if (tEnd_ - t_ < 1.0f) {
    fading_ = true;
    fadeStart_ = Now();
  }
  if (blur_) HalfMix(pages_.menu.pixels, pages_.article.pixels, W * H);
  return pages_.menu.pixels;
}

void Outro3D::HandleInput(ScreenStack&) {
  if (InputState.lastKey != 0) {
    // Has to be cleared: a key left here would make StopDrawing cut the following frames. The
    // first key starts the fade, a second one ends the screen.
    InputState.lastKey = 0;
    if (fading_) return Finish();
    fading_ = true;
    fadeStart_ = Now();
  }
  if (!cut_ && t_ >= tEnd_) Finish();
}

void Outro3D::Leave() {
  // Leave also follows an Enter that gave up early, when no sounds were loaded.
  if (noiseLoaded_)
    for (SoundEffect& e : noise_) FreeEffect(&e);
  FreeScrollerText(scroller_);
}

}  // namespace

std::unique_ptr<Screen> Outro3DScreen(ScreenPages& pages) { return std::make_unique<Outro3D>(pages); }

}  // namespace kova
