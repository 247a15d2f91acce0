// The outro picture screen.
#include "screens/outro.h"

#include <cstdint>
#include <cstring>

#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/music.h"

namespace kova {

namespace {

// Shows one full-frame picture in three phases: cross-fade in, hold, fade to black with the music.
// Tick turns the clock into level_, Draw composes from phase_ and level_, and HandleInput moves to
// the next phase on a key, a click or a level of 256. Because HandleInput runs between Tick and
// the next Draw, the fades are drawn with levels up to 255 only. With the 3D outro following, the
// last phase is left out and Leave hands the picture on.
class OutroPicture final : public Screen {
 public:
  OutroPicture(ScreenPages& pages, bool outro3dFollows) : pages_(pages), outro3dFollows_(outro3dFollows) {}

  void Enter(ScreenStack&) override {
    if (!Config.outroPic[0] || Config.outroPause == 0) return End();
    picture_ = LoadPicture(Config.outroPic);
    if (!picture_.pixels) return End();
    // The fades and copies run over kFramePixels pixels, so a picture of another size cannot be
    // used. loaded_ is still false here, which keeps Leave from copying the screen page.
    if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
      ReportException("Illegal width/height in outropic!");
      return End();
    }
    loaded_ = true;
    RequestCursor(platform::kCursorArrow);
    start_ = GetTicks();
  }

  const uint32_t* Draw() override {
    switch (phase_) {
      case Phase::CrossFadeIn:
        CrossFade(screen(), picture_.pixels, pages_.article.pixels, FadeCurve(255 - level_), kFramePixels);
        return screen();
      case Phase::Hold:
        // The picture stands still, so it is composed once; the later steps present nothing.
        if (holdShown_) return nullptr;
        holdShown_ = true;
        std::memcpy(screen(), picture_.pixels, sizeof(uint32_t) * kFramePixels);
        return screen();
      case Phase::FadeOut:
        std::memset(screen(), 0, sizeof(uint32_t) * kFramePixels);
        SubtractiveFade(screen(), picture_.pixels, level_, kFramePixels);
        // The factor is 1/255: level 51 leaves the music at 0.8 of its volume, level 255 at 0.
        SetMusicVolumeFactor(1.0f - static_cast<float>(level_) * 0.003921569f);
        return screen();
    }
    return nullptr;
  }

  StepResult Tick(ScreenStack&) override {
    const int32_t now = GetTicks();
    switch (phase_) {
      case Phase::CrossFadeIn: level_ = FadeStep(now - start_, Config.outroFade); break;
      case Phase::Hold:
        // The pause counts from the start of the cross-fade: a pause of 5 after a fade of 2
        // seconds holds the full picture for 3.
        if (HoldGoesOn(Config.outroPause, start_)) break;
        EndHold();
        return StepResult::Again;
      case Phase::FadeOut: level_ = FadeStep(now - fadeStart_, Config.outroFade); break;
    }
    return StepResult::Pump;
  }

  void HandleInput(ScreenStack&) override {
    const bool taken = TakeKeyOrClick();
    switch (phase_) {
      case Phase::CrossFadeIn:
        if (taken || level_ >= 256) phase_ = Phase::Hold;
        break;
      case Phase::Hold:
        if (taken) EndHold();
        break;
      case Phase::FadeOut:
        if (taken || level_ >= 256) End();
        break;
    }
  }

  void Leave() override {
    FreePicture(picture_);
    if (loaded_ && outro3dFollows_) CopyFrame(pages_.article, pages_.screen);
  }

 private:
  enum class Phase { CrossFadeIn, Hold, FadeOut };

  // With the 3D outro following, the picture stays on screen for it.
  void EndHold() {
    if (outro3dFollows_) return End();
    fadeStart_ = GetTicks();
    // Draw comes before the next Tick, so the level left from the cross-fade would otherwise be
    // drawn as the end of this fade.
    level_ = 0;
    phase_ = Phase::FadeOut;
  }
  void End() { Finish(); }
  uint32_t* screen() const { return pages_.screen.pixels; }

  ScreenPages& pages_;
  const bool outro3dFollows_;
  Picture picture_;
  bool loaded_ = false;
  Phase phase_ = Phase::CrossFadeIn;
  int32_t start_ = 0, fadeStart_ = 0;
  int level_ = 0;
  bool holdShown_ = false;
};

}  // namespace

std::unique_ptr<Screen> OutroPictureScreen(ScreenPages& pages, bool outro3dFollows) {
  return std::make_unique<OutroPicture>(pages, outro3dFollows);
}

}  // namespace kova
