// The outro picture screen.
#include "screens/outro.h"

#include <cstdint>
#include <cstring>

#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/input.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/music.h"
#include "screens/title.h"

namespace kova {

namespace {

bool TakeKeyOrClick() {
  if (InputState.lastKey == 0 && InputState.clickX == -1) return false;
  InputState.lastKey = 0;
  InputState.clickX = -1;
  return true;
}

// The three phases; each returns false when the program is quitting.
bool CrossFadeIn(const Picture& picture, float fade, int32_t t0) {
  int i = 0;
  while (i < 256) {
    CrossFade(ScreenPage, picture.pixels, ArticlePage, FadeCurve(255 - i), kFramePixels);
    Present(ScreenPage, kFramePixels);
    i = FadeStep(GetTicks() - t0, fade);
    PumpMessages();
    if (QuitRequested) return false;
    if (TakeKeyOrClick()) break;
  }
  return true;
}

bool Hold(int pause, int32_t t0) {
  while (GetTicks() - t0 < int64_t{pause} * 50) {
    WakeWithinTicks(int64_t{pause} * 50 - (GetTicks() - t0));
    PumpMessages();
    if (QuitRequested) return false;
    if (TakeKeyOrClick()) break;
  }
  return true;
}

void FadeOut(const Picture& picture, float fade) {
  const int32_t t1 = GetTicks();
  int i = 0;
  for (;;) {
    std::memset(ScreenPage, 0, sizeof(uint32_t) * kFramePixels);
    SubtractiveFade(ScreenPage, picture.pixels, i, kFramePixels);
    SetMusicVolumeFactor(1.0f - static_cast<float>(i) * 0.003921569f);
    if (QuitRequested) return;
    Present(ScreenPage, kFramePixels);
    i = FadeStep(GetTicks() - t1, fade);
    PumpMessages();
    if (QuitRequested) return;
    if (TakeKeyOrClick()) return;
    if (i >= 256) return;
  }
}

}  // namespace

void ShowOutroPicture(int outro3dFollows) {
  if (!Config.outroPic[0] || Config.outroPause == 0) return;
  Picture picture = LoadPicture(Config.outroPic);
  if (!picture.pixels) return;
  if (picture.width != kFrameWidth || picture.height != kFrameHeight) {
    FreePicture(picture);
    ReportException("Illegal width/height in outropic!");
    return;
  }
  RequestCursor(platform::kCursorArrow);
  const float fade = Config.outroFade;
  const int32_t t0 = GetTicks();
  if (CrossFadeIn(picture, fade, t0)) {
    std::memcpy(ScreenPage, picture.pixels, sizeof(uint32_t) * kFramePixels);
    Present(ScreenPage, kFramePixels);
    if (Hold(Config.outroPause, t0) && !outro3dFollows) FadeOut(picture, fade);
  }
  FreePicture(picture);
  if (outro3dFollows) std::memcpy(ArticlePage, ScreenPage, sizeof(uint32_t) * kFramePixels);
}

}  // namespace kova
