// The one loop of the program.
#include "app/loop.h"

#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/input.h"
#include "platform/platform.h"
#include "screens/music.h"
#include "ui/notice.h"

namespace kova {

namespace {

struct LoopState {
  void (*watch)() = nullptr;
  uint32_t lastPresent = 0;  // platform::Milliseconds() at the last present
  bool presented = false;
};
LoopState gLoop;  // the loop's pacing and the tests' watch

// Shows a frame, no sooner than one display refresh after the one before.
void ShowFrame(const uint32_t* frame) {
  const int interval = platform::RefreshIntervalMs();
  if (interval > 0 && gLoop.presented) {
    const uint32_t since = platform::Milliseconds() - gLoop.lastPresent;
    if (since < static_cast<uint32_t>(interval)) platform::SleepMs(interval - static_cast<int>(since));
  }
  Present(frame, kFramePixels);
  gLoop.lastPresent = platform::Milliseconds();
  gLoop.presented = true;
}

void Pump(Screen* top) {
  WakeWithin(MusicWakeMs());
  PumpMessages();
  UpdateMusic();
  for (const platform::Event& e : TakeWindowEvents())
    if (top) top->HandleEvent(e);
  // The notice of a screenshot stands over the menu's picture.
  std::string line1, line2;
  if (TakeScreenshotNotice(&line1, &line2) && !NoticeFrame().Empty())
    ShowNotice(NoticeKind::Message, line1.c_str(), line2.c_str());
  if (gLoop.watch) gLoop.watch();
}

}  // namespace

void RunScreen(std::unique_ptr<Screen> screen) {
  ScreenStack stack;
  stack.Push(std::move(screen));
  while (Screen* top = stack.Top()) {
    if (top->Finished()) {
      stack.Pop();
      continue;
    }
    if (const uint32_t* frame = top->Draw()) ShowFrame(frame);
    if (top->Finished()) continue;
    const StepResult step = top->Tick(stack);
    if (stack.Top() != top || top->Finished() || step == StepResult::Again) continue;
    Pump(top);
    if (QuitRequested) {
      stack.Clear();
      return;
    }
    top->HandleInput(stack);
  }
}

void PumpOnce() { Pump(nullptr); }

void SetPumpWatch(void (*watch)()) { gLoop.watch = watch; }

void ResetLoop() { gLoop = LoopState{}; }

}  // namespace kova
