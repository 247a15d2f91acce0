// The notice layer: a two-line message box or the help overlay in a page of the layer's own,
// faded in and out over a frame by BlendNotice while it runs.
#pragma once

#include <cstdint>

#include "base/frame.h"

namespace kova {

// What the notice layer holds: the help overlay, a two-line message, or nothing.
enum class NoticeKind { None = -1, HelpOverlay = 0, Message = 1 };

// What ShowNotice prepared; BlendNotice reads it and NoticeActive ends it.
struct NoticeState {
  NoticeKind kind = NoticeKind::None;
  int strength = 0;       // percent
  int32_t startTime = 0;  // GetTicks() when shown; 0 = no notice running
};
extern NoticeState Notice;  // the one notice layer

// A picture the notices copy from: pixels 0x00RRGGBB, rows top down.
struct NoticePicture {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};
// The full-screen background ("_full.jpg") and the help overlay ("_help_ov.jpg"), both loaded
// at start-up; a notice drawn before they are set copies nothing from them.
extern NoticePicture NoticeBackground;
extern NoticePicture HelpOverlayPicture;
// The configured help overlay strength in percent ("!helpoverlay" "fade", 50 by default).
extern int HelpOverlayStrength;

// Makes the layer's 640 x 480 page; `base`, the menu's page, is what a two-line notice stands
// over. False when the memory is not there. EndNoticeLayer frees the page.
bool StartNoticeLayer(const Frame& base);
void EndNoticeLayer();
// The layer's page (empty before StartNoticeLayer).
Frame NoticeFrame();

// Message: the base frame, then a box of the background behind line1 at (20, 35) and line2 at
// (20, 50) in bold Verdana 12 white, strength 100. HelpOverlay: the help overlay, its configured
// strength. Any other kind: no layer. The start time is now in every case. A message leaves the
// text state on the layer's page.
void ShowNotice(NoticeKind kind, const char* line1, const char* line2);

// The notice level at t ticks after its start: the fade-in over 50 ticks, 50 ticks full, the
// fade-out until tick 150, scaled by the strength in percent (100 gives at most 254).
int NoticeLevel(int strength, int32_t t);
// While a notice runs: frame = CrossFade(frame, the layer's page, NoticeLevel(strength, now -
// start)); the frame is a whole 640 x 480 one.
void BlendNotice(const Frame& frame);
// 0 when no notice runs; otherwise 1, and a notice past its 150 ticks ends (start time 0).
bool NoticeActive();

// Notice, pictures and strength back to their start-up values.
void ResetNotice();
// Every global of the ui library back to its start: the notice, its page (freed) and the
// interface pictures (freed). For tests.
void ResetUi();

}  // namespace kova
