// Fuzz target: the plug-in host's .mt2 path. The bytes after the first are a track, handed to
// the host as a loose file or as an entry of the data archive (the first byte's low bit
// chooses), played through the real input plug-in for a moment of offline mixing, and stopped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../work_folder.h"
#include "audio/audio_library.h"
#include "audio/plugin_host.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace {

bool WriteFile(const char* name, const void* bytes, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  kova::fuzz::WorkFolder folder("fuzz_plugin");
  static const bool started = kova::StartOfflineAudio() == 1;
  if (!started) std::abort();
  std::remove("song.mt2");
  std::remove("data.cr");
  const bool fromArchive = data[0] & 1;
  if (fromArchive) {
    std::vector<kova::PackItem> items(1);
    items[0].name = "song.mt2";
    items[0].bytes.assign(data + 1, data + size);
    std::vector<unsigned char> archive;
    std::string error;
    if (!kova::BuildArchive(items, &archive, &error) || !WriteFile("data.cr", archive.data(), archive.size()))
      std::abort();
  } else if (!WriteFile("song.mt2", data + 1, size - 1)) {
    std::abort();
  }
  kova::OpenDataArchive("data.cr");

  kova::AudioHandle stream = kova::StartPluginModule("song.mt2");
  if (stream) {
    kova::PlayChannel(stream, false);
    static int16_t out[2 * 4096];
    for (int i = 0; i < 4; ++i) kova::RenderAudio(out, 4096);
    kova::StopPluginModule(stream);
    if (kova::ChannelPlaying(stream)) __builtin_trap();
  }
  kova::ResetDataArchive();
  return 0;
}
