// The headless backend: virtual clock, scripted input, frames kept in memory, audio into a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace kova::platform::detail {

// One parsed script line.
struct ScriptEvent {
  enum Kind { Key, Click, RightClick, Move, Wheel, Snap, SnapWindow, Close };
  uint64_t time = 0;  // virtual ms since the backend started
  Kind kind = Key;
  int vk = 0;
  bool shift = false;  // key: written "Shift+NAME"
  bool alt = false;    // key: written "Alt+NAME"
  int x = 0, y = 0;
  int wheel = 0;
  std::string file;
  int line = 0;
};

// Parses KOVA_SCRIPT text; times are offset by `base`. On a line that does not parse:
// false, `error` = "<name> line N: <why>: <the line>".
bool ParseScript(const std::string& text, const std::string& name, uint64_t base,
                 std::vector<ScriptEvent>* events, std::string* error);
// The Windows virtual-key code of an SDL key name (Return, A, F5, ...); 0 when unknown.
int KeyCodeOfName(const std::string& name);

class HeadlessDriver final : public Driver {
 public:
  // Reads the KOVA_* settings; false with `error` when one of them is malformed.
  bool Start(std::string* error);
  ~HeadlessDriver() override;
  Backend Kind() const override { return Backend::Headless; }

  PixelFormat DesktopFormat() override;
  void DesktopSize(int* width, int* height) override;
  void UsableDesktop(int* x, int* y, int* width, int* height) override;
  bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) override;
  void ShowMainWindow() override;
  void DestroyMainWindow() override;
  bool MainWindowExists() override { return mainExists_; }
  bool SetMainWindowFullScreen(bool fullScreen) override;
  bool MainWindowFullScreen() override { return mainExists_ && !windowed_; }
  bool MainWindowPlacement(int* x, int* y, int* width, int* height) override;
  void ClientSize(int* width, int* height) override;
  bool OpenVideoDevice() override;
  bool CreateBackBuffer(int width, int height, int depth) override;
  void DestroyBackBuffer() override;
  bool HasBackBuffer() override { return !back_.empty(); }
  bool LockBackBuffer(void** pixels, int* pitch) override;
  void UnlockBackBuffer() override { locked_ = false; }
  void PresentBackBuffer() override;
  bool CreateSplashWindow(const uint32_t* pixels, int width, int height,
                          const std::vector<uint8_t>& mask) override;
  void DestroySplashWindow() override { splash_ = WindowRecord{}; }
  bool SplashWindowExists() override { return splash_.exists; }
  bool CreateDialogWindow(const char* caption, int width, int height) override;
  void PresentDialog(const uint32_t* pixels, int width, int height) override;
  void DestroyDialogWindow() override { dialog_ = WindowRecord{}; }
  bool DialogWindowExists() override { return dialog_.exists; }
  void ShowMessageBox(const char*, const char*) override {}

  bool PollEvent(Event* event) override;
  void PumpStep(int waitMs) override;
  void SetCursor(int shape) override { cursor_ = shape; }

  uint32_t Milliseconds() override { return static_cast<uint32_t>(kStartMs + elapsed_); }
  int64_t ProcessorClockMs() override { return static_cast<int64_t>(kStartMs + elapsed_); }
  LocalTime Now() override { return localTime_; }

  bool OpenAudio(AudioCallback callback, void* user) override;
  void CloseAudio() override;
  bool AudioOpen() override { return audioCallback_ != nullptr; }
  void LockAudio() override { audioMutex_.lock(); }
  void UnlockAudio() override { audioMutex_.unlock(); }

  // Inspection and steering (platform.h, "headless").
  bool LoadScript(const std::string& text, std::string* error);
  void Inject(const Event& event) { queue_.push_back(event); }
  std::vector<uint32_t> PresentedFrame() const;
  int PresentCount() const { return presentCount_; }
  void SetPadding(int bytes) { padding_ = bytes < 0 ? 0 : bytes; }
  void SetClientSize(int width, int height);
  void SetMinimised(bool minimised);
  WindowRecord Splash() const { return splash_; }
  WindowRecord Dialog() const { return dialog_; }
  int Cursor() const { return cursor_; }
  void Advance(uint32_t ms) { elapsed_ += ms; }
  void SetFailure(const std::string& op, bool fail) {
    if (fail)
      failing_.insert(op);
    else
      failing_.erase(op);
  }

  static constexpr uint64_t kStartMs = 100000;
  // How long after its last event a script that did not close is closed for it.
  static constexpr uint64_t kScriptGraceMs = 60000;

 private:
  WindowId WindowUp() const;
  // True (with LastError set) when a test made `op` fail.
  bool Failing(const char* op) const;
  void Fire(const ScriptEvent& e);
  void PullAudio(uint64_t ms);
  void FinishWav();

  std::set<std::string> failing_;
  uint64_t elapsed_ = 0;
  int stepMs_ = 1;
  int desktopDepth_ = 32;
  LocalTime localTime_{12, 34, 0};

  bool mainExists_ = false, mainShown_ = false, windowed_ = true, minimised_ = false;
  int mainX_ = 0, mainY_ = 0, clientW_ = 0, clientH_ = 0;
  bool device_ = false;
  std::vector<uint8_t> back_;
  int backW_ = 0, backH_ = 0, backDepth_ = 32, backPitch_ = 0, padding_ = 0;
  bool locked_ = false;
  std::vector<uint8_t> front_;  // the back buffer as last presented
  int frontW_ = 0, frontH_ = 0, frontDepth_ = 32, frontPitch_ = 0;
  int presentCount_ = 0;
  WindowRecord splash_, dialog_;
  int cursor_ = 0;

  std::deque<Event> queue_;
  std::vector<ScriptEvent> script_;
  size_t nextScript_ = 0;
  bool scriptClosed_ = false;  // the script ended with its own close, or was closed for it

  AudioCallback audioCallback_ = nullptr;
  void* audioUser_ = nullptr;
  uint64_t audioAcc_ = 0;  // tenths of a frame not yet mixed
  std::recursive_mutex audioMutex_;
  std::string wavPath_;
  // KOVA_AUDIO_OUT as the tools write: a temporary beside it, in place when the audio closes.
  std::unique_ptr<OutputFile> wavOut_;
  FILE* wav_ = nullptr;
  uint64_t wavFrames_ = 0;
};

}  // namespace kova::platform::detail
