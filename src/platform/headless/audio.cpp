// Headless audio: the callback is pulled as virtual time passes, the samples go to a WAV file.
#include "platform/headless/headless.h"

#include <cerrno>
#include <cstring>

namespace kova::platform::detail {
namespace {

constexpr int kRate = 44100;
// A tenth of a second at kRate. It bounds both stack buffers in PullAudio, 17640 bytes each,
// however much time one step covers.
constexpr int kChunkFrames = 4410;

// Writes the low byte first by shifting, so the file is little-endian on any host.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The 44-byte header of a 44100 Hz 16-bit stereo PCM file holding `frames` frames.
void WavHeader(uint8_t* h, uint64_t frames) {
  uint64_t data64 = frames * 4;
  // The clamp keeps both size fields within 32 bits: 0xFFFFFFD0 + 36 is 0xFFFFFFF4, with no wrap.
  // It is also a multiple of 4, so it still describes whole frames.
  uint32_t data = data64 > 0xFFFFFFD0u ? 0xFFFFFFD0u : static_cast<uint32_t>(data64);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, kRate);
  Put32(h + 28, kRate * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
}

}  // namespace

bool HeadlessDriver::OpenAudio(AudioCallback callback, void* user) {
  if (audioCallback_) CloseAudio();
  if (Failing("audio")) return false;
  if (!wavPath_.empty()) {
    wavOut_.reset(new OutputFile);
    std::string error;
    if (!wavOut_->Open(wavPath_, ToolOutputRules(), &error)) {
      wavOut_.reset();
      SetLastError("KOVA_AUDIO_OUT: " + error);
      return false;
    }
    wav_ = wavOut_->stream();
    uint8_t h[44];
    // The frame count is not known yet, so this header reserves the 44 bytes and FinishWav
    // overwrites it.
    WavHeader(h, 0);
    std::fwrite(h, 1, sizeof h, wav_);
    wavFrames_ = 0;
  }
  std::lock_guard<std::recursive_mutex> lock(audioMutex_);
  audioCallback_ = callback;
  audioUser_ = user;
  audioAcc_ = 0;
  return true;
}

void HeadlessDriver::PullAudio(uint64_t ms) {
  if (!audioCallback_) return;
  // 44.1 frames per millisecond, counted in tenths so no fraction is ever lost.
  audioAcc_ += ms * (kRate / 100);
  // A 16 ms step adds 7056 tenths: 705 frames are mixed now and 6 tenths wait for the next call.
  uint64_t frames = audioAcc_ / 10;
  audioAcc_ %= 10;
  int16_t buffer[kChunkFrames * 2];
  while (frames > 0) {
    int n = frames > kChunkFrames ? kChunkFrames : static_cast<int>(frames);
    // Samples the callback leaves untouched come out as silence.
    std::memset(buffer, 0, sizeof(int16_t) * 2 * n);
    {
      // Held for one chunk at a time, so a thread waiting in LockAudio need not wait for the whole
      // pull.
      std::lock_guard<std::recursive_mutex> lock(audioMutex_);
      audioCallback_(buffer, n, audioUser_);
    }
    if (wav_) {
      uint8_t bytes[kChunkFrames * 4];
      for (int i = 0; i < n * 2; ++i) Put16(bytes + 2 * i, static_cast<uint16_t>(buffer[i]));
      std::fwrite(bytes, 4, n, wav_);
      wavFrames_ += static_cast<uint64_t>(n);
    }
    frames -= static_cast<uint64_t>(n);
  }
}

void HeadlessDriver::FinishWav() {
  if (!wav_) return;
  uint8_t h[44];
  WavHeader(h, wavFrames_);
  std::fseek(wav_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, wav_);
  // The stream belongs to wavOut_, so the borrowed pointer is dropped before the commit and reset.
  wav_ = nullptr;
  std::string error;
  if (!wavOut_->Commit(&error))
    Log(LogCategory::Audio, LogPriority::Error, ("KOVA_AUDIO_OUT: " + error).c_str());
  wavOut_.reset();
}

void HeadlessDriver::CloseAudio() {
  {
    std::lock_guard<std::recursive_mutex> lock(audioMutex_);
    audioCallback_ = nullptr;
    audioUser_ = nullptr;
  }
  FinishWav();
}

}  // namespace kova::platform::detail
