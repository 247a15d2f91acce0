// The data archive's RAR fallback (vfs/rar_fallback.h): the archive file is found through the
// platform's file names and walked once into an index, which every later lookup and extraction
// uses (so the reader with a 1e6-entry RAR kova.dat asks one hash table per name, not the file).
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "vfs/rar/rar.h"
#include "vfs/rar_fallback.h"

namespace kova {

namespace {

// The one open RAR fallback of the process: the name it was opened under and its index (null
// when that file is missing or no RAR archive).
struct Fallback {
  bool opened = false;
  std::string name;
  std::unique_ptr<RarIndex> index;
};
Fallback fallback;

RarIndex* IndexOf(const char* archiveName) {
  if (!archiveName) return nullptr;
  if (!fallback.opened || fallback.name != archiveName) {
    fallback.opened = true;
    fallback.name = archiveName;
    fallback.index.reset();
    if (FILE* stream = platform::OpenFile(archiveName, "rb")) {
      std::unique_ptr<RarIndex> index(new RarIndex);
      // Entries before damage still count: they can be extracted.
      const RarError walk = index->Open(stream, true);
      if (walk == RarError::kOk || walk == RarError::kDamaged) fallback.index = std::move(index);
    }
  }
  return fallback.index.get();
}

}  // namespace

void ResetRarFallback() { fallback = Fallback(); }

int RarEntryCount(const char* archiveName) {
  const RarIndex* index = IndexOf(archiveName);
  if (!index) return 0;
  const size_t n = index->entries().size();
  return n > size_t(INT_MAX) ? INT_MAX : int(n);
}

bool RarHasEntry(const char* archiveName, const char* name) {
  const RarIndex* index = IndexOf(archiveName);
  return index && index->Find(name) >= 0;
}

unsigned char* RarExtract(const char* archiveName, const char* name, int32_t* size) {
  if (!name || !size) return nullptr;
  const RarIndex* index = IndexOf(archiveName);
  const long at = index ? index->Find(name) : -1;
  if (at < 0) return nullptr;
  RarData data;
  RarError result;
  {
    const RarPasswordSetting password;
    result = index->Extract(size_t(at), password.data(), password.size(), &data);
  }
  if (result != RarError::kOk) return nullptr;
  *size = int32_t(data.size);  // at most kRarMaxEntrySize
  return data.bytes.release();
}

}  // namespace kova
