// Backend selection and the public platform calls, forwarded to the driver in use.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/headless/headless.h"

namespace kova::platform {
namespace detail {
namespace {
// The backend in use: a plain pointer, ended by Shutdown only. A destructor run by exit()
// could call into a display connection that is already gone.
Driver* gDriver = nullptr;
std::string gLastError;    // reason of the last failure
// Only ActiveDriver looks at this; an explicit Init still tries again. A successful Init or
// Shutdown clears it.
bool gInitFailed = false;  // an Init failed; later calls do not retry
// The backends of a program without windows; one with windows names its own table.
const BackendEntry kOwnBackends[] = {{"headless", &StartHeadlessDriver}};
// The table is pointed to, not copied, so it must outlive its use here.
const BackendEntry* gBackends = kOwnBackends;  // the program's table of backends (Init)
int gBackendCount = 1;
LogSink gLogSink = nullptr;  // where Log sends lines; null: stderr
void* gLogSinkUser = nullptr;
}  // namespace

// The gate nearly every public call passes through: it starts the backend on first use and returns
// null once a start has failed. The flag keeps a program without a backend from repeating the
// whole start on each call.
Driver* ActiveDriver() {
  if (!gDriver && !gInitFailed) Init();
  return gDriver;
}

// The Kind check is what makes the downcast valid. Null covers both another backend and no
// backend, and the inspection calls turn it into their empty results.
HeadlessDriver* ActiveHeadless() {
  Driver* d = ActiveDriver();
  return d && d->Kind() == Backend::Headless ? static_cast<HeadlessDriver*>(d) : nullptr;
}

void SetLastError(const std::string& text) { gLastError = text; }

// A static inside the function is built on first use, so the list is ready even for a call made
// during another file's static initialisation. The two stores below work the same way.
std::vector<std::string>& MessageLogStore() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string>& OpenedTargetStore() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string>& OfferedFileStore() {
  static std::vector<std::string> log;
  return log;
}

// A null text or caption counts as empty, so caption "Setup" with text "no device" gives "Setup:
// no device", and a null caption gives ": no device".
void LogMessageBox(const char* text, const char* caption) {
  std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "");
  MessageLogStore().push_back(line);
  Log(LogCategory::Application, LogPriority::Info, line.c_str());
}
}  // namespace detail

// `user` is handed back to the sink untouched and is not owned here, so it must stay valid until
// the sink is replaced.
void SetLogSink(LogSink sink, void* user) {
  detail::gLogSink = sink;
  detail::gLogSinkUser = user;
}

void Log(LogCategory category, LogPriority priority, const char* line) {
  // A sink can therefore rely on never getting a null line.
  if (!line) line = "";
  if (detail::gLogSink) {
    detail::gLogSink(category, priority, line, detail::gLogSinkUser);
    return;
  }
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
}

using detail::ActiveDriver;
using detail::gDriver;

bool Init() {
  // A running driver wins: a changed KOVA_PLATFORM has no effect until Shutdown.
  if (gDriver) return true;
  const char* which = std::getenv("KOVA_PLATFORM");
  std::string error;
  detail::Driver* d = nullptr;
#ifdef __EMSCRIPTEN__
  // In the browser there is one backend; the environment cannot choose another.
  (void)which;
  d = detail::StartWebDriver(&error);
#else
  // An empty variable counts as unset.
  const char* name = which && *which ? which : "sdl";
  const BackendEntry* entry = nullptr;
  // The search stops at the first match, so of two entries with one name the earlier is used.
  // Names compare exactly: "SDL" does not find "sdl".
  for (int i = 0; i < detail::gBackendCount && !entry; ++i)
    if (std::strcmp(detail::gBackends[i].name, name) == 0) entry = &detail::gBackends[i];
  // `which` cannot be null in the last branch: an unset variable makes the name "sdl", which the
  // branch before it takes.
  if (entry)
    d = entry->start(&error);
  else if (std::strcmp(name, "sdl") == 0)
    error = "KOVA_PLATFORM=sdl: this program is built without the SDL backend";
  else
    error = std::string("KOVA_PLATFORM must be sdl or headless, not '") + which + "'";
#endif
  if (!d) {
    detail::gInitFailed = true;
    detail::SetLastError(error);
    return false;
  }
  detail::gInitFailed = false;
  // The driver is published only after its starter has returned. A starter must not use public
  // calls that need a driver, because ActiveDriver would still see null and could enter Init
  // again.
  gDriver = d;
  return true;
}

// A null or empty table keeps the current one. With a driver already running, the new table is
// stored but is not consulted until the next start after Shutdown.
bool Init(const BackendEntry* backends, int count) {
  if (backends && count > 0) {
    detail::gBackends = backends;
    detail::gBackendCount = count;
  }
  return Init();
}

