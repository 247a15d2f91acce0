// The mixer: channel table, decoders behind one Source interface, volumes, reverb, output.
#include "audio/audio_library.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/limiter.h"
#include "audio/source.h"
#include "audio/wav.h"
#include "platform/platform.h"

namespace kova {
namespace {

// Mixes every playing channel into 16-bit stereo when the device, or an offline caller, asks
// RenderAudio for frames. The Create functions and PlaySample put a Source into a slot of one
// fixed channel table; MixLocked pulls float frames from it, applies reverb and gain, sums, limits
// and converts. Callers hold only handles, looked up afresh in each call, so a stale one is
// refused. One mutex guards the table, and it must not be held while the device is being opened or
// closed, because the device's thread takes it too.
constexpr int kBlock = 512;  // frames mixed per pass
constexpr int kMaxChannels = 64;
constexpr int kMaxSamples = 64;

// Decoded: MP3 and sound-file streams.
enum class Kind { Module, Decoded, User, Playback };

// Wraps a caller's callback that delivers interleaved 16-bit stereo. The callback runs inside the
// mixing pass with the mixer's mutex held, so calling back into functions here that lock it would
// deadlock.
class UserSource : public Source {
 public:
  UserSource(StreamCallback callback, void* user) : callback_(callback), user_(user) {}
  void SetHandle(AudioHandle handle) { handle_ = handle; }
  int Render(float* out, int frames) override {
    // Four bytes make one stereo frame. scratch_ holds kBlock frames, so no more may be asked for
    // at once; MixLocked keeps to that.
    uint32_t want = uint32_t(frames) * 4;
    uint32_t got = std::min(callback_(handle_, scratch_, want, user_), want);
    // A short answer ends the stream: of 2048 bytes wanted, 1002 give 250 frames, the odd two
    // bytes are dropped, and MixLocked sees fewer frames than it asked for.
    int n = int(got / 4);
    for (int i = 0; i < n * 2; ++i) out[i] = scratch_[i] * (1.0f / 32768.0f);
    return got < want ? n : frames;
  }

