// The headless driver: windows as records, a virtual clock advanced by the pump, script events.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kova::platform::detail {
namespace {

// Largest KOVA_SCRIPT read; a script is a few lines of text.
constexpr size_t kMaxScriptBytes = 64u << 20;

}  // namespace

// The caller owns the returned driver. A null result means a setting was malformed, and `error`
// then says which one.
Driver* StartHeadlessDriver(std::string* error) {
  auto* d = new HeadlessDriver;
  if (!d->Start(error)) {
    delete d;
    return nullptr;
  }
  return d;
}

// An unset or empty variable leaves the member's default in place. The checks stop at the first
// bad value, and the settings store is reset last, so a failed start never touches it.
bool HeadlessDriver::Start(std::string* error) {
  if (const char* step = std::getenv("KOVA_HEADLESS_STEP_MS"); step && *step) {
    char* end = nullptr;
    long v = std::strtol(step, &end, 10);
    // `*end` rejects trailing text such as "10ms". A number too large for long comes back as the
    // largest or smallest long, which the range test turns away.
    if (*end || v < 1 || v > 1000) {
      *error = std::string("KOVA_HEADLESS_STEP_MS must be a whole number from 1 to 1000, not '") + step + "'";
      return false;
    }
    stepMs_ = static_cast<int>(v);
  }
  if (const char* depth = std::getenv("KOVA_HEADLESS_DEPTH"); depth && *depth) {
    std::string s = depth;
    if (s != "15" && s != "16" && s != "24" && s != "32") {
      *error = "KOVA_HEADLESS_DEPTH must be 15, 16, 24 or 32, not '" + s + "'";
      return false;
    }
    desktopDepth_ = std::atoi(depth);
  }
  if (const char* lt = std::getenv("KOVA_LOCALTIME"); lt && *lt) {
    int h = -1, m = -1;
    char extra = 0;
    // The %c is there to catch leftovers: "12:3x" has the right length but converts three items
    // instead of two, so it is refused. The length test refuses "9:30".
    if (std::strlen(lt) != 5 || std::sscanf(lt, "%2d:%2d%c", &h, &m, &extra) != 2 || h < 0 || h > 23 ||
        m < 0 || m > 59) {
      *error = std::string("KOVA_LOCALTIME must be HH:MM, not '") + lt + "'";
      return false;
    }
    localTime_ = LocalTime{h, m, 0};
  }
  if (const char* path = std::getenv("KOVA_SCRIPT"); path && *path) {
    std::string text;
    if (ReadHostFile(path, kMaxScriptBytes, &text) != HostRead::Ok) {
      *error = std::string("KOVA_SCRIPT: cannot read '") + path + "'";
      return false;
    }
    // Base 0 makes the script's times count from the start of the virtual clock.
    if (!ParseScript(text, std::string("KOVA_SCRIPT ") + path, 0, &script_, error)) return false;
  }
  if (const char* out = std::getenv("KOVA_AUDIO_OUT"); out && *out) wavPath_ = out;
  // Operations made to fail from the start, for whole-program fault runs: a comma list such
  // as "audio" (no sound device) or "window" (no display).
  if (const char* fail = std::getenv("KOVA_HEADLESS_FAIL"); fail && *fail) {
    std::string list = fail;
    // Each pass takes the text up to the next comma or the end. Empty items are skipped, so
    // "audio,,window" yields two names, and a trailing comma adds none.
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      if (end > at) failing_.insert(list.substr(at, end - at));
      at = end + 1;
    }
  }
  const char* settings = std::getenv("KOVA_SETTINGS");
  ResetSettingsStore(settings ? settings : "");
  return true;
}

// A driver destroyed with audio still open gets its WAV header filled in and the file committed
// here.
HeadlessDriver::~HeadlessDriver() { CloseAudio(); }

// ---------------------------------------------------------------- video

PixelFormat HeadlessDriver::DesktopFormat() {
  PixelFormat f;
  switch (desktopDepth_) {
    // Depth 15 still occupies 16 bits per pixel, with five bits per channel; depth 16 gives green
    // a sixth bit.
    case 15: f = {16, 0x7C00, 0x03E0, 0x001F}; break;
    case 16: f = {16, 0xF800, 0x07E0, 0x001F}; break;
    case 24: f = {24, 0xFF0000, 0x00FF00, 0x0000FF}; break;
    default: f = {32, 0xFF0000, 0x00FF00, 0x0000FF}; break;
  }
  return f;
}

void HeadlessDriver::DesktopSize(int* width, int* height) {
  *width = 1024;
  *height = 768;
}

