// Reverb network: tuning of comb feedback and damping from decay time and HF ratio.
#include "audio/reverb.h"

#include <algorithm>
#include <cmath>

namespace kova {
namespace {

constexpr double kRate = 44100.0;
// Mutually prime delays (samples at 44.1 kHz) of the classic Freeverb tuning.
constexpr int kCombDelays[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassDelays[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double kAllpassFeedback = 0.5;
// A one-pole loop filter beyond this coefficient would swallow the whole tail.
constexpr float kMaxDamp = 0.7f;

float DbToGain(float db) { return db <= -96.0f ? 0.0f : float(std::pow(10.0, db / 20.0)); }

}  // namespace

Reverb::Reverb() {
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 8; ++i) combs_[side][i].buffer.assign(kCombDelays[i] + side * kStereoSpread, 0.0f);
    for (int i = 0; i < 4; ++i) allpasses_[side][i].buffer.assign(kAllpassDelays[i] + side * kStereoSpread, 0.0f);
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
  double energy = 0;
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
      if (side == 0) energy += 1.0 / (1.0 - double(c.feedback) * c.feedback);
    }
    // The diffusers ring too: keep their own decay within a quarter of the
    // time, so that short settings are not stretched by them.
    for (auto& a : allpasses_[side]) {
      double quarter = std::pow(10.0, -3.0 * double(a.buffer.size()) / (seconds * 0.25 * kRate));
      a.feedback = float(std::min(kAllpassFeedback, quarter));
    }
  }
  // Roughly the dry loudness for the reverberation at 0 dB mix.
  inScale_ = DbToGain(p.inGain);
  wetScale_ = DbToGain(p.mix) * float(1.0 / std::sqrt(energy));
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

void Reverb::Process(float* stereo, int frames) {
  constexpr int kChunk = 256;
  float input[kChunk], wet[2][kChunk];
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    float* s = stereo + 2 * done;
    for (int i = 0; i < n; ++i) input[i] = (s[2 * i] + s[2 * i + 1]) * 0.5f * inScale_;
    for (int side = 0; side < 2; ++side) {
      float* acc = wet[side];
      // The eight combs advance together (eight independent recurrences keep the
      // processor busy), in straight runs up to the next wrap of any of them.
      Comb* c = combs_[side];
      float store[8], feedback[8], damp[8], keep[8];
      for (int j = 0; j < 8; ++j) {
        store[j] = c[j].store;
        feedback[j] = c[j].feedback;
        damp[j] = c[j].damp;
        keep[j] = 1 - c[j].damp;
      }
      for (int i = 0; i < n;) {
        int run = n - i;
        float* line[8];
        for (int j = 0; j < 8; ++j) {
          run = std::min(run, int(c[j].buffer.size()) - c[j].index);
          line[j] = c[j].buffer.data() + c[j].index;
        }
        for (int k = 0; k < run; ++k) {
          float x = input[i + k], sum = 0;
          for (int j = 0; j < 8; ++j) {
            float y = line[j][k];
            store[j] = y * keep[j] + store[j] * damp[j];
            line[j][k] = x + store[j] * feedback[j];
            sum += y;
          }
          acc[i + k] = sum;
        }
        for (int j = 0; j < 8; ++j) {
          c[j].index += run;
          if (c[j].index == int(c[j].buffer.size())) c[j].index = 0;
        }
        i += run;
      }
      // Keep the loop state out of the denormal range once the tail has died.
      for (int j = 0; j < 8; ++j) c[j].store = std::fabs(store[j]) < 1e-20f ? 0.0f : store[j];
      for (auto& a : allpasses_[side]) {
        const int size = int(a.buffer.size());
        const float feedback = a.feedback;
        for (int i = 0; i < n;) {
          const int run = std::min(n - i, size - a.index);
          float* line = a.buffer.data() + a.index;
          for (int k = 0; k < run; ++k) {
            float b = line[k], x = acc[i + k];
            line[k] = x + b * feedback;
            acc[i + k] = b - x;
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