 private:
  StreamCallback callback_;
  void* user_;
  AudioHandle handle_ = 0;
  int16_t scratch_[kBlock * 2];
};

// A slot with handle 0 is free. Playbacks keep a pointer to their Sample, so a slot in use must
// neither move nor be cleared before they are released.
struct Sample {
  AudioHandle handle = 0;
  WavSound sound;
  int maxPlaybacks = 1;
  unsigned flags = 0;
};

// One playback of a sample: linear interpolation from the sample's own rate.
class PlaybackSource : public Source {
 public:
  explicit PlaybackSource(const Sample* sample)
      : sample_(sample), step_((uint64_t(sample->sound.rate) << 32) / kAudioRate) {}
  void Restart() { pos_ = 0; }
  int Render(float* out, int frames) override {
    const WavSound& s = sample_->sound;
    const uint64_t length = uint64_t(s.Frames()) << 32;
    const int16_t* data = s.samples.data();
    // Needs at least one frame, or this would wrap around; LoadSample refuses empty sounds.
    const size_t last = s.Frames() - 1;
    int f = 0;
    for (; f < frames && pos_ < length; ++f, pos_ += step_) {
      size_t i = size_t(pos_ >> 32);
      // The last frame has no successor and is blended with itself. Elsewhere, a position of 1.5
      // gives i = 1, j = 2 and t = 0.5, the mean of frames 1 and 2.
      size_t j = i < last ? i + 1 : last;
      float t = float(pos_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
      if (s.channels == 1) {
        float v = (data[i] + (data[j] - data[i]) * t) * (1.0f / 32768.0f);
        out[2 * f] = out[2 * f + 1] = v;
      } else {
        out[2 * f] = (data[2 * i] + (data[2 * j] - data[2 * i]) * t) * (1.0f / 32768.0f);
        out[2 * f + 1] = (data[2 * i + 1] + (data[2 * j + 1] - data[2 * i + 1]) * t) * (1.0f / 32768.0f);
      }
    }
    return f;
  }

 private:
  const Sample* sample_;
  uint64_t pos_ = 0;  // 32.32 fixed point frames
  uint64_t step_;
};

// A used slot with playing false is stopped or has run out; it keeps its source and handle until
// it is released or, for a sample playback, reused.
struct Channel {
  AudioHandle handle = 0;  // 0: free slot
  Kind kind = Kind::Module;
  unsigned flags = 0;
  bool playing = false;
  float volume = 1.0f, pan = 0.0f;            // the channel's own (sample playbacks)
  float lastLeft = -1.0f, lastRight = -1.0f;  // gains of the last pass; < 0 before the first
  std::unique_ptr<Source> source;
  std::unique_ptr<Reverb> reverb;
  AudioHandle effect = 0;
  int sample = -1;     // playbacks: index into samples
  uint64_t order = 0;  // playbacks: when it (re)started
};

// nextHandle serves channels, samples and reverb effects alike, so a handle of one sort does not
// match another.
struct AudioState {
  std::mutex mutex;
  bool started = false;
  bool device = false;
  int musicVolume = 100, sampleVolume = 100, streamVolume = 100;
  Channel channels[kMaxChannels];
  Sample samples[kMaxSamples];
  AudioHandle nextHandle = 0;
  uint64_t nextOrder = 0;
  Limiter limiter;
  float mix[kBlock * 2];
  float work[kBlock * 2];
};

// The mixer's whole state; the mutex guards everything the mixing thread reads.
AudioState g;

// Zero means "none" everywhere, so a counter that wraps to 0 steps on to 1. The caller holds the
// mutex.
AudioHandle NewHandle() {
  if (++g.nextHandle == 0) ++g.nextHandle;
  return g.nextHandle;
}

Channel* FindChannel(AudioHandle h) {
  // Free slots carry handle 0, so without this test a zero handle would find one of them.
  if (!h) return nullptr;
  for (auto& c : g.channels)
    if (c.handle == h) return &c;
  return nullptr;
}

int FindSample(AudioHandle h) {
  if (!h) return -1;
  for (int i = 0; i < kMaxSamples; ++i)
    if (g.samples[i].handle == h) return i;
  return -1;
}

// The slot returned may still hold an ended playback's source, so the caller must Release it
// before filling it. Stopped modules and streams are not taken, since their owners may start them
// again.
Channel* FreeSlot() {
  for (auto& c : g.channels)
    if (!c.handle) return &c;
  // An ended sample playback is never referred to again: take its slot.
  for (auto& c : g.channels)
    if (c.kind == Kind::Playback && !c.playing) return &c;
  return nullptr;
}

// The mixer's lock for code that clears slots. What Release takes out of a slot (decoders,
// reverbs) is kept until the lock is let go and destroyed only then, so a decoder's slow
// teardown never holds up the device's thread, which waits for the same mutex.
class ReleasingLock {
 public:
  ReleasingLock() : lock_(g.mutex) {}
  // The body unlocks; the members (what was released) are destroyed after it.
  ~ReleasingLock() { lock_.unlock(); }
  ReleasingLock(const ReleasingLock&) = delete;
  ReleasingLock& operator=(const ReleasingLock&) = delete;

  // Clears the slot `c`; its source and reverb go when this lock does.
  void Release(Channel& c) {
    if (c.source) sources_.push_back(std::move(c.source));
    if (c.reverb) reverbs_.push_back(std::move(c.reverb));
    c = Channel{};
  }