// The platform can be used again afterwards, as the next call that needs a driver starts a new
// one. The last error, the log sink and the backend table survive; ResetPlatform clears those as
// well.
void Shutdown() {
  delete gDriver;
  gDriver = nullptr;
  detail::gInitFailed = false;
  detail::MessageLogStore().clear();
  detail::OpenedTargetStore().clear();
  detail::OfferedFileStore().clear();
}

// Shutdown comes first, so lines logged while the driver closes still reach the sink, and an error
// it records then is cleared with the rest.
void ResetPlatform() {
  Shutdown();
  detail::gLastError.clear();
  SetLogSink(nullptr, nullptr);
  detail::ResetSettingsStore("");
  detail::gBackends = detail::kOwnBackends;
  detail::gBackendCount = 1;
}

// Headless is also the answer when no backend could start, so this value alone does not prove that
// a driver exists.
Backend ActiveBackend() {
  detail::Driver* d = ActiveDriver();
  return d ? d->Kind() : Backend::Headless;
}

// The reference follows the live string, so copy it to keep a reason past the next failure.
// Success does not clear it; test the failing call's result first.
const std::string& LastError() { return detail::gLastError; }

// ---------------------------------------------------------------- video

PixelFormat DesktopFormat() {
  auto* d = ActiveDriver();
  return d ? d->DesktopFormat() : PixelFormat{};
}
// The outputs are filled before the driver is asked, so 640 x 480 stands when there is none. Both
// pointers must be valid.
void DesktopSize(int* width, int* height) {
  *width = 640;
  *height = 480;
  if (auto* d = ActiveDriver()) d->DesktopSize(width, height);
}
void UsableDesktop(int* x, int* y, int* width, int* height) {
  *x = *y = 0;
  *width = 640;
  *height = 480;
  if (auto* d = ActiveDriver()) d->UsableDesktop(x, y, width, height);
}
// A 1920 x 1080 client is wider than 4:3 (5760 > 4320), so the picture takes height 1080, width
// 1440 and x 240. An 800 x 1000 client gives 800 x 600 at y 200.
PictureRect FitPicture(int clientWidth, int clientHeight) {
  PictureRect r;
  // The rectangle stays all zero, and its Contains is then false for every point.
  if (clientWidth < 1 || clientHeight < 1) return r;
  // 4:3: the full width when the client is at most as wide as 4:3, else the full height.
  if (int64_t{clientWidth} * 3 <= int64_t{clientHeight} * 4) {
    r.width = clientWidth;
    // The product is taken in 64 bits because three times a large int would overflow; the quotient
    // fits an int again.
    r.height = static_cast<int>(int64_t{clientWidth} * 3 / 4);
  } else {
    r.height = clientHeight;
    r.width = static_cast<int>(int64_t{clientHeight} * 4 / 3);
  }
  if (r.width < 1) r.width = 1;
  // Rounding down can lose the only row: a 1 x 1 client gives 1 * 3 / 4 = 0, raised here to 1.
  if (r.height < 1) r.height = 1;
  // An odd leftover pixel goes to the right or bottom bar: 803 x 600 leaves 3 columns, 1 on the
  // left and 2 on the right.
  r.x = (clientWidth - r.width) / 2;
  r.y = (clientHeight - r.height) / 2;
  return r;
}
// Like the other calls returning bool, this gives false without a driver, and the outcome of the
// failed start is what LastError holds unless something has replaced it.
bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) {
  auto* d = ActiveDriver();
  return d && d->CreateMainWindow(title, x, y, width, height, windowed);
}
void ShowMainWindow() {
  if (auto* d = ActiveDriver()) d->ShowMainWindow();
}
void DestroyMainWindow() {
  if (auto* d = ActiveDriver()) d->DestroyMainWindow();
}
bool MainWindowExists() {
  auto* d = ActiveDriver();
  return d && d->MainWindowExists();
}
bool SetMainWindowFullScreen(bool fullScreen) {
  auto* d = ActiveDriver();
  return d && d->SetMainWindowFullScreen(fullScreen);
}
bool MainWindowFullScreen() {
  auto* d = ActiveDriver();
  return d && d->MainWindowFullScreen();
}
// Without a driver the four outputs are left unwritten, unlike in DesktopSize, so use them only
// after true.
bool MainWindowPlacement(int* x, int* y, int* width, int* height) {
  auto* d = ActiveDriver();
  return d && d->MainWindowPlacement(x, y, width, height);
}
void ClientSize(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (auto* d = ActiveDriver()) d->ClientSize(width, height);
}
bool OpenVideoDevice() {
  auto* d = ActiveDriver();
  return d && d->OpenVideoDevice();
}
bool CreateBackBuffer(int width, int height, int depth) {
  auto* d = ActiveDriver();
  return d && d->CreateBackBuffer(width, height, depth);
}
void DestroyBackBuffer() {
  if (auto* d = ActiveDriver()) d->DestroyBackBuffer();
}
bool HasBackBuffer() {
  auto* d = ActiveDriver();
  return d && d->HasBackBuffer();
}
// `pixels` and `pitch` are not set when there is no driver. Step between rows by the returned
// pitch, not by width times pixel size, since rows may be padded.
bool LockBackBuffer(void** pixels, int* pitch) {
  auto* d = ActiveDriver();
  return d && d->LockBackBuffer(pixels, pitch);
}
void UnlockBackBuffer() {
  if (auto* d = ActiveDriver()) d->UnlockBackBuffer();
}
void PresentBackBuffer() {
  if (auto* d = ActiveDriver()) d->PresentBackBuffer();
}
bool CreateSplashWindow(const uint32_t* pixels, int width, int height, const std::vector<uint8_t>& mask) {
  auto* d = ActiveDriver();
  return d && d->CreateSplashWindow(pixels, width, height, mask);
}
void DestroySplashWindow() {
  if (auto* d = ActiveDriver()) d->DestroySplashWindow();
}
bool SplashWindowExists() {
  auto* d = ActiveDriver();
  return d && d->SplashWindowExists();
}
bool CreateDialogWindow(const char* caption, int width, int height) {
  auto* d = ActiveDriver();
  return d && d->CreateDialogWindow(caption, width, height);
}
void PresentDialog(const uint32_t* pixels, int width, int height) {
  if (auto* d = ActiveDriver()) d->PresentDialog(pixels, width, height);
}
void DestroyDialogWindow() {
  if (auto* d = ActiveDriver()) d->DestroyDialogWindow();
}
bool DialogWindowExists() {
  auto* d = ActiveDriver();
  return d && d->DialogWindowExists();
}
// The message is recorded and logged before a driver is looked for, so its text is kept even when
// no backend can start.
void MessageBox(const char* text, const char* caption) {
  detail::LogMessageBox(text, caption);
  if (auto* d = ActiveDriver()) d->ShowMessageBox(text, caption);
}

