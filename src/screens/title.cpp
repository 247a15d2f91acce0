// The title picture screen.
#include "screens/title.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/menu.h"

namespace kova {

namespace {

// Shows the title picture: one black frame, a fade in, a hold, then a cross-fade into the main
// menu, which Enter has already composed in the menu page. Tick derives level_ from the clock and
// ends the black frame and the hold; HandleInput ends the fades at level 256 and any of the later
// phases on a key or click. It runs before the next Draw, so no fade is drawn with a level above
// 255.
void ClearPage(const Frame& page) { std::memset(page.pixels, 0, sizeof(uint32_t) * kFramePixels); }

class Title final : public Screen {
 public:
  explicit Title(ScreenPages& pages) : pages_(pages) {}

  void Enter(ScreenStack&) override {
    // An empty name or a pause of 0 turns the title off before anything is loaded or drawn.
    if (!Config.titleFile[0] || Config.titlePause == 0) return Finish();
    picture_ = LoadPicture(Config.titleFile);
    if (!picture_.pixels) return Finish();
    if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
      ReportException("Illegal width/height in titlepic!");
      return Finish();
    }
    RequestCursor(platform::kCursorArrow);
    // The menu the title cross-fades into, composed before the first frame.
    DrawMenuBackdrop(pages_.menu);
    DrawMainMenu(pages_.menu, 0);
    DrawClock(pages_.menu, Config.clockX, Config.clockY, nullptr);
  }

  const uint32_t* Draw() override {
    switch (phase_) {
      case Phase::Black: ClearPage(pages_.screen); return pages_.screen.pixels;
      case Phase::FadeIn:
        ClearPage(pages_.screen);
        SubtractiveFade(pages_.screen.pixels, picture_.pixels, FadeCurve(255 - level_), kFramePixels);
        return pages_.screen.pixels;
      case Phase::Hold:
        if (holdShown_) return nullptr;
        holdShown_ = true;
        // The picture is presented straight from its own pixels, once; both fades compose into the
        // screen page instead.
        return picture_.pixels;
      case Phase::CrossFade:
        CrossFade(pages_.screen.pixels, pages_.menu.pixels, picture_.pixels, FadeCurve(255 - level_),
                  kFramePixels);
        return pages_.screen.pixels;
    }
    return nullptr;
  }

  StepResult Tick(ScreenStack&) override {
    const int32_t now = GetTicks();
    switch (phase_) {
      case Phase::Black:
        // The clock starts after the black frame has been presented, so the time spent loading and
        // composing does not shorten the fade.
        start_ = now;
        phase_ = Phase::FadeIn;
        return StepResult::Again;
      case Phase::FadeIn: level_ = FadeStep(now - start_, Config.titleFade); break;
      case Phase::Hold:
        // The pause includes the fade in: a pause of 4 with a fade of 1 second leaves the full
        // picture up for 3.
        if (HoldGoesOn(Config.titlePause, start_)) break;
        StartCrossFade();
        return StepResult::Again;
      case Phase::CrossFade: level_ = FadeStep(now - crossStart_, Config.titleFade); break;
    }
    return StepResult::Pump;
  }

  void HandleInput(ScreenStack&) override {
    const bool taken = TakeKeyOrClick();
    switch (phase_) {
      case Phase::FadeIn:
        // A key here only skips to the full picture; another is needed to leave the hold.
        if (taken || level_ >= 256) phase_ = Phase::Hold;
        break;
      case Phase::Hold:
        if (taken) StartCrossFade();
        break;
      case Phase::CrossFade:
        if (taken || level_ >= 256) Finish();
        break;
      case Phase::Black: break;
    }
  }

  void Leave() override { FreePicture(picture_); }

 private:
  enum class Phase { Black, FadeIn, Hold, CrossFade };

  void StartCrossFade() {
    // Seeds rand with the clock in whole seconds, so the sequence depends on when the hold ended.
    std::srand(platform::Milliseconds() / 1000);
    crossStart_ = GetTicks();
    // The next Draw comes before the next Tick; a level left at 256 would show the cross-fade at
    // its end first.
    level_ = 0;
    phase_ = Phase::CrossFade;
  }

  ScreenPages& pages_;
  Picture picture_;
  Phase phase_ = Phase::Black;
  int32_t start_ = 0, crossStart_ = 0;
  int level_ = 0;
  bool holdShown_ = false;
};

}  // namespace

std::unique_ptr<Screen> TitleScreen(ScreenPages& pages) { return std::make_unique<Title>(pages); }

}  // namespace kova
