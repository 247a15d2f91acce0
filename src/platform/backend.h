// The interface each platform backend implements; platform.cpp forwards the public calls to it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kova::platform::detail {

// Starts `xdg-open target` (argument vector, detached), the opener taken from the
// first absolute folder of PATH that has one; false with `error` when it cannot be started.
bool LaunchOpener(const char* target, std::string* error);

class Driver {
 public:
  virtual ~Driver() = default;
  virtual Backend Kind() const = 0;

  // video
  virtual PixelFormat DesktopFormat() = 0;
  virtual void DesktopSize(int* width, int* height) = 0;
  virtual void UsableDesktop(int* x, int* y, int* width, int* height) = 0;
  virtual bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) = 0;
  virtual void ShowMainWindow() = 0;
  virtual void DestroyMainWindow() = 0;
  virtual bool MainWindowExists() = 0;
  virtual bool SetMainWindowFullScreen(bool fullScreen) = 0;
  virtual bool MainWindowFullScreen() = 0;
  virtual bool MainWindowPlacement(int* x, int* y, int* width, int* height) = 0;
  virtual void ClientSize(int* width, int* height) = 0;
  virtual bool OpenVideoDevice() = 0;
  virtual bool CreateBackBuffer(int width, int height, int depth) = 0;
  virtual void DestroyBackBuffer() = 0;
  virtual bool HasBackBuffer() = 0;
  virtual bool LockBackBuffer(void** pixels, int* pitch) = 0;
  virtual void UnlockBackBuffer() = 0;
  virtual void PresentBackBuffer() = 0;
  virtual bool CreateSplashWindow(const uint32_t* pixels, int width, int height,
                                  const std::vector<uint8_t>& mask) = 0;
  virtual void DestroySplashWindow() = 0;
  virtual bool SplashWindowExists() = 0;
  virtual bool CreateDialogWindow(const char* caption, int width, int height) = 0;
  virtual void PresentDialog(const uint32_t* pixels, int width, int height) = 0;
  virtual void DestroyDialogWindow() = 0;
  virtual bool DialogWindowExists() = 0;
  virtual void ShowMessageBox(const char* text, const char* caption) = 0;

  // events
  virtual bool PollEvent(Event* event) = 0;
  virtual void PumpStep(int waitMs) = 0;
  virtual void SetCursor(int shape) = 0;
  // The display's refresh period in milliseconds for a loop that paces its own presents; 0
  // where the backend paces them itself (the browser) or needs no pacing (headless).
  virtual int RefreshIntervalMs() { return 0; }
  virtual void Sleep(int ms) {}

  // time
  virtual uint32_t Milliseconds() = 0;
  virtual int64_t ProcessorClockMs() = 0;
  virtual LocalTime Now() = 0;

  // audio
  virtual bool OpenAudio(AudioCallback callback, void* user) = 0;
  virtual void CloseAudio() = 0;
  virtual bool AudioOpen() = 0;
  virtual void LockAudio() = 0;
  virtual void UnlockAudio() = 0;

  // Backends with a store of their own (the browser's) keep the settings there; the
  // others use the settings file.
  virtual bool OwnsSettings() const { return false; }
  virtual bool ReadOwnSetting(const char* name, uint32_t* value) { return false; }
  virtual bool WriteOwnSetting(const char* name, uint32_t value) { return false; }
  // Opens a link target; the desktop's opener unless the backend has its own.
  virtual bool OpenLink(const char* target, std::string* error) { return LaunchOpener(target, error); }
  // Offers a saved file to the reader; the desktop has nothing to do.
  virtual bool OfferDownload(const char* path, const char* name) { return true; }
};

// Each returns a started driver, or nullptr with the reason in `error`. The SDL backend is a
// library of its own (sdl/), so that a program without windows links no SDL: the programs that
// link it name it in their table of backends (platform/sdl/sdl_backend.h).
Driver* StartSdlDriver(std::string* error);
Driver* StartHeadlessDriver(std::string* error);
Driver* StartWebDriver(std::string* error);

// The driver in use (nullptr before Init or after a failed Init) and its headless form.
Driver* ActiveDriver();
class HeadlessDriver;
HeadlessDriver* ActiveHeadless();

void SetLastError(const std::string& text);

// Settings store location, chosen by the backend when the driver starts:
// empty path = memory only.
void ResetSettingsStore(const std::string& path);
// The path the SDL backend uses when KOVA_SETTINGS is not set.
std::string DefaultSettingsPath();

// Expands one back buffer row of `depth` into 0x00RRGGBB.
void ExpandRow(int depth, const uint8_t* src, uint32_t* dst, int count);
// Bytes of one back buffer pixel of `depth` (15 and 16: two).
constexpr int BytesPerPixel(int depth) { return depth == 32 ? 4 : depth == 24 ? 3 : 2; }

// The end signals caught by CatchEndSignals (signals.cpp): true when one was noted
// since the last call.
bool TakeEndSignal();
// The read end the waits poll (a byte arrives with each signal); -1 before CatchEndSignals.
int EndSignalFd();
// The event an end signal turns into, for the windows that exist.
Event EndSignalEvent(bool dialog, bool main, bool splash);

// Records a message box (both backends) and writes it to stderr.
void LogMessageBox(const char* text, const char* caption);
std::vector<std::string>& MessageLogStore();
std::vector<std::string>& OpenedTargetStore();
std::vector<std::string>& OfferedFileStore();

}  // namespace kova::platform::detail
