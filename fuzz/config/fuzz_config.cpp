// Fuzz target: the kova.cfg reader and ApplyConfig, from an archive entry and from a loose file.
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "vfs/vfs.h"

using namespace kova;

namespace {

// Feeds one input to the configuration reader twice, first from memory and then through a stdio
// stream, resetting before each pass so the second does not build on the first. CheckTable traps
// after each pass unless the counts are in range and every string of the entries in use ends
// inside its array.
void CheckTable() {
  if (ConfigEntryCount < 0 || ConfigEntryCount > kConfigEntryCapacity) __builtin_trap();
  for (int i = 0; i < ConfigEntryCount; ++i) {
    const ConfigEntry& e = ConfigTable[i];
    if (!std::memchr(e.section, 0, sizeof e.section) || !std::memchr(e.key, 0, sizeof e.key) ||
        !std::memchr(e.value, 0, sizeof e.value))
      __builtin_trap();
  }
  if (TrackCount < 0 || TrackCount > kMaxTracks || Config.outroSpeed < 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  ResetConfig();
  VirtualFile* entry = OpenMemoryFile(data, int32_t(size), "kova.cfg");
  ReadConfigFile(entry);
  vfclose(entry);
  ApplyConfig();
  CheckTable();

  // fmemopen may refuse a zero length, so an empty input ends after the memory pass.
  if (size == 0) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  auto* loose = new VirtualFile;
  loose->kind = VirtualFileKind::Loose;
  loose->stream = stream;
  ResetConfig();
  ReadConfigFile(loose);
  vfclose(loose);
  ApplyConfig();
  CheckTable();
  return 0;
}
