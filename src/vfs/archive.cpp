// The CRDATA00 data archive: opening, directory lookup, entry reading, and the RAR fallback hook.
#include "vfs/archive.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "vfs/lzrw3.h"
#ifdef KOVA_HAVE_RAR
#include "vfs/rar_fallback.h"
#endif

namespace kova {

// Opens the one process-wide archive, finds entries by folded name and hands out their bytes in
// buffers the caller owns. Opening reads the whole directory and builds the name index, so
// FindArchiveEntry needs no file access, and ReadArchiveEntry then seeks to the data by record
// index. These calls share Archive and its single stream, whose position each read moves. Neither
// of the two opens the archive, so OpenDataArchive or EnsureDataArchiveOpened has to run before
// them.
ArchiveState Archive;

namespace {

int Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 34 12
// 00 00 gives 0x1234.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool SeekTo(FILE* stream, uint64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool StreamSize(FILE* stream, uint64_t* size) {
  if (fseeko(stream, 0, SEEK_END) != 0) return false;
  off_t end = ftello(stream);
  if (end < 0) return false;
  *size = static_cast<uint64_t>(end);
  return SeekTo(stream, 0);
}

// Longer names are cut to 127 characters; strncpy writes no terminator then, hence the explicit
// zero.
void CopyName(char* dest, const char* src) {
  std::strncpy(dest, src ? src : "", 127);
  dest[127] = 0;
}

// Leaves the names and the opened flag alone: OpenDirectory still needs the name, and its callers
// decide whether an attempt counts.
void CloseStream() {
  if (Archive.stream) std::fclose(Archive.stream);
  Archive.stream = nullptr;
  Archive.fileSize = 0;
  Archive.header = ArchiveHeader();
  Archive.directory.clear();
  Archive.directory.shrink_to_fit();
  Archive.index = {};
#ifdef KOVA_HAVE_RAR
  ResetRarFallback();
#endif
}

// Reads into locals and moves them to Archive only when everything has succeeded, so a failure
// leaves the closed, empty state that CloseStream made.
void OpenDirectory() {
  Archive.opened = true;
  CloseStream();
  FILE* stream = platform::OpenFile(Archive.crName, "rb");
  if (!stream) return;
  uint64_t size = 0;
  ArchiveHeader header;
  std::vector<ArchiveEntry> directory;
  if (!StreamSize(stream, &size) || !ReadArchiveDirectory(stream, size, &header, &directory)) {
    std::fclose(stream);
    return;
  }
  Archive.stream = stream;
  Archive.fileSize = size;
  Archive.header = header;
  Archive.directory = std::move(directory);
  Archive.index.reserve(Archive.directory.size());
  for (size_t i = 0; i < Archive.directory.size(); ++i) {
    std::string key = EntryKey(Archive.directory[i].name);
    // emplace keeps a key that is already there, so the first of several records with the same
    // name wins. A record whose name does not fold gets no key and can be reached only by its
    // index.
    if (!key.empty()) Archive.index.emplace(std::move(key), static_cast<int32_t>(i));
  }
}

}  // namespace

// Walks the parts from left to right and notes where each kept one begins, so that ".." can cut
// off the last. "data\.\a/../b" becomes "data\b".
bool FoldEntryName(const char* name, std::string* folded) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  folded->clear();
  if (!name || separator(name[0])) return false;
  if (((name[0] | 32) >= 'a' && (name[0] | 32) <= 'z') && name[1] == ':') return false;
  std::vector<size_t> starts;  // where each kept part begins in *folded
  const char* p = name;
  while (true) {
    const char* end = p;
    while (*end && !separator(*end)) ++end;
    const size_t length = size_t(end - p);
    if (length == 2 && p[0] == '.' && p[1] == '.') {
      if (starts.empty()) return false;
      // Cutting one before the part's start also removes its separator: in "ab\cd" the starts are
      // 0 and 3, so ".." shrinks the text to length 2, "ab".
      folded->resize(starts.back() ? starts.back() - 1 : 0);
      starts.pop_back();
    } else if (length && !(length == 1 && p[0] == '.')) {
      if (!folded->empty()) *folded += '\\';
      starts.push_back(folded->size());
      folded->append(p, length);
    }
    if (!*end) break;
    p = end + 1;
  }
  // A drive letter that folding brought to the front ("a\\..\\C:\\x") is refused as one given there.
  const char first = folded->empty() ? 0 : static_cast<char>((*folded)[0] | 32);
  if (first >= 'a' && first <= 'z' && folded->size() > 1 && (*folded)[1] == ':') return false;
  return !starts.empty();
}

