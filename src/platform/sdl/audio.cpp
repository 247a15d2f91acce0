// SDL backend: the audio device, 44100 Hz 16-bit stereo, pulled on SDL's audio thread.
#include "platform/sdl/sdl_driver.h"

namespace kova::platform::detail {

// SDL hands back only the userdata pointer, so this static function recovers the driver from it
// and forwards the request.
void SdlDriver::AudioTrampoline(void* self, Uint8* stream, int len) {
  auto* d = static_cast<SdlDriver*>(self);
  SDL_memset(stream, 0, static_cast<size_t>(len));
  // The callback counts stereo frames of 4 bytes (two 16-bit samples): 4096 bytes ask for 1024
  // frames.
  if (d->audioCallback_) d->audioCallback_(reinterpret_cast<int16_t*>(stream), len / 4, d->audioUser_);
}

bool SdlDriver::OpenAudio(AudioCallback callback, void* user) {
  // Closing first stops the old audio thread before the fields it reads are replaced.
  if (audioDevice_) CloseAudio();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetLastError(std::string("no audio: ") + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlDriver::AudioTrampoline;
  want.userdata = this;
  // Stored before the device is unpaused, so the first pull already finds them.
  audioCallback_ = callback;
  audioUser_ = user;
  // No changes allowed: SDL converts to whatever the device really plays.
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audioDevice_) {
    SetLastError(std::string("no audio device: ") + SDL_GetError());
    audioCallback_ = nullptr;
    audioUser_ = nullptr;
    return false;
  }
  // SDL opens devices paused; pulling starts here.
  SDL_PauseAudioDevice(audioDevice_, 0);
  return true;
}

void SdlDriver::CloseAudio() {
  if (!audioDevice_) return;
  // Returns once the audio thread is finished with the callback, so the pointers are cleared only
  // afterwards.
  SDL_CloseAudioDevice(audioDevice_);
  audioDevice_ = 0;
  audioCallback_ = nullptr;
  audioUser_ = nullptr;
}

// Keeps the callback from running until UnlockAudio; does nothing with no device open.
void SdlDriver::LockAudio() {
  if (audioDevice_) SDL_LockAudioDevice(audioDevice_);
}

void SdlDriver::UnlockAudio() {
  if (audioDevice_) SDL_UnlockAudioDevice(audioDevice_);
}

}  // namespace kova::platform::detail
