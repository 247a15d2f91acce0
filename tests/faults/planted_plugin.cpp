// A stand-in for an in_mt2.so an issue brings: its constructor leaves a marker file, so a test
// sees whether the reader or kovatool ever ran the code.
#include <cstdio>
#include <cstdlib>

namespace {
__attribute__((constructor)) void Planted() {
  if (const char* marker = std::getenv("KOVA_TEST_PLANTED_MARKER"))
    if (std::FILE* f = std::fopen(marker, "w")) {
      std::fputs("the issue's code ran\n", f);
      std::fclose(f);
    }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* winampGetInModule2() { return nullptr; }
