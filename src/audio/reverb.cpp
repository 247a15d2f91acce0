// Reverb network: tuning of comb feedback and damping from decay time and HF ratio.
#include "audio/reverb.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace kova {
namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
// Mutually prime delays (samples at 44.1 kHz) of the classic Freeverb tuning.
constexpr int kCombDelays[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassDelays[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double kAllpassFeedback = 0.5;
// A one-pole loop filter beyond this coefficient would swallow the whole tail.
constexpr float kMaxDamp = 0.7f;

float DbToGain(float db) { return db <= -96.0f ? 0.0f : float(std::pow(10.0, db / 20.0)); }

}  // namespace

// Energy gain of one side's network for music, against the energy of one of its channels.
// The reference is music whose energy spreads about evenly over the octaves and whose two
// channels correlate by about 0.6, so that their mean, the network's input, carries 0.8 of a
// channel's energy. The all-passes keep energy; a comb whose loop gain at a frequency is a
// passes on 1 / (1 - a^2) of it on average over its peaks and notches. Averaged over third
// octaves from 31 Hz to 8 kHz, so that the damping of the highs counts as music feels it.
double Reverb::WetEnergy(const Comb* combs) {
  constexpr int kBands = 25;
  double sum = 0;
  for (int b = 0; b < kBands; ++b) {
    const double w = 2 * kPi * 31.25 * std::pow(2.0, b / 3.0) / kRate;
    for (int i = 0; i < 8; ++i) {
      const double d = combs[i].damp, g = combs[i].feedback;
      // |(1 - d) / (1 - d e^-jw)|^2, the loop filter's power gain.
      const double filter = (1 - d) * (1 - d) / (1 - 2 * d * std::cos(w) + d * d);
      sum += 1.0 / (1.0 - g * g * filter);
    }
  }
  return 0.8 * sum / kBands;
}

Reverb::Reverb() {
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 8; ++i) combs_[side][i].buffer.assign(kCombDelays[i] + side * kStereoSpread, 0.0f);
    for (int i = 0; i < 4; ++i)
      allpasses_[side][i].buffer.assign(kAllpassDelays[i] + side * kStereoSpread, 0.0f);
  }
  SetParameters(ReverbParameters{});
}

void Reverb::SetParameters(const ReverbParameters& in) {
  ReverbParameters p = in;
  p.inGain = std::clamp(p.inGain, -96.0f, 0.0f);
  p.mix = std::clamp(p.mix, -96.0f, 0.0f);
  p.timeMs = std::clamp(p.timeMs, 0.001f, 3000.0f);
  p.hfRatio = std::clamp(p.hfRatio, 0.001f, 0.999f);
  params_ = p;
  double seconds = p.timeMs / 1000.0;
  for (int side = 0; side < 2; ++side) {
    for (auto& c : combs_[side]) {
      double delay = double(c.buffer.size());
      // Gain per pass so that the loop loses 60 dB in `seconds` (low frequencies) ...
      double g = std::pow(10.0, -3.0 * delay / (seconds * kRate));
      // ... and in seconds * hfRatio at the top of the band.
      double gHigh = std::pow(10.0, -3.0 * delay / (seconds * p.hfRatio * kRate));
      double r = g > 0 ? gHigh / g : 0;
      double damp = (1 - r) / (1 + r);
      c.feedback = float(std::min(g, 0.9995));
      c.damp = std::clamp(float(damp), 0.0f, kMaxDamp);
    }
    // The diffusers ring too: keep their own decay within an eighth of the
    // time, so that short settings are not stretched by them.
    for (auto& a : allpasses_[side]) {
      double eighth = std::pow(10.0, -3.0 * double(a.buffer.size()) / (seconds * 0.125 * kRate));
      a.feedback = float(std::min(kAllpassFeedback, eighth));
    }
  }
  inScale_ = DbToGain(p.inGain);
  wetScale_ = DbToGain(p.mix) * float(1.0 / std::sqrt(WetEnergy(combs_[0])));
}

void Reverb::Clear() {
  for (auto& side : combs_)
    for (auto& c : side) {
      std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
      c.store = 0;
    }
  for (auto& side : allpasses_)
    for (auto& a : side) std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
}

namespace {

// One sample of four combs: reads their delayed values, advances each loop filter and writes
// the new input back; returns the sum of the delayed values.
inline float CombStep(float* const line[4], int k, float x, float store[4], const float keep[4],
                      const float damp[4], const float feedback[4]) {
  float sum = 0;
  for (int j = 0; j < 4; ++j) {
    const float y = line[j][k];
    store[j] = y * keep[j] + store[j] * damp[j];
    line[j][k] = x + store[j] * feedback[j];
    sum += y;
  }
  return sum;
}

}  // namespace

