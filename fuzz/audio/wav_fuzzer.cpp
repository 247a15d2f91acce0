// Fuzz target: our WAV reader, and a sample made from the same bytes mixed for a moment.
#include <cstddef>
#include <cstdint>

#include "audio/audio_library.h"
#include "audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::WavSound sound;
  if (kova::ParseWav(data, size, &sound)) {
    // What the reader accepted must be consistent with itself.
    if (sound.samples.size() != sound.Frames() * size_t(sound.channels)) __builtin_trap();
    static bool started = kova::StartOfflineAudio();
    (void)started;
    kova::AudioHandle sample = kova::LoadSample(data, size, 3, kova::kSampleReplaceOldest);
    if (sample && sound.Frames() > 0) {
      kova::PlaySample(sample, 50, 0);
      int16_t out[2 * 256];
      kova::RenderAudio(out, 256);
      kova::FreeSample(sample);
    }
  }
  return 0;
}