void HeadlessDriver::UsableDesktop(int* x, int* y, int* width, int* height) {
  *x = *y = 0;
  DesktopSize(width, height);
}

// Sets the last error itself, so callers can simply return false. When `op` is not set to fail,
// the last error is left alone.
bool HeadlessDriver::Failing(const char* op) const {
  if (!failing_.count(op)) return false;
  SetLastError(std::string("headless: '") + op + "' made to fail");
  return true;
}

bool HeadlessDriver::CreateMainWindow(const char*, int x, int y, int width, int height, bool windowed) {
  if (Failing("window")) return false;
  if (width <= 0 || height <= 0) {
    SetLastError("main window size must be positive");
    return false;
  }
  mainExists_ = true;
  mainShown_ = false;
  windowed_ = windowed;
  minimised_ = false;
  mainX_ = x;
  mainY_ = y;
  clientW_ = width;
  clientH_ = height;
  return true;
}

void HeadlessDriver::ShowMainWindow() {
  // Repeated calls queue one Refresh per created window, because CreateMainWindow is what clears
  // mainShown_.
  if (!mainExists_ || mainShown_) return;
  mainShown_ = true;
  // A window that appears must draw itself, as a desktop asks it to.
  Event e;
  e.type = EventType::Refresh;
  e.window = kMainWindow;
  queue_.push_back(e);
}

// The picture keeps its client size here, so scripted positions mean the same in both modes.
bool HeadlessDriver::SetMainWindowFullScreen(bool fullScreen) {
  if (!mainExists_) return false;
  windowed_ = !fullScreen;
  return true;
}

bool HeadlessDriver::MainWindowPlacement(int* x, int* y, int* width, int* height) {
  if (!mainExists_) return false;
  *x = mainX_;
  *y = mainY_;
  *width = clientW_;
  *height = clientH_;
  // The outputs are filled even when the client area is empty and the result is false.
  return clientW_ > 0 && clientH_ > 0;
}

void HeadlessDriver::DestroyMainWindow() {
  if (!mainExists_) return;
  // This drops the video device too, so a later window needs OpenVideoDevice before
  // CreateBackBuffer. The last presented frame survives and can still be read.
  DestroyBackBuffer();
  mainExists_ = false;
  mainShown_ = false;
  Event quit;
  quit.type = EventType::Quit;
  quit.window = kMainWindow;
  // The early return above means a second call queues no second Quit.
  queue_.push_back(quit);
}

void HeadlessDriver::ClientSize(int* width, int* height) {
  *width = mainExists_ && !minimised_ ? clientW_ : 0;
  *height = mainExists_ && !minimised_ ? clientH_ : 0;
}

bool HeadlessDriver::OpenVideoDevice() {
  if (Failing("device")) return false;
  if (!mainExists_) {
    SetLastError("no main window");
    return false;
  }
  device_ = true;
  return true;
}