std::string EntryKey(const char* name) {
  std::string key;
  if (!FoldEntryName(name, &key)) return std::string();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return key;
}

bool ReadArchiveDirectory(FILE* stream, uint64_t fileSize, ArchiveHeader* header,
                          std::vector<ArchiveEntry>* directory) {
  directory->clear();
  unsigned char raw[kArchiveHeaderSize];
  if (fileSize < kArchiveHeaderSize || !SeekTo(stream, 0) ||
      std::fread(raw, 1, sizeof raw, stream) != sizeof raw)
    return false;
  static const char kMagic[] = "crdata00";
  for (int i = 0; i < 8; ++i)
    if (Lower(raw[i]) != kMagic[i]) return false;
  std::memcpy(header->magic, raw, 8);
  header->directoryOffset = Le32(raw + 8);
  header->entryCount = static_cast<int32_t>(Le32(raw + 12));
  // A count of zero or less is a valid archive without entries. Leaving here also keeps a negative
  // count from turning into a huge unsigned size below.
  if (header->entryCount <= 0) return true;
  // Computed in 64 bits, since 53,687,092 records of 80 bytes would already wrap a 32-bit product
  // and slip past the size check.
  uint64_t bytes = uint64_t(header->entryCount) * kArchiveRecordSize;
  // A directory that reaches past the end of the file is damage; refusing it here
  // also bounds the allocation by the file's size.
  if (header->directoryOffset > fileSize || bytes > fileSize - header->directoryOffset) return false;
  std::vector<unsigned char> records(bytes);
  if (!SeekTo(stream, header->directoryOffset) || std::fread(records.data(), 1, bytes, stream) != bytes)
    return false;
  directory->resize(size_t(header->entryCount));
  for (int32_t i = 0; i < header->entryCount; ++i) {
    const unsigned char* r = records.data() + size_t(i) * kArchiveRecordSize;
    ArchiveEntry& e = (*directory)[size_t(i)];
    e.dataOffset = Le32(r);
    e.type = Le32(r + 4);
    e.storedLength = Le32(r + 8);
    e.size = Le32(r + 12);
    std::memcpy(e.name, r + 16, kArchiveNameCapacity);
    e.name[kArchiveNameCapacity - 1] = 0;
  }
  return true;
}

