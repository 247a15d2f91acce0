// Fuzz target of music through the audio layer: the first byte picks a tracker module (through
// libopenmpt) or an MP3 stream (through libmpg123, fed by reader callbacks); the rest is the
// file. What opens is played into the mixer for a moment, looped, then freed.
#include <cstddef>
#include <cstdint>

#include "audio/audio_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static bool started = kova::StartOfflineAudio();
  (void)started;
  const bool mp3 = data[0] & 1;
  kova::AudioHandle music =
      mp3 ? kova::CreateMp3Stream(data + 1, size - 1, 0) : kova::CreateModule(data + 1, size - 1, 0);
  if (!music) return 0;
  kova::PlayChannel(music, (data[0] & 2) != 0);
  int16_t out[2 * 512];
  for (int i = 0; i < 2; ++i) kova::RenderAudio(out, 512);
  kova::StopChannel(music);
  if (mp3)
    kova::FreeStream(music);
  else
    kova::FreeModule(music);
  return 0;
}
