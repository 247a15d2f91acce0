// Fuzz target: the CRDATA00 directory and entry reader, and entry handles over what it decodes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vfs/archive.h"
#include "vfs/vfs.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  ArchiveHeader header;
  std::vector<ArchiveEntry> directory;
  if (ReadArchiveDirectory(stream, size, &header, &directory)) {
    int tried = 0;
    for (const ArchiveEntry& entry : directory) {
      if (++tried > 64) break;
      int32_t n = 0;
      unsigned char* bytes = ReadEntryFromStream(stream, size, entry, &n);
      if (!bytes) continue;
      if (bytes[n] != 0) __builtin_trap();
      // Read the entry as the configuration reader would: words until the end.
      VirtualFile* file = OpenMemoryFile(bytes, n, entry.name);
      std::free(bytes);
      char word[64];
      for (int i = 0; i < 4096 && !vfeof(file); ++i) {
        int32_t before = vftell(file);
        vfscanf(file, "%63s", word);
        if (vftell(file) <= before) vfgetc(file);
        if (vftell(file) < 0 || vftell(file) > file->size) __builtin_trap();
      }
      vfseek(file, -3, 2);
      vfgetc(file);
      vfclose(file);
    }
  }
  std::fclose(stream);
  return 0;
}
