// A screen as an object run by the program's one loop (app/loop.h), and the stack of screens
// the loop runs: a screen opens another (the menu a topic, the viewer its help) by pushing it,
// and goes on when it ends.
//
// One step of the loop, for the screen on top:
//   Draw        compose what the screen shows now; the frame to present, or null for none
//   Tick        after the present: advance by the clock; Pump, or Again to step at once
//               (a phase ended with nothing to wait for, as a hold that is already over)
//   (the pump)  events; the program's end ends every screen here, once, for all of them
//   HandleEvent each event of a window of the screen's own (the splash, the setup dialog)
//   HandleInput what the pump gathered in InputState
// Enter runs when the screen is pushed, Resume when a screen it pushed has ended, Leave when it
// ends (finished, or the program ends).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/frame.h"
#include "platform/platform.h"

namespace kova {

enum class StepResult { Pump, Again };

// The 640 x 480 pages the screens share, made with the magazine: `menu` is the picture on
// screen that the next one fades from (the menu's, the page shown last), `article` the page
// composed, `screen` the frame of a fade between the two.
struct ScreenPages {
  Frame menu, article, screen;
};
// Copies a whole 640 x 480 page into another; nothing when either is missing.
void CopyFrame(const Frame& to, const Frame& from);

class ScreenStack;

class Screen {
 public:
  virtual ~Screen() = default;
  virtual void Enter(ScreenStack&) {}
  virtual const uint32_t* Draw() { return nullptr; }
  virtual StepResult Tick(ScreenStack&) { return StepResult::Pump; }
  virtual void HandleEvent(const platform::Event&) {}
  virtual void HandleInput(ScreenStack&) {}
  virtual void Resume(ScreenStack&) {}
  virtual void Leave() {}

  bool Finished() const { return finished_; }

 protected:
  void Finish() { finished_ = true; }

 private:
  bool finished_ = false;
};

// The screens running, the top one last. The loop owns it; screens push onto it.
class ScreenStack {
 public:
  // Pushes the screen and enters it.
  void Push(std::unique_ptr<Screen> screen);
  Screen* Top() const { return screens_.empty() ? nullptr : screens_.back().get(); }
  bool Empty() const { return screens_.empty(); }
  // Leaves and drops the top screen; the one below resumes unless `resume` is false.
  void Pop(bool resume = true);
  // Leaves every screen, top first (the program ends).
  void Clear();

 private:
  std::vector<std::unique_ptr<Screen>> screens_;
};

// A key or a click, consumed: true when there was one (the fades and holds end on it).
bool TakeKeyOrClick();
// A picture's hold of `pause` x 50 ticks from `start`: false when it is over; while it lasts,
// the pump's next idle wait ends with it.
bool HoldGoesOn(int pause, int32_t start);
// The step of a fade of `seconds` after `ticks` ticks: trunc(ticks x 5.12 / seconds); a fade
// of no length (or less) is over at once (256).
int FadeStep(int ticks, float seconds);

}  // namespace kova