 private:
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::unique_ptr<Reverb>> reverbs_;
  std::unique_lock<std::mutex> lock_;
};

// Adds the source as a silent channel that PlayChannel starts later. Returns 0 when audio is off
// or no slot is left; the source is then destroyed with the parameter, after the lock has been let
// go.
AudioHandle AddChannel(Kind kind, unsigned flags, std::unique_ptr<Source> source) {
  ReleasingLock lock;
  if (!g.started) return 0;
  Channel* slot = FreeSlot();
  if (!slot) return 0;
  lock.Release(*slot);
  slot->handle = NewHandle();
  slot->kind = kind;
  slot->flags = flags;
  slot->source = std::move(source);
  slot->source->SetLoop(flags & kAudioLoop);
  // The callback is given this handle, so it is set here under the lock, before the first Render
  // can happen.
  if (kind == Kind::User) static_cast<UserSource*>(slot->source.get())->SetHandle(slot->handle);
  return slot->handle;
}

float GlobalGain(Kind kind) {
  // Decoded and user streams share the stream volume.
  int v = kind == Kind::Module ? g.musicVolume : kind == Kind::Playback ? g.sampleVolume : g.streamVolume;
  return v * 0.01f;
}

// Runs with the mutex held. A request for 1200 frames is mixed in passes of 512, 512 and 176,
// which keeps mix, work and the sources' own buffers within kBlock.
void MixLocked(int16_t* out, int frames) {
  while (frames > 0) {
    int n = std::min(frames, kBlock);
    std::fill(g.mix, g.mix + 2 * n, 0.0f);
    for (auto& c : g.channels) {
      if (!c.handle || !c.playing) continue;
      int got = c.source->Render(g.work, n);
      // work still holds the previous channel's sound, so the part this source did not fill must
      // be silenced before it is mixed or fed to the reverb.
      if (got < n) std::fill(g.work + 2 * got, g.work + 2 * n, 0.0f);
      if (c.reverb) c.reverb->Process(g.work, n);
      float gain = GlobalGain(c.kind) * c.volume;
      // Panning only lowers the far side: a pan of 0.5 gives left 0.5 and right 1.0, and the
      // centre leaves both at full gain.
      float left = gain * std::min(1.0f, 1.0f - c.pan), right = gain * std::min(1.0f, 1.0f + c.pan);
      // The first pass has no earlier gain and starts at the target. After that, a change from 1.0
      // to 0.5 is spread over the pass and arrives exactly on its last frame.
      float l0 = c.lastLeft < 0 ? left : c.lastLeft, r0 = c.lastRight < 0 ? right : c.lastRight;
      // Volume changes glide over one pass so that fades have no steps.
      float dl = (left - l0) / n, dr = (right - r0) / n;
      for (int f = 0; f < n; ++f) {
        g.mix[2 * f] += g.work[2 * f] * (l0 + dl * (f + 1));
        g.mix[2 * f + 1] += g.work[2 * f + 1] * (r0 + dr * (f + 1));
      }
      c.lastLeft = left;
      c.lastRight = right;
      // Cleared only after this pass has been mixed, so the final frames are still heard.
      if (got < n) c.playing = false;
    }
    g.limiter.Process(g.mix, n);
    int i = 0;
#if defined(__SSE2__)
    // Round to nearest and saturate, eight samples at a time.
    // Clamped first: far out-of-range values would convert to the wrong sign.
    const __m128 scale = _mm_set1_ps(32768.0f), top = _mm_set1_ps(40000.0f), bottom = _mm_set1_ps(-40000.0f);
    auto convert = [&](const float* p) {
      return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), top), bottom));
    };
    // The pack saturates to 16 bits, so 40000 becomes 32767. Whatever does not fill a group of
    // eight, such as the 6 values of a 3-frame pass, goes to the plain loop below.
    for (; i + 8 <= 2 * n; i += 8) {
      __m128i a = convert(g.mix + i);
      __m128i b = convert(g.mix + i + 4);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < 2 * n; ++i) {
      float v = g.mix[i] * 32768.0f;
      // The limits are tested before the cast, because a value outside 16 bits would not survive
      // it.
      out[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrint(v));
    }
    out += 2 * n;
    frames -= n;
  }
}

void DeviceCallback(int16_t* out, int frames, void*) { RenderAudio(out, frames); }

// nextHandle is left running, so after a stop and a new start an old handle does not match a new
// channel; ResetMixer alone sets it back.
void ResetState() {
  g.musicVolume = g.sampleVolume = g.streamVolume = 100;
  g.nextOrder = 0;
  g.limiter.Reset();
}

}  // namespace

bool StartAudio() {
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.started) return true;
    ResetState();
    // Set before the device opens, since its thread may ask for sound at once and RenderAudio
    // gives silence until this is true. It is undone below if opening fails.
    g.started = true;
    g.device = true;
  }
  if (platform::OpenAudio(&DeviceCallback, nullptr)) return true;
  std::lock_guard<std::mutex> lock(g.mutex);
  g.started = false;
  g.device = false;
  return false;
}

bool StartOfflineAudio() {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.started) return true;
  ResetState();
  g.started = true;
  g.device = false;
  return true;
}

void StopAudio() {
  bool device;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!g.started) return;
    device = g.device;
  }
  // Closing waits for the device's thread, which takes the mutex: not held here.
  if (device) platform::CloseAudio();
  {
    ReleasingLock lock;
    for (auto& c : g.channels) lock.Release(c);
    for (auto& s : g.samples) s = Sample{};
    g.started = false;
    g.device = false;
  }
}

void ResetMixer() {
  // Goes first and without the lock: StopAudio takes the same mutex, which cannot be locked twice
  // by one thread.
  StopAudio();
  std::lock_guard<std::mutex> lock(g.mutex);
  ResetState();
  g.nextHandle = 0;
}

bool AudioStarted() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.started;
}

bool AudioIsPaced() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.started && (!g.device || platform::ActiveBackend() == platform::Backend::Headless);
}