// ---------------------------------------------------------------- events

bool PollEvent(Event* event) {
  auto* d = ActiveDriver();
  return d && d->PollEvent(event);
}
void PumpStep(int waitMs) {
  // A negative wait is treated as no wait, so drivers get zero or more.
  if (auto* d = ActiveDriver()) d->PumpStep(waitMs < 0 ? 0 : waitMs);
}
int RefreshIntervalMs() {
  auto* d = ActiveDriver();
  return d ? d->RefreshIntervalMs() : 0;
}
void SleepMs(int ms) {
  // The driver is fetched before `ms` is tested, so even SleepMs(0) starts the backend; only
  // positive times reach it.
  if (auto* d = ActiveDriver(); d && ms > 0) d->Sleep(ms);
}
void SetCursor(int shape) {
  if (auto* d = ActiveDriver()) d->SetCursor(shape);
}

// ---------------------------------------------------------------- time

uint32_t Milliseconds() {
  // Without a driver the time stays 0, so a loop waiting for it to advance would not end.
  auto* d = ActiveDriver();
  return d ? d->Milliseconds() : 0;
}
int64_t ProcessorClockMs() {
  auto* d = ActiveDriver();
  return d ? d->ProcessorClockMs() : 0;
}
LocalTime Now() {
  auto* d = ActiveDriver();
  return d ? d->Now() : LocalTime{};
}

// ---------------------------------------------------------------- audio

bool OpenAudio(AudioCallback callback, void* user) {
  auto* d = ActiveDriver();
  // A null callback is turned down before the driver sees it, and no reason is set here for that
  // case.
  return d && callback && d->OpenAudio(callback, user);
}
void CloseAudio() {
  if (auto* d = ActiveDriver()) d->CloseAudio();
}
bool AudioOpen() {
  auto* d = ActiveDriver();
  return d && d->AudioOpen();
}
// Pair each call with UnlockAudio on the same thread and keep the section short, as the device's
// thread may be waiting to run the callback.
void LockAudio() {
  if (auto* d = ActiveDriver()) d->LockAudio();
}
void UnlockAudio() {
  if (auto* d = ActiveDriver()) d->UnlockAudio();
}

// ---------------------------------------------------------------- headless

const std::vector<std::string>& MessageLog() { return detail::MessageLogStore(); }
// Reading these lists does not start a backend. The reference shows later additions, and Shutdown
// empties the list behind it, so copy what must outlast that.
const std::vector<std::string>& OpenedTargets() { return detail::OpenedTargetStore(); }
const std::vector<std::string>& OfferedFiles() { return detail::OfferedFileStore(); }

}  // namespace kova::platform