unsigned char* ReadEntryFromStream(FILE* stream, uint64_t fileSize, const ArchiveEntry& entry,
                                   int32_t* size) {
  // Sizes are kept as signed 32-bit values by the file handles.
  if (entry.size > 0x7FFFFF00u) return nullptr;
  if (entry.type == kEntryStored) {
    // The subtraction is reached only when the offset lies within the file, so it cannot wrap. A
    // stored entry is measured by size; storedLength plays no part.
    if (entry.dataOffset > fileSize || entry.size > fileSize - entry.dataOffset) return nullptr;
    // The extra byte holds the closing zero and keeps an empty entry from calling malloc(0), whose
    // possible null would look like a failure.
    auto* buf = static_cast<unsigned char*>(std::malloc(size_t(entry.size) + 1));
    if (!buf) return nullptr;
    if (!SeekTo(stream, entry.dataOffset) || std::fread(buf, 1, entry.size, stream) != entry.size) {
      std::free(buf);
      return nullptr;
    }
    buf[entry.size] = 0;
    *size = static_cast<int32_t>(entry.size);
    return buf;
  }
  if (entry.type == kEntryLzrw3) {
    if (entry.dataOffset > fileSize || entry.storedLength > fileSize - entry.dataOffset) return nullptr;
    // Checks the claimed size against the most such a block can decode to before the block is read
    // or any output is made.
    if (entry.size > Lzrw3MaxDecodedSize(entry.storedLength)) return nullptr;
    std::vector<unsigned char> block(entry.storedLength);
    if (!SeekTo(stream, entry.dataOffset) ||
        std::fread(block.data(), 1, block.size(), stream) != block.size())
      return nullptr;
    unsigned char* buf = Lzrw3Decompress(block.data(), block.size(), entry.size);
    if (!buf) return nullptr;
    *size = static_cast<int32_t>(entry.size);
    return buf;
  }
  // Any other type code fails just as an unreadable entry does.
  return nullptr;
}

const char* OpenIssueArchive() {
  for (const char* name : kIssueArchiveNames) {
    OpenDataArchive(name);
    if (DataArchiveAvailable()) return name;
  }
  return nullptr;
}

// Goes straight to OpenDirectory, so it opens afresh even when the opened flag is already set.
void OpenDataArchive(const char* fileName) {
  CopyName(Archive.crName, fileName);
  CopyName(Archive.rarName, fileName);
  OpenDirectory();
}

// After a failed attempt this does nothing, so a file that appears later is noticed only once
// OpenDataArchive or ResetDataArchive has run.
void EnsureDataArchiveOpened() {
  if (!Archive.opened) OpenDirectory();
}

bool DataArchiveAvailable() {
  EnsureDataArchiveOpened();
  // An open stream is enough: an archive with no entries counts as available, and the RAR reader
  // is not asked.
  if (Archive.stream) return true;
#ifdef KOVA_HAVE_RAR
  return RarEntryCount(Archive.rarName) > 0;
#else
  return false;
#endif
}

void ResetDataArchive() {
  CloseStream();
  Archive.opened = false;
  CopyName(Archive.crName, "data.cr");
  CopyName(Archive.rarName, "data.cr");
}

// A name that does not fold yields the empty key, which OpenDirectory never puts in the index, so
// the lookup misses without a special case.
int FindArchiveEntry(const char* name) {
  if (!Archive.stream || !name) return -1;
  const auto at = Archive.index.find(EntryKey(name));
  return at == Archive.index.end() ? -1 : at->second;
}

// Accepts the -1 of a failed FindArchiveEntry and answers it with nullptr.
unsigned char* ReadArchiveEntry(int index, int32_t* size) {
  if (!Archive.stream || index < 0 || size_t(index) >= Archive.directory.size()) return nullptr;
  return ReadEntryFromStream(Archive.stream, Archive.fileSize, Archive.directory[size_t(index)], size);
}

bool ArchiveHasEntry(const char* name) {
  EnsureDataArchiveOpened();
  std::string folded;
  if (!FoldEntryName(name, &folded)) return false;
  // The folded name is folded again inside, which changes nothing but letter case; the RAR reader
  // below gets it with its case kept.
  if (FindArchiveEntry(folded.c_str()) >= 0) return true;
#ifdef KOVA_HAVE_RAR
  return RarHasEntry(Archive.rarName, folded.c_str());
#else
  return false;
#endif
}

// Passes the name on as given, without FoldEntryName, and does not depend on an open CRDATA00
// stream. Without the RAR reader *size is left untouched.
unsigned char* ReadRarFallback(const char* name, int32_t* size) {
#ifdef KOVA_HAVE_RAR
  return RarExtract(Archive.rarName, name, size);
#else
  (void)name;
  (void)size;
  return nullptr;
#endif
}

}  // namespace kova
