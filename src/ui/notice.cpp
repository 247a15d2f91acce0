// The notice layer: ShowNotice prepares NoticePage and the state that BlendNotice fades over a frame.
#include "ui/notice.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "display/framebuffer.h"
#include "picture/picture.h"
#include "text/text.h"
#include "ui/interface_pictures.h"

namespace kova {

NoticeState Notice;
NoticePicture NoticeBackground;
NoticePicture HelpOverlayPicture;
int HelpOverlayStrength = 50;

namespace {

// Copies columns x0..x1-1 of rows y0..y1-1 of a picture to the same place in the page, clipped
// to both.
void CopyRect(uint32_t* page, const NoticePicture& from, int x0, int y0, int x1, int y1) {
  if (!page || !from.pixels) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min({x1, kFrameWidth, from.width});
  y1 = std::min({y1, kFrameHeight, from.height});
  for (int y = y0; y < y1; ++y)
    std::memcpy(page + y * kFrameWidth + x0, from.pixels + static_cast<int64_t>(y) * from.width + x0,
                sizeof(uint32_t) * std::max(0, x1 - x0));
}

}  // namespace

void ShowNotice(NoticeKind kind, const char* line1, const char* line2) {
  if (kind == NoticeKind::Message) {
    if (NoticePage && MenuPage) std::memcpy(NoticePage, MenuPage, sizeof(uint32_t) * kFramePixels);
    ResetText(NoticePage, kFrameWidth, kFrameHeight);
    SelectFont("Verdana", 1, 0, 0);
    SetTextSize(12);
    SetTextColor(255, 255, 255);
    int w = std::max(TextWidth(line1), TextWidth(line2));
    CopyRect(NoticePage, NoticeBackground, 20, 25, w + 24, 54);
    Write(line1, 20, 35);
    Write(line2, 20, 50);
    Notice.strength = 100;
    Notice.kind = NoticeKind::Message;
  } else if (kind == NoticeKind::HelpOverlay) {
    CopyRect(NoticePage, HelpOverlayPicture, 0, 0, kFrameWidth, kFrameHeight);
    Notice.strength = HelpOverlayStrength;
    Notice.kind = NoticeKind::HelpOverlay;
  } else {
    Notice.kind = NoticeKind::None;
  }
  Notice.startTime = GetTicks();
}

int NoticeLevel(int strength, int32_t t) {
  int a;
  if (t > 150) {
    a = 0;
  } else if (t >= 101) {
    a = 255 + ((100 - t) * 255) / 50;
  } else if (t <= 50) {
    a = (t * 255) / 50;
  } else {
    a = 255;
  }
  a = std::min(std::max(a, 0), 255);
  // The strength's 1% is the single-precision 0.01 (0.0099999998), so that 100% of 255
  // stays just below 255.
  const double level = strength * static_cast<double>(0.01f) * a;
  return static_cast<int>(level);
}

void BlendNotice(uint32_t* frame) {
  if (Notice.startTime == 0 || frame == nullptr || NoticePage == nullptr) return;
  const int f = NoticeLevel(Notice.strength, GetTicks() - Notice.startTime);
  CrossFade(frame, frame, NoticePage, f, kFramePixels);
}

bool NoticeActive() {
  if (Notice.startTime == 0) return false;
  if (GetTicks() - Notice.startTime > 150) Notice.startTime = 0;
  return true;
}

void ResetNotice() {
  Notice = NoticeState{};
  NoticeBackground = NoticePicture{};
  HelpOverlayPicture = NoticePicture{};
  HelpOverlayStrength = 50;
}

void ResetUi() {
  ResetNotice();
  FreeInterfacePictures();
}

}  // namespace kova