bool HeadlessDriver::CreateBackBuffer(int width, int height, int depth) {
  if (Failing("backbuffer")) return false;
  if (!device_) {
    SetLastError("no video device");
    return false;
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192 ||
      (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
    SetLastError("unsupported back buffer");
    return false;
  }
  backW_ = width;
  backH_ = height;
  backDepth_ = depth;
  // padding_ widens each row beyond its visible pixels, which exposes drawing code that ignores
  // the pitch. With 2 bytes per pixel, 640 pixels and 8 bytes of padding give 1288. A change
  // through SetPadding takes effect at the next CreateBackBuffer.
  backPitch_ = width * BytesPerPixel(depth) + padding_;
  back_.assign(static_cast<size_t>(backPitch_) * height, 0);
  return true;
}

void HeadlessDriver::DestroyBackBuffer() {
  back_.clear();
  back_.shrink_to_fit();
  device_ = false;
  locked_ = false;
}

bool HeadlessDriver::LockBackBuffer(void** pixels, int* pitch) {
  // A second lock fails until UnlockBackBuffer. Failing is tested last, so its error is set only
  // when the lock would otherwise have succeeded.
  if (back_.empty() || locked_ || Failing("lock")) return false;
  locked_ = true;
  *pixels = back_.data();
  *pitch = backPitch_;
  return true;
}

void HeadlessDriver::PresentBackBuffer() {
  if (back_.empty() || !mainExists_ || minimised_ || clientW_ < 1 || clientH_ < 1) return;
  // A copy, not a swap: the back buffer keeps its contents, and later drawing cannot alter the
  // presented frame. Size, depth and pitch are copied with it because CreateBackBuffer may change
  // them before the next present.
  front_ = back_;
  frontW_ = backW_;
  frontH_ = backH_;
  frontDepth_ = backDepth_;
  frontPitch_ = backPitch_;
  ++presentCount_;
}

// The result is 640 by 480 whatever was presented: a larger frame is cropped to its top left
// corner, a smaller one leaves the rest zero, and before the first present all of it is zero.
std::vector<uint32_t> HeadlessDriver::PresentedFrame() const {
  std::vector<uint32_t> frame(640 * 480, 0);
  if (front_.empty()) return frame;
  int w = frontW_ < 640 ? frontW_ : 640, h = frontH_ < 480 ? frontH_ : 480;
  for (int y = 0; y < h; ++y)
    ExpandRow(frontDepth_, front_.data() + static_cast<size_t>(y) * frontPitch_, &frame[y * 640], w);
  return frame;
}

bool HeadlessDriver::CreateSplashWindow(const uint32_t* pixels, int width, int height,
                                        const std::vector<uint8_t>& mask) {
  if (Failing("splash")) return false;
  // The mask is either empty or holds one entry per pixel.
  if (!pixels || width <= 0 || height <= 0 ||
      (!mask.empty() && mask.size() != static_cast<size_t>(width) * height)) {
    SetLastError("bad splash picture");
    return false;
  }
  // Starting from a blank record keeps nothing of an earlier splash.
  splash_ = WindowRecord{};
  splash_.exists = true;
  splash_.width = width;
  splash_.height = height;
  splash_.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  splash_.mask = mask;
  return true;
}

bool HeadlessDriver::CreateDialogWindow(const char* caption, int width, int height) {
  if (Failing("dialog")) return false;
  if (width <= 0 || height <= 0) {
    SetLastError("bad dialog size");
    return false;
  }
  dialog_ = WindowRecord{};
  dialog_.exists = true;
  dialog_.caption = caption ? caption : "";
  dialog_.width = width;
  dialog_.height = height;
  return true;
}

void HeadlessDriver::PresentDialog(const uint32_t* pixels, int width, int height) {
  // A picture of another size is dropped, so dialog_.pixels is either empty or exactly width times
  // height. Fire checks for that before saving it.
  if (!dialog_.exists || !pixels || width != dialog_.width || height != dialog_.height) return;
  dialog_.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
}

// Negative sizes become 0, and the Size event carries the clamped values. With either side at 0,
// PresentBackBuffer does nothing.
void HeadlessDriver::SetClientSize(int width, int height) {
  clientW_ = width < 0 ? 0 : width;
  clientH_ = height < 0 ? 0 : height;
  Event e;
  e.type = EventType::Size;
  e.window = kMainWindow;
  e.width = clientW_;
  e.height = clientH_;
  queue_.push_back(e);
}

// Queues Activate before Size. clientW_ and clientH_ are not changed, so restoring the window
// reports its former size.
void HeadlessDriver::SetMinimised(bool minimised) {
  minimised_ = minimised;
  Event a;
  a.type = EventType::Activate;
  a.window = kMainWindow;
  a.minimised = minimised;
  queue_.push_back(a);
  Event s;
  s.type = EventType::Size;
  s.window = kMainWindow;
  s.minimised = minimised;
  s.width = minimised ? 0 : clientW_;
  s.height = minimised ? 0 : clientH_;
  queue_.push_back(s);
}

// ---------------------------------------------------------------- events

bool HeadlessDriver::PollEvent(Event* event) {
  if (queue_.empty()) return false;
  *event = queue_.front();
  queue_.pop_front();
  return true;
}

// The wait argument is ignored: each call moves the clock by stepMs_, whatever real time passes.
// Audio for the step is mixed before its script events are queued. Time added through Advance
// pulls no audio, but script events it made due fire here.
void HeadlessDriver::PumpStep(int) {
  elapsed_ += static_cast<uint64_t>(stepMs_);
  PullAudio(static_cast<uint64_t>(stepMs_));
  if (TakeEndSignal()) queue_.push_back(EndSignalEvent(dialog_.exists, mainExists_, splash_.exists));
  while (nextScript_ < script_.size() && script_[nextScript_].time <= elapsed_) {
    // `e` refers into script_, so nothing Fire does may replace that vector.
    const ScriptEvent& e = script_[nextScript_++];
    // Counts as closed even if Fire finds no window to receive the event.
    if (e.kind == ScriptEvent::Close) scriptClosed_ = true;
    Fire(e);
  }
  // A script that ran out without closing would leave the program running for ever.
  if (!scriptClosed_ && !script_.empty() && nextScript_ == script_.size() &&
      elapsed_ >= script_.back().time + kScriptGraceMs) {
    // Set before firing so this happens once. With the last event at 5000 ms, it comes at the
    // first step that reaches 65000 ms.
    scriptClosed_ = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "headless: the script ended without close; closing the window after %d virtual "
                  "seconds",
                  static_cast<int>(kScriptGraceMs / 1000));
    Log(LogCategory::Test, LogPriority::Warn, line);
    ScriptEvent close;
    close.kind = ScriptEvent::Close;
    Fire(close);
  }
}

