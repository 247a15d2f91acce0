// The WAV, FLAC, Ogg Vorbis and Opus decoder: libsndfile over a file in memory, to 44100 Hz stereo.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audio_library.h"
#include "audio/source.h"

namespace kova {
namespace {

constexpr int kChunk = 1024;  // frames read from the decoder at a time
constexpr int kMaxFileChannels = 64;
constexpr int kMaxFileRate = 768000;

class SoundFileSource : public Source {
 public:
  ~SoundFileSource() override {
    if (file_) sf_close(file_);
  }

  bool Open(const void* data, size_t size) {
    bytes_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, nullptr, &Tell};
    SF_INFO info{};
    file_ = sf_open_virtual(&io, SFM_READ, &info, this);
    if (!file_) return false;
    if (info.channels < 1 || info.channels > kMaxFileChannels || info.samplerate < 1 ||
        info.samplerate > kMaxFileRate || info.frames <= 0)
      return false;
    channels_ = info.channels;
    step_ = double(info.samplerate) / double(kAudioRate);
    scratch_.resize(size_t(kChunk) * size_t(channels_));
    if (info.samplerate != kAudioRate) in_.resize(size_t(kInFrames) * 2);
    return true;
  }

  void SetLoop(bool loop) override { loop_ = loop; }

  int Render(float* out, int frames) override {
    if (in_.empty()) {
      // At the mixer's own rate the decoder's frames pass unchanged.
      int produced = 0;
      while (produced < frames) {
        const int got = ReadStereo(out + 2 * produced, std::min(frames - produced, kChunk));
        if (got == 0) break;
        produced += got;
      }
      return produced;
    }
    return RenderResampled(out, frames);
  }

 private:
  static constexpr int kInFrames = 4 * kChunk;

  // Up to `frames` stereo frames from the decoder; at the end a looping file starts over
  // (when its pass gave sound). 0 at the end.
  int ReadStereo(float* out, int frames) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const sf_count_t got = sf_readf_float(file_, scratch_.data(), std::min(frames, kChunk));
      if (got > 0) {
        const float* s = scratch_.data();
        for (sf_count_t f = 0; f < got; ++f, s += channels_) {
          out[2 * f] = s[0];
          out[2 * f + 1] = channels_ > 1 ? s[1] : s[0];
        }
        passFrames_ += got;
        return int(got);
      }
      if (!loop_ || passFrames_ == 0 || sf_seek(file_, 0, SEEK_SET) != 0) return 0;
      passFrames_ = 0;
    }
    return 0;
  }

  // Input frame `j` (absolute) of channel `c`: the first frame before the start, 0 past the end.
  float At(int64_t j, int c) const {
    if (j < first_) j = first_;
    if (j >= first_ + count_) return 0.0f;
    return in_[size_t(j - first_) * 2 + size_t(c)];
  }

  // Makes input frame `j` available unless the file has ended before it.
  void Need(int64_t j) {
    while (!ended_ && j >= first_ + count_) {
      // Keep the frame before the current position for the interpolation.
      const int64_t keepFrom = std::max<int64_t>(first_, int64_t(pos_) - 1);
      const int64_t drop = std::min<int64_t>(keepFrom - first_, count_);
      if (drop > 0) {
        std::memmove(in_.data(), in_.data() + drop * 2, size_t(count_ - drop) * 2 * sizeof(float));
        first_ += drop;
        count_ -= drop;
      }
      const int room = kInFrames - int(count_);
      const int got = room > 0 ? ReadStereo(in_.data() + count_ * 2, room) : 0;
      if (got == 0) ended_ = true;
      count_ += got;
    }
  }

  // Cubic (Catmull-Rom) interpolation between the decoder's frames at the file's rate.
  int RenderResampled(float* out, int frames) {
    int f = 0;
    for (; f < frames; ++f) {
      const int64_t i = int64_t(pos_);
      Need(i + 2);
      if (ended_ && i >= first_ + count_) break;
      const float t = float(pos_ - double(i));
      for (int c = 0; c < 2; ++c) {
        const float y0 = At(i - 1, c), y1 = At(i, c), y2 = At(i + 1, c), y3 = At(i + 2, c);
        out[2 * f + c] =
            y1 +
            0.5f * t *
                (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
      }
      pos_ += step_;
    }
    return f;
  }

  static sf_count_t Length(void* self) {
    return sf_count_t(static_cast<SoundFileSource*>(self)->bytes_.size());
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* s = static_cast<SoundFileSource*>(self);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? sf_count_t(s->at_)
                                                 : sf_count_t(s->bytes_.size());
    const sf_count_t to = base + offset;
    if (to < 0 || to > sf_count_t(s->bytes_.size())) return -1;
    s->at_ = size_t(to);
    return to;
  }
  static sf_count_t Read(void* buffer, sf_count_t count, void* self) {
    auto* s = static_cast<SoundFileSource*>(self);
    if (count <= 0) return 0;
    const size_t n = std::min(size_t(count), s->bytes_.size() - s->at_);
    std::memcpy(buffer, s->bytes_.data() + s->at_, n);
    s->at_ += n;
    return sf_count_t(n);
  }
  static sf_count_t Tell(void* self) { return sf_count_t(static_cast<SoundFileSource*>(self)->at_); }

  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  SNDFILE* file_ = nullptr;
  int channels_ = 0;
  bool loop_ = false;
  sf_count_t passFrames_ = 0;
  std::vector<float> scratch_;
  // Resampling: decoded stereo frames first_ .. first_ + count_ - 1, the position in them.
  std::vector<float> in_;
  int64_t first_ = 0, count_ = 0;
  double pos_ = 0.0, step_ = 1.0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Source> OpenSoundFileSource(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  auto source = std::make_unique<SoundFileSource>();
  if (!source->Open(data, size)) return nullptr;
  return source;
}

}  // namespace kova
