// Builds CRDATA00 archives with LZRW3 entries where compression helps.
#include "vfs/archive_writer.h"

#include <cstdint>
#include <cstring>

#include "vfs/archive.h"
#include "vfs/lzrw3.h"

namespace kova {
namespace {

// Lays out a complete archive in one byte vector, back to front in terms of knowledge: the header
// space is reserved first, the items' bytes follow, and the directory comes last. While items are
// appended, their offsets, types and lengths collect in a list of records. Put32 writes the
// numbers low byte first into space that must already exist.
void Put32(std::vector<unsigned char>* out, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

bool BuildArchive(const std::vector<PackItem>& items, std::vector<unsigned char>* archive,
                  std::string* error) {
  for (const PackItem& item : items) {
    // 63 characters leave room for the terminator, and a zero inside the name would cut it short
    // on reading.
    if (item.name.empty() || item.name.size() > size_t(kArchiveNameCapacity - 1) ||
        item.name.find('\0') != std::string::npos) {
      *error = "entry name \"" + item.name + "\" is empty or longer than 63 characters";
      return false;
    }
  }
  std::vector<unsigned char>& out = *archive;
  out.assign(kArchiveHeaderSize, 0);
  std::memcpy(out.data(), "CRDATA00", 8);
  std::vector<ArchiveEntry> directory(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const PackItem& item = items[i];
    ArchiveEntry& e = directory[i];
    // The same limit as in ReadEntryFromStream, so no entry is written that the reader would
    // refuse for its size.
    if (item.bytes.size() > 0x7FFFFF00u) {
      *error = "entry \"" + item.name + "\" is larger than 2 GiB";
      return false;
    }
    e.dataOffset = static_cast<uint32_t>(out.size());
    e.size = static_cast<uint32_t>(item.bytes.size());
    std::vector<unsigned char> block = Lzrw3Compress(item.bytes.data(), item.bytes.size());
    // Flag 1 marks data kept as is behind 4 extra bytes: 100 such bytes make a block of 104, so
    // they are stored plainly as 100.
    if (block[0] != 1 && block.size() < item.bytes.size()) {
      e.type = kEntryLzrw3;
      e.storedLength = static_cast<uint32_t>(block.size());
      out.insert(out.end(), block.begin(), block.end());
    } else {
      e.type = kEntryStored;
      e.storedLength = e.size;
      out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    }
    std::memcpy(e.name, item.name.data(), item.name.size());
    // Checked after each item, so the next dataOffset still fits in 32 bits.
    if (out.size() > 0xFFFFFFFFull) {
      *error = "the archive would be larger than 4 GiB";
      return false;
    }
  }
  uint64_t directoryOffset = out.size();
  if (directoryOffset + uint64_t(items.size()) * kArchiveRecordSize > 0xFFFFFFFFull) {
    *error = "the archive would be larger than 4 GiB";
    return false;
  }
  Put32(&out, 8, directoryOffset);
  Put32(&out, 12, items.size());
  for (const ArchiveEntry& e : directory) {
    size_t at = out.size();
    out.resize(at + kArchiveRecordSize, 0);
    Put32(&out, at, e.dataOffset);
    Put32(&out, at + 4, e.type);
    Put32(&out, at + 8, e.storedLength);
    Put32(&out, at + 12, e.size);
    std::memcpy(&out[at + 16], e.name, kArchiveNameCapacity);
  }
  return true;
}

}  // namespace kova
