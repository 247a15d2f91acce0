// The module and MP3 decoders of the mixer's channels (libopenmpt, libmpg123).
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_library.h"
#include "audio/source.h"

namespace kova {
namespace {

constexpr int kBlock = 512;  // frames decoded per call of the MP3 decoder

class ModuleSource : public Source {
 public:
  explicit ModuleSource(openmpt_module* mod) : mod_(mod) {}
  ~ModuleSource() override { openmpt_module_destroy(mod_); }
  int Render(float* out, int frames) override {
    return int(openmpt_module_read_interleaved_float_stereo(mod_, kAudioRate, size_t(frames), out));
  }
  void SetLoop(bool loop) override { openmpt_module_set_repeat_count(mod_, loop ? -1 : 0); }

 private:
  openmpt_module* mod_;
};

class Mp3Source : public Source {
 public:
  ~Mp3Source() override {
    if (handle_) mpg123_delete(handle_);
  }
  bool Open(const void* data, size_t size) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    bytes_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    int err = 0;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) return false;
    // Added to the defaults, which keep gapless decoding (clean loops of LAME files).
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_GAPLESS, 0);
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, 4096, 0);
    mpg123_format_none(handle_);
    if (mpg123_format(handle_, kAudioRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
    // No seek callback: with one, libmpg123 1.31 seeks back and forth without end over a stream
    // whose frames need resampling to 44100 Hz (a 687-byte file hung the mixer; fuzz_music).
    // Nothing here seeks: a loop opens the stream again from its first byte.
    if (mpg123_replace_reader_handle(handle_, &Read, nullptr, nullptr) != MPG123_OK) return false;
    if (!Reopen()) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    // Reading the format makes the decoder find a first frame: garbage fails here.
    return mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK && rate == kAudioRate &&
           channels == 2;
  }
  void SetLoop(bool loop) override { loop_ = loop; }
  int Render(float* out, int frames) override {
    int produced = 0;
    while (produced < frames) {
      size_t done = 0;
      int want = std::min(frames - produced, kBlock);
      int err = mpg123_read(handle_, scratch_, size_t(want) * 4, &done);
      int got = int(done / 4);
      for (int i = 0; i < got * 2; ++i) out[2 * produced + i] = scratch_[i] * (1.0f / 32768.0f);
      produced += got;
      passFrames_ += got;
      if (err == MPG123_OK || err == MPG123_NEW_FORMAT) {
        if (got == 0 && err == MPG123_OK) ++idle_;
        if (idle_ > 16) break;  // a decoder that gives nothing: end rather than spin
        continue;
      }
      // The end (or a fault that ends it). Loop only when this pass gave sound.
      if (!loop_ || passFrames_ == 0 || !Reopen()) break;
    }
    return produced;
  }

 private:
  bool Reopen() {
    mpg123_close(handle_);
    pos_ = 0;
    passFrames_ = 0;
    idle_ = 0;
    return mpg123_open_handle(handle_, this) == MPG123_OK;
  }
  static mpg123_ssize_t Read(void* self, void* buffer, size_t bytes) {
    auto* s = static_cast<Mp3Source*>(self);
    size_t n = std::min(bytes, s->bytes_.size() - s->pos_);
    std::memcpy(buffer, s->bytes_.data() + s->pos_, n);
    s->pos_ += n;
    return mpg123_ssize_t(n);
  }

  mpg123_handle* handle_ = nullptr;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool loop_ = false;
  long passFrames_ = 0;
  int idle_ = 0;
  int16_t scratch_[kBlock * 2];
};

}  // namespace

std::unique_ptr<Source> OpenModuleSource(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  int error = 0;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(data, size, &openmpt_log_func_silent, nullptr,
                                         &openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
  if (!mod) return nullptr;
  return std::make_unique<ModuleSource>(mod);
}

std::unique_ptr<Source> OpenMp3Source(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  auto source = std::make_unique<Mp3Source>();
  if (!source->Open(data, size)) return nullptr;
  return source;
}

}  // namespace kova
