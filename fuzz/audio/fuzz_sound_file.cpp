// Fuzz target: a WAV, FLAC, Ogg Vorbis or Opus stream made from the bytes (libsndfile and our
// resampling) mixed for a moment, and the loudness tags read from them.
#include <cstddef>
#include <cstdint>

#include "audio/audio_library.h"
#include "audio/loudness.h"

// libsndfile 1.2.0 keeps the Vorbis stream information it set up when an Ogg Vorbis file's
// headers are cut short and the open fails (some 6 KB a failed open). That leak is the
// library's; every other one still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = kova::StartOfflineAudio();
  (void)started;
  const kova::TrackLoudness tags = kova::LoudnessFromTags(data, size);
  if (tags.known && !(tags.lufs > -200.0 && tags.lufs < 200.0)) __builtin_trap();
  kova::AudioHandle stream = kova::CreateSoundFileStream(data, size, kova::kAudioAutoFree);
  if (stream) {
    kova::PlayChannel(stream, true);
    int16_t out[2 * 2048];
    kova::RenderAudio(out, 2048);
    kova::StopChannel(stream);
  }
  return 0;
}
