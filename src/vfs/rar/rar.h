// The RAR 2.x reader: list an archive's entries and extract one named entry into memory.
//
// Contract:
// - Reads archives of the RAR 1.5 to 2.x block format (also lists the entries of later 2.9/3.x
//   archives with unencrypted headers). Decodes stored entries and entries packed with unpack
//   version 2.0/2.6 (LZ + Huffman, including the multimedia/audio mode), with or without the
//   RAR 2.0 password encryption, in normal and solid archives (a file of a solid group is
//   extracted by decoding the group's packed files before it into the same buffer). Other
//   methods (1.5, 2.9 and later, AES, volumes) are refused with RarError::kUnsupported; nothing
//   is read outside a buffer.
// - Names match without regard to ASCII letter case, with "\" and "/" alike; the first entry of
//   that name wins. Directories are never extracted.
// - The CRC-32 of the unpacked bytes is checked; a mismatch (which is also what a wrong password
//   gives, RAR 2.x has no password check value) fails with RarError::kCrcMismatch.
// - Memory: an extraction holds one file's packed bytes and the unpacked size of the entry (for
//   a solid group: of the group up to the entry), and refuses entries whose stated sizes do not
//   fit the file, exceed kRarMaxEntrySize (also as the group's sum), or are more than the packed
//   size could ever decode to. Damaged archives fail cleanly; nothing is retried.
// - Every call is independent and keeps no state; the password setting reads the environment.
// - The data archive's fallback (vfs/rar_fallback.h) is implemented here on top of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kova {

enum class RarError {
  kOk = 0,
  kOpenFailed,        // the file could not be opened or read
  kNotRar,            // no RAR marker at the start
  kDamaged,           // a header or size that does not fit, a bad header CRC, corrupt packed data
  kUnsupported,       // a method, cipher or layout this reader does not decode
  kNotFound,          // no file entry of that name
  kPasswordRequired,  // the entry is encrypted and the password is empty
  kCrcMismatch,       // the unpacked bytes do not match the stored CRC-32 (or a wrong password)
  kTooLarge,          // the entry's size is beyond kRarMaxEntrySize
  kNoMemory,
};

// Largest unpacked (and packed) entry size an extraction accepts.
constexpr uint64_t kRarMaxEntrySize = 256u << 20;

struct RarEntry {
  std::string name;  // as stored (8-bit name; "\" as separator)
  uint64_t packedSize = 0;
  uint64_t size = 0;    // unpacked size
  uint32_t crc = 0;     // CRC-32 of the unpacked bytes
  uint16_t flags = 0;   // file header flags
  uint8_t version = 0;  // unpack version (20 = 2.0)
  uint8_t method = 0;   // 0x30 stored .. 0x35 best
  bool encrypted = false;
  bool directory = false;
};

struct RarFree {
  void operator()(uint8_t* p) const { std::free(p); }
};

// An extracted entry: size bytes followed by one zero byte, in a std::malloc block (release()
// hands it to code that frees it with std::free).
struct RarData {
  std::unique_ptr<uint8_t, RarFree> bytes;
  size_t size = 0;
};

// Lists the entries of an archive (file entries and directories, in archive order): a file by
// path, an open stream (read from its start, not closed), or bytes in memory. On a damaged
// archive the entries read before the damage are left in out and kDamaged is returned.
RarError RarListArchive(const char* path, std::vector<RarEntry>* out);
RarError RarListStream(FILE* stream, std::vector<RarEntry>* out);
RarError RarListMemory(const uint8_t* data, size_t size, std::vector<RarEntry>* out);

// Whether an extraction can decode the entry (kOk), and why not otherwise (kUnsupported,
// kTooLarge, kDamaged); checked from its header alone.
RarError RarCheckEntry(const RarEntry& entry);

// Extracts the entry called name with the given password (may be empty) into out.
RarError RarExtractArchive(const char* path, const char* name, const char* password, size_t passwordLength,
                           RarData* out);
RarError RarExtractStream(FILE* stream, const char* name, const char* password, size_t passwordLength,
                          RarData* out);
RarError RarExtractMemory(const uint8_t* data, size_t size, const char* name, const char* password,
                          size_t passwordLength, RarData* out);

// An archive walked once: its entries in archive order and, by name, the first file entry of
// each name ("\" and "/" alike, ASCII case ignored), so that lookups are one hash probe and a
// tool that extracts every entry reads the headers once (the reader, check and unpack).
class RarIndex {
 public:
  RarIndex();
  ~RarIndex();
  RarIndex(const RarIndex&) = delete;
  RarIndex& operator=(const RarIndex&) = delete;
  // Walks the archive in `stream` (read from its start; closed by the index when `owned`). The
  // entries before damage are kept, and kDamaged returned; kNotRar etc. keep none.
  RarError Open(FILE* stream, bool owned);
  RarError OpenPath(const char* path);
  const std::vector<RarEntry>& entries() const;
  // The first file entry (never a folder) called `name`, or -1.
  long Find(const char* name) const;
  // Extracts entry `index` as RarExtractArchive would the name (a solid group's earlier files
  // are decoded first); kNotFound for a folder or an index out of range.
  RarError Extract(size_t index, const char* password, size_t passwordLength, RarData* out) const;
  // Where entry `index`'s packed bytes lie in the file (for unpack's overlap check).
  uint64_t DataOffset(size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The archive password setting in plain text, for the span of one extraction: built on
// construction from KOVA_RAR_PASSWORD in the environment if that is set, else from the build
// setting (held scrambled in the program), and wiped on destruction. Never log or show it.
class RarPasswordSetting {
 public:
  RarPasswordSetting();
  ~RarPasswordSetting();
  RarPasswordSetting(const RarPasswordSetting&) = delete;
  RarPasswordSetting& operator=(const RarPasswordSetting&) = delete;
  const char* data() const { return plain_; }
  size_t size() const { return length_; }

 private:
  char plain_[128];
  size_t length_ = 0;
};

// A short English description of an error, for tools and logs.
const char* RarErrorText(RarError error);

}  // namespace kova
