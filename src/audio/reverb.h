// The mixer's reverb: a Schroeder/Freeverb network (parallel damped combs, serial
// all-passes) per side, set by input gain, mix, decay time and high-frequency ratio.
#pragma once

#include <vector>

namespace kova {

struct ReverbParameters {
  float inGain = 0.0f;     // dB, -96..0, applied to the signal entering the effect
  float mix = 0.0f;        // dB, -96..0, level of the reverberation against the dry signal
  float timeMs = 1000.0f;  // ms, 0.001..3000: time for the reverberation to fall by 60 dB
  float hfRatio = 0.001f;  // 0.001..0.999: high-frequency decay time as a fraction of timeMs
};

// Stereo reverb at 44100 Hz. The comb feedbacks are set so that the low-frequency
// decay reaches -60 dB after timeMs; a one-pole filter in each comb loop makes high
// frequencies decay in timeMs * hfRatio, limited to what a one-pole loop can do.
class Reverb {
 public:
  Reverb();
  // Clamps each value to its range; takes effect at the next Process.
  void SetParameters(const ReverbParameters& p);
  const ReverbParameters& Parameters() const { return params_; }
  // In place on `frames` interleaved stereo float frames: dry + reverberation.
  void Process(float* stereo, int frames);
  void Clear();

 private:
  struct Comb {
    std::vector<float> buffer;
    int index = 0;
    float feedback = 0, damp = 0, store = 0;
  };
  // Four combs over n mono input samples, their outputs added into acc.
  static void CombGroup(Comb* c, const float* input, float* acc, int n);
  // How much the eight combs of one side multiply the energy of music passing through.
  static double WetEnergy(const Comb* combs);
  struct Allpass {
    std::vector<float> buffer;
    int index = 0;
    float feedback = 0.5f;
  };
  ReverbParameters params_;
  Comb combs_[2][8];
  Allpass allpasses_[2][4];
  float inScale_ = 1, wetScale_ = 0;
};

}  // namespace kova
