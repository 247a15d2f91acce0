// Peak limiter: soft knee above -1 dBFS and a release back to unity gain.
#include "audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace kova {
namespace {

// Per frame at 44100 Hz the gain's distance to 1 shrinks by this factor: to 1/e in 100 ms.
constexpr float kRelease = 0.99977329f;
// Closer to 1 than this the gain is taken as 1 again (well below one step of 16 bits).
constexpr float kUnity = 1e-5f;

// Output peak for an input peak above the threshold: the tangent of slope 1 at the
// threshold bends over towards the ceiling and never reaches it.
float Knee(float peak) {
  constexpr float kRoom = Limiter::kCeiling - Limiter::kThreshold;
  return Limiter::kThreshold + kRoom * std::tanh((peak - Limiter::kThreshold) / kRoom);
}

}  // namespace

void Limiter::Process(float* stereo, int frames) {
  for (int f = 0; f < frames; ++f) {
    float* s = stereo + 2 * f;
    const float peak = std::max(std::fabs(s[0]), std::fabs(s[1]));
    if (reduction_ == 0.0f && peak <= kThreshold) continue;
    // The distance to 1 is what is kept: near 1 a gain in float could not creep any closer.
    reduction_ *= kRelease;
    if (peak > kThreshold) reduction_ = std::max(reduction_, 1.0f - Knee(peak) / peak);
    if (reduction_ < kUnity) reduction_ = 0.0f;
    s[0] *= 1.0f - reduction_;
    s[1] *= 1.0f - reduction_;
  }
}

}  // namespace kova