bool StartOutput() {
  bool reopen;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!g.started) return false;
    // An offline mixer has no device to reopen and simply reports success.
    reopen = g.device && !platform::AudioOpen();
  }
  if (reopen && !platform::OpenAudio(&DeviceCallback, nullptr)) return false;
  return true;
}

void RenderAudio(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.started) {
    std::memset(out, 0, size_t(frames) * 4);
    return;
  }
#if defined(__SSE2__)
  // Decaying filter states (reverb tails) must not fall into slow denormal arithmetic.
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush to zero, denormals are zero
  MixLocked(out, frames);
  _mm_setcsr(csr);
#else
  MixLocked(out, frames);
#endif
}

AudioHandle CreateModule(const void* data, size_t size, unsigned flags) {
  if (!AudioStarted()) return 0;
  // Opened without the lock, so a slow decoder does not stall the mix. Audio may be stopped
  // meanwhile, which is why AddChannel tests started again.
  std::unique_ptr<Source> source = OpenModuleSource(data, size);
  return source ? AddChannel(Kind::Module, flags, std::move(source)) : 0;
}

AudioHandle CreateMp3Stream(const void* data, size_t size, unsigned flags) {
  if (!AudioStarted()) return 0;
  std::unique_ptr<Source> source = OpenMp3Source(data, size);
  return source ? AddChannel(Kind::Decoded, flags, std::move(source)) : 0;
}

AudioHandle CreateSoundFileStream(const void* data, size_t size, unsigned flags) {
  if (!AudioStarted()) return 0;
  std::unique_ptr<Source> source = OpenSoundFileSource(data, size);
  return source ? AddChannel(Kind::Decoded, flags, std::move(source)) : 0;
}

AudioHandle CreateUserStream(int rate, StreamCallback callback, void* user) {
  // User streams are not resampled, so only the mixer's own rate is accepted.
  if (rate != kAudioRate || !callback) return 0;
  return AddChannel(Kind::User, 0, std::make_unique<UserSource>(callback, user));
}

// Does not rewind: a channel halted by StopChannel goes on from where it was. The loop setting
// reaches modules and decoded streams only.
bool PlayChannel(AudioHandle channel, bool loop) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Channel* c = FindChannel(channel);
  if (!c) return false;
  if (c->kind == Kind::Module || c->kind == Kind::Decoded) {
    c->flags = loop ? (c->flags | kAudioLoop) : (c->flags & ~kAudioLoop);
    c->source->SetLoop(loop);
  }
  c->playing = true;
  return true;
}

bool SetChannelGain(AudioHandle channel, float gain) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Channel* c = FindChannel(channel);
  // Written as a negated comparison so that NaN is refused along with negative gains. Values above
  // 1 are allowed and amplify. Sample playbacks get their volume from PlaySample instead.
  if (!c || c->kind == Kind::Playback || !(gain >= 0.0f)) return false;
  c->volume = gain;
  return true;
}

bool StopChannel(AudioHandle channel) {
  ReleasingLock lock;
  Channel* c = FindChannel(channel);
  if (!c) return false;
  c->playing = false;
  // With kAudioAutoFree the slot is released here, and the handle is unknown from then on;
  // otherwise the channel can be played again.
  if ((c->flags & kAudioAutoFree) && (c->kind == Kind::Decoded || c->kind == Kind::User)) lock.Release(*c);
  return true;
}

bool ChannelPlaying(AudioHandle channel) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Channel* c = FindChannel(channel);
  return c && c->playing;
}

namespace {
int FreeKind(AudioHandle h, bool module) {
  ReleasingLock lock;
  Channel* c = FindChannel(h);
  // The kind must fit the call, so FreeStream refuses a module and FreeModule a stream. Playbacks
  // belong to their sample and go with FreeSample.
  if (!c || (c->kind == Kind::Module) != module || c->kind == Kind::Playback) return 0;
  lock.Release(*c);
  return 1;
}
}  // namespace

bool FreeModule(AudioHandle module) { return FreeKind(module, true); }
bool FreeStream(AudioHandle stream) { return FreeKind(stream, false); }

AudioHandle AttachReverb(AudioHandle channel) {
  // Built before the lock is taken, to keep the allocation out of the mixer's way. If the channel
  // already has a reverb, this one is dropped and the existing effect handle is returned.
  auto reverb = std::make_unique<Reverb>();
  std::lock_guard<std::mutex> lock(g.mutex);
  Channel* c = FindChannel(channel);
  if (!c) return 0;
  if (!c->reverb) {
    c->reverb = std::move(reverb);
    c->effect = NewHandle();
  }
  return c->effect;
}

