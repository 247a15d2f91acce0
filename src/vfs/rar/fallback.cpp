// The data archive's RAR fallback (vfs/rar_fallback.h): the archive file is found through the
// platform's file names, its entries listed or one extracted with the password setting.
#include <climits>
#include <cstdio>

#include "platform/platform.h"
#include "vfs/rar/rar.h"
#include "vfs/rar_fallback.h"

namespace kova {

int RarEntryCount(const char* archiveName) {
  if (!archiveName) return 0;
  FILE* stream = platform::OpenFile(archiveName, "rb");
  if (!stream) return 0;
  std::vector<RarEntry> entries;
  // Entries before damage still count: they can be extracted.
  RarListStream(stream, &entries);
  std::fclose(stream);
  return entries.size() > size_t(INT_MAX) ? INT_MAX : int(entries.size());
}

unsigned char* RarExtract(const char* archiveName, const char* name, int32_t* size) {
  if (!archiveName || !name || !size) return nullptr;
  FILE* stream = platform::OpenFile(archiveName, "rb");
  if (!stream) return nullptr;
  RarData data;
  RarError result;
  {
    const RarPasswordSetting password;
    result = RarExtractStream(stream, name, password.data(), password.size(), &data);
  }
  std::fclose(stream);
  if (result != RarError::kOk) return nullptr;
  *size = int32_t(data.size);  // at most kRarMaxEntrySize
  return data.bytes.release();
}

}  // namespace kova
