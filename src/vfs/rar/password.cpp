// The archive password setting: KOVA_RAR_PASSWORD from the environment, else the build setting,
// which the program holds only scrambled (each byte XOR a one-byte mask).
#include <cstdlib>
#include <cstring>

#include "rar_password_setting.h"
#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

constexpr uint8_t kScrambled[] = {KOVA_RAR_SCRAMBLED_BYTES};
constexpr size_t kScrambledLength = KOVA_RAR_SCRAMBLED_LENGTH;
static_assert(kScrambledLength < sizeof kScrambled + 1, "scrambled password and its length differ");
// Read through a volatile so that the optimiser cannot unscramble the password at build time.
volatile uint8_t gPasswordMask = KOVA_RAR_MASK;

}  // namespace

RarPasswordSetting::RarPasswordSetting() {
  if (const char* env = std::getenv("KOVA_RAR_PASSWORD")) {
    length_ = strnlen(env, sizeof plain_ - 1);
    std::memcpy(plain_, env, length_);
  } else {
    const uint8_t mask = gPasswordMask;
    for (; length_ < kScrambledLength; ++length_) plain_[length_] = char(kScrambled[length_] ^ mask);
  }
  plain_[length_] = 0;
}

RarPasswordSetting::~RarPasswordSetting() {
  RarWipe(plain_, sizeof plain_);
  length_ = 0;
}

}  // namespace kova
