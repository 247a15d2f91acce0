// The title picture screen.
#include "screens/title.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/framebuffer.h"
#include "display/input.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/menu.h"

namespace kova {

// Shows the title picture while the main menu is prepared unseen in MenuPage: fade in from black,
// hold, then cross-fade to that menu. FadeStep turns elapsed ticks into a step, with 256 as the
// end, so a slow machine draws fewer steps and not a longer fade; 25 ticks of a 1 second fade give
// 128. It limits huge values before the cast, since converting them to int would be undefined. A
// key or click is consumed and ends just the current phase, while a quit ends the screen.
int FadeStep(int ticks, float seconds) {
  if (!(seconds > 0.0f)) return 256;
  double step = ticks * 5.12 / static_cast<double>(seconds);
  if (step >= 1e6) return 1000000;
  if (step <= -1e6) return -1000000;
  return static_cast<int>(step);
}

namespace {

// A key or click: consumed and reported.
bool TakeKeyOrClick() {
  if (InputState.lastKey == 0 && InputState.clickX == -1) return false;
  InputState.lastKey = 0;
  InputState.clickX = -1;
  return true;
}

void ClearPage(uint32_t* page) { std::memset(page, 0, sizeof(uint32_t) * kFramePixels); }

}  // namespace

void ShowTitle() {
  if (!Config.titleFile[0] || Config.titlePause == 0) return;
  Picture picture = LoadPicture(Config.titleFile);
  if (!picture.pixels) return;
  if (picture.width != kFrameWidth || picture.height != kFrameHeight) {
    FreePicture(picture);
    ReportException("Illegal width/height in titlepic!");
    return;
  }
  RequestCursor(platform::kCursorArrow);
  DrawMenuBackdrop(MenuPage);
  DrawMainMenu(MenuPage, 0);
  DrawClock(MenuPage, kFrameWidth, kFrameHeight, Config.clockX, Config.clockY, nullptr);
  ClearPage(ScreenPage);
  Present(ScreenPage, kFramePixels);

  const float fade = Config.titleFade;
  const int32_t t0 = GetTicks();
  int i = 0;
  do {
    ClearPage(ScreenPage);
    // The loop runs while i is below 256, so FadeCurve gets 255 down to 0.
    SubtractiveFade(ScreenPage, picture.pixels, FadeCurve(255 - i), kFramePixels);
    Present(ScreenPage, kFramePixels);
    i = FadeStep(GetTicks() - t0, fade);
    PumpMessages();
    if (QuitRequested) {
      FreePicture(picture);
      return;
    }
    if (TakeKeyOrClick()) break;
  } while (i < 256);

  Present(picture.pixels, kFramePixels);

  // Measured from t0, so the fade-in is part of the pause: a setting of 5 ends 250 ticks after the
  // fade began.
  while (GetTicks() - t0 < int64_t{Config.titlePause} * 50) {
    WakeWithinTicks(int64_t{Config.titlePause} * 50 - (GetTicks() - t0));
    PumpMessages();
    if (QuitRequested) {
      FreePicture(picture);
      return;
    }
    if (TakeKeyOrClick()) break;
  }

  std::srand(platform::Milliseconds() / 1000);

  // The second fade has its own start time, as a skipped hold makes its beginning unpredictable.
  const int32_t t1 = GetTicks();
  i = 0;
  for (;;) {
    CrossFade(ScreenPage, MenuPage, picture.pixels, FadeCurve(255 - i), kFramePixels);
    if (QuitRequested) break;
    Present(ScreenPage, kFramePixels);
    i = FadeStep(GetTicks() - t1, fade);
    PumpMessages();
    if (QuitRequested) break;
    if (TakeKeyOrClick()) break;
    if (i >= 256) break;
  }
  FreePicture(picture);
}

}  // namespace kova
