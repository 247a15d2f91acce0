// The loudness of a music file (EBU R128 integrated loudness, LUFS), for matching tracks:
// read from its ReplayGain or R128 tags when it has them, else measured with libebur128 over
// at most its first 30 s as the mixer decodes it. Main thread (or any one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// How a music file is decoded.
enum class MusicFormat { Module, Mp3, SoundFile };

struct TrackLoudness {
  bool known = false;     // false: silent, undecodable, or not measurable
  bool fromTags = false;  // read from REPLAYGAIN_TRACK_GAIN or R128_TRACK_GAIN
  double lufs = 0.0;
};

// The seconds of a track that are measured when it has no tags.
constexpr double kLoudnessSeconds = 30.0;

// The tags first: REPLAYGAIN_TRACK_GAIN (Vorbis comment or ID3 TXXX, relative to -18 LUFS)
// or R128_TRACK_GAIN (Opus, 1/256 dB relative to -23 LUFS), found in the first 256 KiB.
TrackLoudness MeasureTrackLoudness(MusicFormat format, const uint8_t* data, size_t size);
// Only the tags (no decoding).
TrackLoudness LoudnessFromTags(const uint8_t* data, size_t size);
// The linear gain that brings `lufs` to `targetLufs`, kept within -40 and +24 dB.
float LoudnessGain(double lufs, double targetLufs);

}  // namespace kova
