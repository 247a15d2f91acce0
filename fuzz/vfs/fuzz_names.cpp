// Fuzz target of the one name resolution (FoldEntryName, EntryKey) and the archive's index: any
// bytes as a name. Folding is idempotent and leaves no ".", ".." or empty part and no "/"; a
// name that folds finds the entry stored under any spelling that folds the same, through the
// index built at open, loose-file rules and archive rules alike.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../work_folder.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace {

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  std::string folded;
  const bool folds = kova::FoldEntryName(name.c_str(), &folded);
  if (folds) {
    std::string again;
    if (!kova::FoldEntryName(folded.c_str(), &again) || again != folded) std::abort();
    if (folded.empty() || folded.find('/') != std::string::npos || folded[0] == '\\' ||
        folded.back() == '\\' || folded.find("\\\\") != std::string::npos)
      std::abort();
    for (size_t at = 0; at <= folded.size();) {
      size_t end = folded.find('\\', at);
      if (end == std::string::npos) end = folded.size();
      const std::string part = folded.substr(at, end - at);
      if (part == "." || part == "..") std::abort();
      at = end + 1;
    }
    std::string key = kova::EntryKey(name.c_str());
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (key != folded) std::abort();
  } else if (!kova::EntryKey(name.c_str()).empty()) {
    std::abort();
  }
  // An archive holding the entry under the folded spelling, looked up by the name as given.
  if (!folds || folded.size() > 63) return 0;
  kova::fuzz::WorkFolder folder("fuzz_names");
  std::string entry;
  kova::FoldEntryName(name.c_str(), &entry);
  std::string archive = "CRDATA00" + Le32(17) + Le32(1) + "x";
  archive += Le32(16) + Le32(0) + Le32(1) + Le32(1);
  std::string field = entry;
  field.resize(64, '\0');
  archive += field;
  std::FILE* f = std::fopen("kova.dat", "wb");
  if (!f) return 0;
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);
  kova::ResetDataArchive();
  kova::OpenDataArchive("kova.dat");
  if (kova::FindArchiveEntry(name.c_str()) != 0) std::abort();
  if (!kova::ArchiveHasEntry(name.c_str())) std::abort();
  kova::ResetDataArchive();
  return 0;
}
