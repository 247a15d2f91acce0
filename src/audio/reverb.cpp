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
  for (int f = 0; f < frames; ++f) {
    float left = stereo[2 * f] * inScale_, right = stereo[2 * f + 1] * inScale_;
    float input = (left + right) * 0.5f;
    float out[2];
    for (int side = 0; side < 2; ++side) {
      float acc = 0;
      for (auto& c : combs_[side]) {
        float y = c.buffer[c.index];
        c.store = y * (1 - c.damp) + c.store * c.damp;
        // Keep the loop state out of the denormal range once the tail has died.
        if (std::fabs(c.store) < 1e-20f) c.store = 0;
        c.buffer[c.index] = input + c.store * c.feedback;
        if (++c.index == int(c.buffer.size())) c.index = 0;
        acc += y;
      }
      for (auto& a : allpasses_[side]) {
        float b = a.buffer[a.index];
        a.buffer[a.index] = acc + b * a.feedback;
        acc = b - acc;
        if (++a.index == int(a.buffer.size())) a.index = 0;
      }
      out[side] = acc;
    }
    stereo[2 * f] = left + out[0] * wetScale_;
    stereo[2 * f + 1] = right + out[1] * wetScale_;
  }
}

}  // namespace kova
