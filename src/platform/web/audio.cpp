// Browser backend: the engine's own mixer played through WebAudio. The pump mixes ahead of the
// sound card in short blocks; browsers let a page start sound only after a key or a click, and
// until then nothing is mixed (the page says once how to get sound).
#include <emscripten.h>

#include <algorithm>

#include "platform/web/web_driver.h"

// clang-format off
EM_JS(int, kova_web_audio_open, (), { return KovaPage.audioOpen() ? 1 : 0; });
EM_JS(void, kova_web_audio_close, (), { KovaPage.audioClose(); });
// Frames WebAudio wants now to stay its lead ahead of what it plays (0 until sound started).
EM_JS(int, kova_web_audio_wanted, (), { return KovaPage.audioWanted() | 0; });
EM_JS(void, kova_web_audio_push, (const int16_t* samples, int frames), {
  KovaPage.audioPush(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frames);
});
// clang-format on

namespace kova::platform::detail {
namespace {

constexpr int kBlockFrames = 1024;  // 23 ms at 44100 Hz
constexpr int kMostBlocks = 72;     // per pump: 1.7 s, what a hidden page mixes ahead

}  // namespace

bool WebDriver::OpenAudio(AudioCallback callback, void* user) {
  if (audioCallback_) CloseAudio();
  if (!kova_web_audio_open()) {
    SetLastError("this browser has no Web Audio");
    return false;
  }
  audioCallback_ = callback;
  audioUser_ = user;
  mix_.assign(static_cast<size_t>(kBlockFrames) * 2, 0);
  return true;
}

void WebDriver::CloseAudio() {
  if (!audioCallback_) return;
  kova_web_audio_close();
  audioCallback_ = nullptr;
  audioUser_ = nullptr;
}

void WebDriver::FeedAudio() {
  if (!audioCallback_) return;
  int wanted = kova_web_audio_wanted();
  for (int blocks = 0; wanted > 0 && blocks < kMostBlocks; ++blocks) {
    std::fill(mix_.begin(), mix_.end(), int16_t{0});
    audioCallback_(mix_.data(), kBlockFrames, audioUser_);
    kova_web_audio_push(mix_.data(), kBlockFrames);
    wanted -= kBlockFrames;
  }
}

}  // namespace kova::platform::detail
