// The public headless inspection calls; with the SDL backend they do nothing.
#include "platform/headless/headless.h"

namespace kova::platform {

using detail::ActiveHeadless;

// Asking for the headless driver starts the platform when nothing has yet, so this may be a
// program's first platform call. On failure the reason is left in LastError.
bool LoadScript(const std::string& text) {
  auto* h = ActiveHeadless();
  if (!h) {
    detail::SetLastError("scripts need the headless backend");
    return false;
  }
  std::string error;
  if (!h->LoadScript(text, &error)) {
    detail::SetLastError(error);
    return false;
  }
  return true;
}

void InjectEvent(const Event& event) {
  if (auto* h = ActiveHeadless()) h->Inject(event);
}

std::vector<uint32_t> PresentedFrame() {
  auto* h = ActiveHeadless();
  // Without a headless driver the vector is empty, not 640 x 480 black pixels, so check its size
  // before indexing.
  return h ? h->PresentedFrame() : std::vector<uint32_t>{};
}

bool SnapFrame(const char* path) {
  auto* h = ActiveHeadless();
  if (!h) return false;
  std::vector<uint32_t> frame = h->PresentedFrame();
  std::string error;
  // The size is fixed, so the frame must hold 640 * 480 = 307200 pixels. With alpha false, the top
  // byte of each pixel is ignored and the file is plain RGB.
  if (!WritePngFile(path, frame.data(), 640, 480, false, ToolOutputRules(), &error)) {
    detail::SetLastError(error);
    return false;
  }
  return true;
}

int PresentCount() {
  auto* h = ActiveHeadless();
  // Zero means either no present so far or no headless driver; the result does not tell them
  // apart.
  return h ? h->PresentCount() : 0;
}

void SetBackBufferPadding(int bytes) {
  if (auto* h = ActiveHeadless()) h->SetPadding(bytes);
}

void SetClientSize(int width, int height) {
  if (auto* h = ActiveHeadless()) h->SetClientSize(width, height);
}

void SetMinimised(bool minimised) {
  if (auto* h = ActiveHeadless()) h->SetMinimised(minimised);
}

WindowRecord SplashRecord() {
  auto* h = ActiveHeadless();
  return h ? h->Splash() : WindowRecord{};
}

WindowRecord DialogRecord() {
  auto* h = ActiveHeadless();
  return h ? h->Dialog() : WindowRecord{};
}

int CurrentCursor() {
  auto* h = ActiveHeadless();
  return h ? h->Cursor() : 0;
}

void SetHeadlessFailure(const std::string& operation, bool fail) {
  if (auto* h = ActiveHeadless()) h->SetFailure(operation, fail);
}

void AdvanceClock(uint32_t ms) {
  if (auto* h = ActiveHeadless()) h->Advance(ms);
}

}  // namespace kova::platform
