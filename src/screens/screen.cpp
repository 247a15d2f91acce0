// The stack of screens.
#include "screens/screen.h"

#include <cstring>
#include <utility>

#include "base/report.h"
#include "display/input.h"

namespace kova {

// Runs the screens' life cycle on a stack and holds the input and timing helpers their phases
// share. Push stores a screen before entering it, so its Enter can already push another on top;
// Pop takes it off the stack before Leave.
void ScreenStack::Push(std::unique_ptr<Screen> screen) {
  Screen* entered = screen.get();
  screens_.push_back(std::move(screen));
  entered->Enter(*this);
}

void ScreenStack::Pop(bool resume) {
  if (screens_.empty()) return;
  std::unique_ptr<Screen> top = std::move(screens_.back());
  screens_.pop_back();
  top->Leave();
  if (resume && !screens_.empty()) screens_.back()->Resume(*this);
}

void ScreenStack::Clear() {
  while (!screens_.empty()) Pop(false);
}

void CopyFrame(const Frame& to, const Frame& from) {
  if (to.Empty() || from.Empty()) return;
  std::memcpy(to.pixels, from.pixels, sizeof(uint32_t) * kFramePixels);
}

bool TakeKeyOrClick() {
  if (InputState.lastKey == 0 && InputState.clickX == -1) return false;
  InputState.lastKey = 0;
  InputState.clickX = -1;
  return true;
}

bool HoldGoesOn(int pause, int32_t start) {
  // 64 bits keep a large pause from overflowing; a pause of 3 lasts 150 ticks.
  const int64_t left = int64_t{pause} * 50 - (GetTicks() - start);
  if (left <= 0) return false;
  WakeWithinTicks(left);
  return true;
}

int FadeStep(int ticks, float seconds) {
  if (!(seconds > 0.0f)) return 256;
  // A fade of 2 seconds reaches 256 after 100 ticks. The limits below keep the cast within int.
  double step = ticks * 5.12 / static_cast<double>(seconds);
  if (step >= 1e6) return 1000000;
  if (step <= -1e6) return -1000000;
  return static_cast<int>(step);
}

}  // namespace kova
