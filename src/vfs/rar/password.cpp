// The archive password setting: KOVA_RAR_PASSWORD from the environment, else the build setting,
// which the program holds only scrambled (each byte XOR a one-byte mask).
#include <cstdlib>
#include <cstring>

#include "rar_password_setting.h"
#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

constexpr size_t kPasswordBuffer = 128;
constexpr uint8_t kScrambled[] = {KOVA_RAR_SCRAMBLED_BYTES};
constexpr size_t kScrambledLength = KOVA_RAR_SCRAMBLED_LENGTH;
static_assert(kScrambledLength < sizeof kScrambled + 1, "scrambled password and its length differ");
// Read through a volatile so that the optimiser cannot unscramble the password at build time.
volatile uint8_t gPasswordMask = KOVA_RAR_MASK;

}  // namespace

RarError RarExtractWithPasswordSetting(const char* path, const char* name, RarData* out) {
  char plain[kPasswordBuffer];
  size_t length = 0;
  if (const char* env = std::getenv("KOVA_RAR_PASSWORD")) {
    length = strnlen(env, kPasswordBuffer - 1);
    std::memcpy(plain, env, length);
  } else {
    const uint8_t mask = gPasswordMask;
    for (; length < kScrambledLength; ++length) plain[length] = char(kScrambled[length] ^ mask);
  }
  plain[length] = 0;
  const RarError result = RarExtract(path, name, plain, length, out);
  RarWipe(plain, sizeof plain);
  return result;
}

}  // namespace kova