bool SetReverbParameters(AudioHandle effect, const ReverbParameters& parameters) {
  // Channels without a reverb have effect 0; letting 0 through would match one of them and use its
  // null reverb.
  if (!effect) return false;
  std::lock_guard<std::mutex> lock(g.mutex);
  for (auto& c : g.channels)
    if (c.handle && c.effect == effect) {
      c.reverb->SetParameters(parameters);
      return true;
    }
  return false;
}

bool SetGlobalVolumes(int music, int sample, int stream) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.started) return false;
  // A negative value leaves that volume alone: (-1, 50, 250) keeps the music, sets samples to 50
  // and streams to 100.
  if (music >= 0) g.musicVolume = std::min(music, 100);
  if (sample >= 0) g.sampleVolume = std::min(sample, 100);
  if (stream >= 0) g.streamVolume = std::min(stream, 100);
  return true;
}

void GetGlobalVolumes(int* music, int* sample, int* stream) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (music) *music = g.musicVolume;
  if (sample) *sample = g.sampleVolume;
  if (stream) *stream = g.streamVolume;
}

AudioHandle LoadSample(const void* data, size_t size, int maxPlaybacks, unsigned flags) {
  if (!data || maxPlaybacks < 1 || maxPlaybacks > kMaxChannels) return 0;
  Sample sample;
  // Parsing happens outside the lock, on a local Sample that is moved into the table only when
  // complete.
  if (!ParseWav(static_cast<const uint8_t*>(data), size, &sample.sound) || sample.sound.Frames() == 0)
    return 0;
  sample.maxPlaybacks = maxPlaybacks;
  sample.flags = flags;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.started) return 0;
  for (auto& s : g.samples)
    if (!s.handle) {
      s = std::move(sample);
      s.handle = NewHandle();
      return s.handle;
    }
  return 0;
}

AudioHandle PlaySample(AudioHandle sample, int volume, int pan) {
  ReleasingLock lock;
  int index = FindSample(sample);
  if (index < 0) return 0;
  const Sample& s = g.samples[index];
  Channel* oldest = nullptr;
  int running = 0;
  for (auto& c : g.channels)
    if (c.handle && c.kind == Kind::Playback && c.sample == index && c.playing) {
      ++running;
      // The smallest order is the playback that was started or restarted longest ago.
      if (!oldest || c.order < oldest->order) oldest = &c;
    }
  Channel* c = nullptr;
  if (running >= s.maxPlaybacks) {
    // At the limit, the sample's flags decide between refusing and restarting the oldest playback.
    // The restarted one keeps its slot, so the caller gets the same handle as before. Since
    // maxPlaybacks is at least 1, oldest is set here.
    if (!(s.flags & kSampleReplaceOldest)) return 0;
    c = oldest;
    static_cast<PlaybackSource*>(c->source.get())->Restart();
  } else {
    c = FreeSlot();
    if (!c) return 0;
    lock.Release(*c);
    c->handle = NewHandle();
    c->kind = Kind::Playback;
    c->sample = index;
    c->source = std::make_unique<PlaybackSource>(&s);
  }
  c->volume = std::clamp(volume, 0, 100) * 0.01f;
  c->pan = std::clamp(pan, -100, 100) * 0.01f;
  // Makes the next pass begin at the new gain instead of gliding from the gain of the playback
  // just replaced.
  c->lastLeft = c->lastRight = -1.0f;
  c->order = ++g.nextOrder;
  c->playing = true;
  return c->handle;
}

bool FreeSample(AudioHandle sample) {
  ReleasingLock lock;
  int index = FindSample(sample);
  if (index < 0) return false;
  // Playbacks go first, ended ones included, because their sources point into the sample cleared
  // below.
  for (auto& c : g.channels)
    if (c.handle && c.kind == Kind::Playback && c.sample == index) lock.Release(c);
  g.samples[index] = Sample{};
  return true;
}

int SamplePlaybacks(AudioHandle sample) {
  std::lock_guard<std::mutex> lock(g.mutex);
  int index = FindSample(sample);
  int n = 0;
  if (index < 0) return 0;
  // Ended playbacks may still occupy slots, so only those still playing are counted.
  for (auto& c : g.channels)
    if (c.handle && c.kind == Kind::Playback && c.sample == index && c.playing) ++n;
  return n;
}

}  // namespace kova