// Scripted input goes to one window: a dialog takes it before the splash, and the splash before
// the main window.
WindowId HeadlessDriver::WindowUp() const {
  if (dialog_.exists) return kDialogWindow;
  if (splash_.exists) return kSplashWindow;
  if (mainExists_) return kMainWindow;
  return kNoWindow;
}

void HeadlessDriver::Fire(const ScriptEvent& s) {
  // Snapshots are written at once instead of being queued. They show what was last presented, not
  // the effect of input events still waiting in the queue, and they work with no window up.
  if (s.kind == ScriptEvent::Snap || s.kind == ScriptEvent::SnapWindow) {
    std::string why;
    std::vector<uint32_t> frame = PresentedFrame();
    int width = 640, height = 480;
    // snapwindow: the dialog or the splash when one is up, at its own size.
    const WindowRecord* up = dialog_.exists ? &dialog_ : splash_.exists ? &splash_ : nullptr;
    // A dialog that has not been presented yet has no pixels and fails the size test, so the 640
    // by 480 main frame is saved instead.
    if (s.kind == ScriptEvent::SnapWindow && up && up->width > 0 && up->height > 0 &&
        up->pixels.size() == static_cast<size_t>(up->width) * static_cast<size_t>(up->height)) {
      frame = up->pixels;
      width = up->width;
      height = up->height;
    }
    if (!WritePngFile(s.file, frame.data(), width, height, false, ToolOutputRules(), &why))
      Log(LogCategory::Test, LogPriority::Error,
          ("KOVA_SCRIPT line " + std::to_string(s.line) + ": cannot write '" + s.file + "': " + why).c_str());
    return;
  }
  WindowId w = WindowUp();
  // Input that comes due while no window exists is dropped, not kept for a later one.
  if (w == kNoWindow) return;
  Event e;
  e.window = w;
  e.x = s.x;
  e.y = s.y;
  switch (s.kind) {
    case ScriptEvent::Key:
      e.type = EventType::KeyDown;
      e.vk = s.vk;
      e.shift = s.shift;
      e.alt = s.alt;
      queue_.push_back(e);
      break;
    case ScriptEvent::Click:
    // One script line becomes a press and a release at the same position. `buttons` is 0 on the
    // release, so that event does not tell left from right.
    case ScriptEvent::RightClick:
      e.type = EventType::ButtonDown;
      e.buttons = s.kind == ScriptEvent::Click ? kButtonLeft : kButtonRight;
      queue_.push_back(e);
      e.type = EventType::ButtonUp;
      e.buttons = 0;
      queue_.push_back(e);
      break;
    case ScriptEvent::Move:
      e.type = EventType::MouseMove;
      queue_.push_back(e);
      break;
    case ScriptEvent::Wheel:
      e.type = EventType::Wheel;
      e.wheel = s.wheel;
      queue_.push_back(e);
      break;
    case ScriptEvent::Close:
      e.type = EventType::Close;
      queue_.push_back(e);
      break;
    // Handled by the early return above.
    case ScriptEvent::Snap:
    case ScriptEvent::SnapWindow: break;
  }
}

bool HeadlessDriver::LoadScript(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  // Parsing into a separate list leaves the pending script intact on failure. Times count from
  // now: a line at 500 loaded when elapsed_ is 2000 fires at 2500.
  if (!ParseScript(text, "script", elapsed_, &events, error)) return false;
  // Merge with what is still pending, keeping time order (stable for equal times).
  std::vector<ScriptEvent> merged(script_.begin() + static_cast<long>(nextScript_), script_.end());
  // New events go after pending ones, so at equal times the stable sort lets the older script act
  // first.
  merged.insert(merged.end(), events.begin(), events.end());
  std::stable_sort(merged.begin(), merged.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
  script_ = std::move(merged);
  // The merged list holds only events that have not fired, so reading restarts at its beginning.
  nextScript_ = 0;
  // Lets the grace-period close apply again, even if an earlier script had already closed.
  scriptClosed_ = false;
  return true;
}

}  // namespace kova::platform::detail
