// The browser backend: the page's canvas, its input, WebAudio, the browser's storage and tabs.
// Built only for WebAssembly. The page's script (site/kova-page.js, object KovaPage) owns the
// DOM side; each .cpp here reaches it through a few small JavaScript calls of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace kova::platform::detail {

class WebDriver final : public Driver {
 public:
  bool Start(std::string* error);
  ~WebDriver() override;
  Backend Kind() const override { return Backend::Web; }

  PixelFormat DesktopFormat() override { return PixelFormat{}; }
  void DesktopSize(int* width, int* height) override;
  void UsableDesktop(int* x, int* y, int* width, int* height) override;
  bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) override;
  void ShowMainWindow() override;
  void DestroyMainWindow() override;
  bool MainWindowExists() override { return mainExists_; }
  bool SetMainWindowFullScreen(bool fullScreen) override;
  bool MainWindowFullScreen() override;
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
  void DestroySplashWindow() override;
  bool SplashWindowExists() override { return splashExists_; }
  bool CreateDialogWindow(const char* caption, int width, int height) override;
  void PresentDialog(const uint32_t* pixels, int width, int height) override;
  void DestroyDialogWindow() override;
  bool DialogWindowExists() override { return dialog_.width > 0; }
  void ShowMessageBox(const char* text, const char* caption) override;

  bool PollEvent(Event* event) override;
  void PumpStep(int waitMs) override;
  void SetCursor(int shape) override;

  uint32_t Milliseconds() override;
  int64_t ProcessorClockMs() override;
  LocalTime Now() override;

  bool OpenAudio(AudioCallback callback, void* user) override;
  void CloseAudio() override;
  bool AudioOpen() override { return audioCallback_ != nullptr; }
  // One thread: the mixer runs inside the pump, never beside the program.
  void LockAudio() override {}
  void UnlockAudio() override {}

  bool OwnsSettings() const override { return true; }
  bool ReadOwnSetting(const char* name, uint32_t* value) override;
  bool WriteOwnSetting(const char* name, uint32_t value) override;
  bool OpenLink(const char* target, std::string* error) override;
  bool OfferDownload(const char* path, const char* name) override;

 private:
  // Mixes what WebAudio asks for to stay ahead of the sound card.
  void FeedAudio();
  // Gives the browser its turn: until the next display frame (`frame`), else as soon as
  // it has had it, or for up to `waitMs` unless input arrives first.
  void Yield(bool frame, int waitMs);

  bool mainExists_ = false;
  bool deviceOpen_ = false;
  std::vector<uint8_t> back_;  // the back buffer as the converter writes it
  std::vector<uint8_t> rgba_;  // the same frame as the canvas takes it
  int backWidth_ = 0, backHeight_ = 0, backDepth_ = 0, backPitch_ = 0;
  bool locked_ = false;
  bool splashExists_ = false;
  struct DialogState {
    int width = 0, height = 0;
  } dialog_;
  double startMs_ = 0;
  double lastYieldMs_ = 0;
  bool presentedSinceYield_ = false;
  int cursor_ = 0;

  AudioCallback audioCallback_ = nullptr;
  void* audioUser_ = nullptr;
  std::vector<int16_t> mix_;
};

}  // namespace kova::platform::detail