void Reverb::CombGroup(Comb* c, const float* input, float* acc, int n) {
  float store[4], feedback[4], damp[4], keep[4];
  for (int j = 0; j < 4; ++j) {
    store[j] = c[j].store;
    feedback[j] = c[j].feedback;
    damp[j] = c[j].damp;
    keep[j] = 1 - c[j].damp;
  }
#if defined(__SSE2__)
  const __m128 vKeep = _mm_loadu_ps(keep), vDamp = _mm_loadu_ps(damp), vFeedback = _mm_loadu_ps(feedback);
#endif
  // Straight runs up to the next wrap of any of the four delay lines.
  for (int i = 0; i < n;) {
    int run = n - i;
    float* line[4];
    for (int j = 0; j < 4; ++j) {
      run = std::min(run, int(c[j].buffer.size()) - c[j].index);
      line[j] = c[j].buffer.data() + c[j].index;
    }
    int k = 0;
#if defined(__SSE2__)
    // Four samples of the four combs at a time: the lines hold more than four samples, so
    // what a step writes is read again only a whole delay later. Rows (one comb, four
    // samples) are loaded and stored whole and transposed into columns (one sample, four
    // combs) for the loop filters, which advance all four combs together.
    __m128 st = _mm_loadu_ps(store);
    for (; k + 4 <= run; k += 4) {
      __m128 r0 = _mm_loadu_ps(line[0] + k), r1 = _mm_loadu_ps(line[1] + k);
      __m128 r2 = _mm_loadu_ps(line[2] + k), r3 = _mm_loadu_ps(line[3] + k);
      float* out = acc + i + k;
      _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_add_ps(_mm_add_ps(_mm_add_ps(r0, r1), r2), r3)));
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      const __m128 x = _mm_loadu_ps(input + i + k);
      __m128 o[4];
      const __m128 y[4] = {r0, r1, r2, r3};
      for (int t = 0; t < 4; ++t) {
        st = _mm_add_ps(_mm_mul_ps(y[t], vKeep), _mm_mul_ps(st, vDamp));
        __m128 xt = x;
        switch (t) {
          case 0: xt = _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0)); break;
          case 1: xt = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)); break;
          case 2: xt = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 2, 2)); break;
          default: xt = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3)); break;
        }
        o[t] = _mm_add_ps(xt, _mm_mul_ps(st, vFeedback));
      }
      _MM_TRANSPOSE4_PS(o[0], o[1], o[2], o[3]);
      for (int j = 0; j < 4; ++j) _mm_storeu_ps(line[j] + k, o[j]);
    }
    _mm_storeu_ps(store, st);
#endif
    for (; k < run; ++k) acc[i + k] += CombStep(line, k, input[i + k], store, keep, damp, feedback);
    for (int j = 0; j < 4; ++j) {
      c[j].index += run;
      if (c[j].index == int(c[j].buffer.size())) c[j].index = 0;
    }
    i += run;
  }
  // Keep the loop state out of the denormal range once the tail has died.
  for (int j = 0; j < 4; ++j) c[j].store = std::fabs(store[j]) < 1e-20f ? 0.0f : store[j];
}

void Reverb::Process(float* stereo, int frames) {
  constexpr int kChunk = 256;
  float input[kChunk], wet[2][kChunk];
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    float* s = stereo + 2 * done;
    for (int i = 0; i < n; ++i) input[i] = (s[2 * i] + s[2 * i + 1]) * 0.5f * inScale_;
    for (int side = 0; side < 2; ++side) {
      float* acc = wet[side];
      // The eight combs in two groups of four, each group's four recurrences advancing together.
      std::fill(acc, acc + n, 0.0f);
      CombGroup(combs_[side], input, acc, n);
      CombGroup(combs_[side] + 4, input, acc, n);
      for (auto& a : allpasses_[side]) {
        const int size = int(a.buffer.size());
        const float feedback = a.feedback;
        for (int i = 0; i < n;) {
          const int run = std::min(n - i, size - a.index);
          float* line = a.buffer.data() + a.index;
          // Schroeder's all-pass: every frequency passes at unit gain, so the diffusion
          // adds no loudness of its own.
          for (int k = 0; k < run; ++k) {
            const float b = line[k], v = acc[i + k] + b * feedback;
            line[k] = v;
            acc[i + k] = b - v * feedback;
          }
          a.index += run;
          if (a.index == size) a.index = 0;
          i += run;
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      s[2 * i] = s[2 * i] * inScale_ + wet[0][i] * wetScale_;
      s[2 * i + 1] = s[2 * i + 1] * inScale_ + wet[1][i] * wetScale_;
    }
    done += n;
  }
}

}  // namespace kova
