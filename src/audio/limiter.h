// The mixer's last stage: keeps the mix inside 16-bit range without clipping.
#pragma once

namespace kova {

// A peak limiter without look-ahead on interleaved stereo float frames (full scale 1.0).
// While no sample goes above kThreshold the frames pass unchanged, bit for bit. A frame above
// it is brought under the ceiling by a soft knee that starts at the threshold, and the gain
// this takes holds for what follows, coming back to 1 with a release of about 100 ms, so that
// loud passages are turned down rather than distorted. Both channels share one gain.
class Limiter {
 public:
  static constexpr float kThreshold = 0.8912509f;      // -1 dBFS
  static constexpr float kCeiling = 32766.0f / 32768;  // rounds to 32766 at most
  void Process(float* stereo, int frames);
  void Reset() { reduction_ = 0.0f; }

 private:
  float reduction_ = 0.0f;  // 1 - the gain
};

}  // namespace kova
