// The SDL2 backend: real windows, input, cursors, message boxes and the audio device.
#pragma once

#include <SDL.h>

struct _XDisplay;

#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace kova::platform::detail {

class SdlDriver final : public Driver {
 public:
  bool Start(std::string* error);
  ~SdlDriver() override;
  Backend Kind() const override { return Backend::Sdl; }

  PixelFormat DesktopFormat() override;
  void DesktopSize(int* width, int* height) override;
  void UsableDesktop(int* x, int* y, int* width, int* height) override;
  bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed) override;
  void ShowMainWindow() override;
  void DestroyMainWindow() override;
  bool MainWindowExists() override { return main_ != nullptr; }
  bool SetMainWindowFullScreen(bool fullScreen) override;
  bool MainWindowFullScreen() override { return main_ && !windowed_; }
  bool MainWindowPlacement(int* x, int* y, int* width, int* height) override;
  void ClientSize(int* width, int* height) override;
  bool OpenVideoDevice() override;
  bool CreateBackBuffer(int width, int height, int depth) override;
  void DestroyBackBuffer() override;
  bool HasBackBuffer() override { return back_ != nullptr; }
  bool LockBackBuffer(void** pixels, int* pitch) override;
  void UnlockBackBuffer() override;
  void PresentBackBuffer() override;
  bool CreateSplashWindow(const uint32_t* pixels, int width, int height,
                          const std::vector<uint8_t>& mask) override;
  void DestroySplashWindow() override;
  bool SplashWindowExists() override { return splash_.window != nullptr; }
  bool CreateDialogWindow(const char* caption, int width, int height) override;
  void PresentDialog(const uint32_t* pixels, int width, int height) override;
  void DestroyDialogWindow() override;
  bool DialogWindowExists() override { return dialog_.window != nullptr; }
  void ShowMessageBox(const char* text, const char* caption) override;

  bool PollEvent(Event* event) override;
  void PumpStep(int waitMs) override;
  void SetCursor(int shape) override;
  int RefreshIntervalMs() override;
  void Sleep(int ms) override;

  uint32_t Milliseconds() override;
  int64_t ProcessorClockMs() override;
  LocalTime Now() override;

  bool OpenAudio(AudioCallback callback, void* user) override;
  void CloseAudio() override;
  bool AudioOpen() override { return audioDevice_ != 0; }
  void LockAudio() override;
  void UnlockAudio() override;

 private:
  // A window drawn by copying one picture into its surface (splash, dialog). No renderer:
  // one would re-create the window for its own needs and lose a splash's shape.
  struct SimpleWindow {
    SDL_Window* window = nullptr;
    SDL_Surface* image = nullptr;
    int width = 0, height = 0;
  };
  void Redraw(SimpleWindow* w);
  void DestroySimple(SimpleWindow* w);
  WindowId IdOf(uint32_t sdlWindowId) const;
  bool Translate(const SDL_Event& in);
  void Push(const Event& e) { pending_.push_back(e); }
  void MousePosition(WindowId id, int* x, int* y) const;
  // Remembers the X connection behind `window` (for the waits) and guards it.
  void WatchDisplay(SDL_Window* window);
  // Notes the main window's place while it is a plain window.
  void NotePlacement();
  // Waits up to `ms` for input on the display connection or an end signal.
  void WaitForInput(int ms);
  static void AudioTrampoline(void* self, Uint8* stream, int len);

  SDL_Window* main_ = nullptr;
  bool windowed_ = true;
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
  } placement_;                   // the main window's last place as a plain window
  _XDisplay* display_ = nullptr;  // the X connection, when SDL runs on X11
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* back_ = nullptr;
  int backWidth_ = 0, backHeight_ = 0;
  bool locked_ = false;
  SimpleWindow splash_, dialog_;
  std::vector<SDL_Cursor*> cursors_;  // in the order of kCursorShapes
  int cursorShape_ = 0;               // the shape last set
  std::deque<Event> pending_;
  uint32_t buttons_ = 0;
  uint64_t startMs_ = 0;
  bool boxesToStderrOnly_ = false;

  SDL_AudioDeviceID audioDevice_ = 0;
  AudioCallback audioCallback_ = nullptr;
  void* audioUser_ = nullptr;
};

}  // namespace kova::platform::detail
