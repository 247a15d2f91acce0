// The notice layer: ShowNotice prepares the layer's page and the state that BlendNotice fades over a frame.
#include "ui/notice.h"

#include <algorithm>
#include <cstring>

#include "base/frame.h"
#include "base/report.h"
#include "picture/picture.h"
#include "text/text.h"
#include "ui/interface_pictures.h"

namespace kova {

NoticeState Notice;
NoticePicture NoticeBackground;
NoticePicture HelpOverlayPicture;
int HelpOverlayStrength = 50;

namespace {

// The layer's own page, and the frame a two-line notice stands over.
struct NoticeLayer {
  FramePage page;
  Frame base;
};
NoticeLayer gLayer;

// Copies columns x0..x1-1 of rows y0..y1-1 of a picture to the same place in the page, clipped
// to both.
void CopyRect(const Frame& page, const NoticePicture& from, int x0, int y0, int x1, int y1) {
  if (page.Empty() || !from.pixels) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min({x1, page.width, from.width});
  y1 = std::min({y1, page.height, from.height});
  for (int y = y0; y < y1; ++y)
    std::memcpy(page.Row(y) + x0, from.pixels + static_cast<int64_t>(y) * from.width + x0,
                sizeof(uint32_t) * std::max(0, x1 - x0));
}

}  // namespace

bool StartNoticeLayer(const Frame& base) {
  gLayer.base = base;
  return gLayer.page.Allocate();
}

void EndNoticeLayer() { gLayer = NoticeLayer{}; }

Frame NoticeFrame() { return gLayer.page.frame(); }

void ShowNotice(NoticeKind kind, const char* line1, const char* line2) {
  const Frame page = gLayer.page.frame();
  if (kind == NoticeKind::Message) {
    if (!page.Empty() && !gLayer.base.Empty())
      CopyPicture(page, 0, 0, gLayer.base.pixels, kFrameWidth, kFrameHeight);
    ResetText(page);
    SelectFont("Verdana", 1, 0, 0);
    SetTextSize(12);
    SetTextColor(255, 255, 255);
    int w = std::max(TextWidth(line1), TextWidth(line2));
    CopyRect(page, NoticeBackground, 20, 25, w + 24, 54);
    Write(line1, 20, 35);
    Write(line2, 20, 50);
    Notice.strength = 100;
    Notice.kind = NoticeKind::Message;
  } else if (kind == NoticeKind::HelpOverlay) {
    CopyRect(page, HelpOverlayPicture, 0, 0, kFrameWidth, kFrameHeight);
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

void BlendNotice(const Frame& frame) {
  const Frame page = gLayer.page.frame();
  if (Notice.startTime == 0 || frame.Empty() || page.Empty()) return;
  const int f = NoticeLevel(Notice.strength, GetTicks() - Notice.startTime);
  CrossFade(frame.pixels, frame.pixels, page.pixels, f, kFramePixels);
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
  EndNoticeLayer();
  FreeInterfacePictures();
}

}  // namespace kova
