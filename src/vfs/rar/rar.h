// The RAR 2.x reader: list an archive's entries and extract one named entry into memory.
//
// Contract:
// - Reads archives of the RAR 1.5 to 2.x block format (also lists the entries of later 2.9/3.x
//   archives with unencrypted headers). Decodes stored entries and entries packed with unpack
//   version 2.0/2.6 (LZ + Huffman, including the multimedia/audio mode), with or without the
//   RAR 2.0 password encryption. Other methods (1.5, 2.9 and later, AES, solid continuation,
//   volumes) are refused with RarError::kUnsupported; nothing is read outside a buffer.
// - Names match without regard to ASCII letter case, with "\" and "/" alike; the first entry of
//   that name wins. Directories are never extracted.
// - The CRC-32 of the unpacked bytes is checked; a mismatch (which is also what a wrong password
//   gives, RAR 2.x has no password check value) fails with RarError::kCrcMismatch.
// - Memory: an extraction holds the entry's packed bytes and its unpacked size, and refuses
//   entries whose stated sizes do not fit the file, exceed kRarMaxEntrySize, or are more than
//   the packed size could ever decode to. Damaged archives fail cleanly; nothing is retried.
// - Not thread-safe with respect to the process environment only (the password setting reads
//   KOVA_RAR_PASSWORD); otherwise every call is independent and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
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
  std::string name;       // as stored (8-bit name; "\" as separator)
  uint64_t packedSize = 0;
  uint64_t size = 0;      // unpacked size
  uint32_t crc = 0;       // CRC-32 of the unpacked bytes
  uint16_t flags = 0;     // file header flags
  uint8_t version = 0;    // unpack version (20 = 2.0)
  uint8_t method = 0;     // 0x30 stored .. 0x35 best
  bool encrypted = false;
  bool directory = false;
};

// An extracted entry: size bytes followed by one zero byte.
struct RarData {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// Lists the entries of the archive at path (file entries and directories, in archive order).
// On a damaged archive the entries read before the damage are left in out and kDamaged returned.
RarError RarList(const char* path, std::vector<RarEntry>* out);
RarError RarListMemory(const uint8_t* data, size_t size, std::vector<RarEntry>* out);

// Extracts the entry called name with the given password (may be empty) into out.
RarError RarExtract(const char* path, const char* name, const char* password, size_t passwordLength,
                    RarData* out);
RarError RarExtractMemory(const uint8_t* data, size_t size, const char* name, const char* password,
                          size_t passwordLength, RarData* out);

// Extracts with the archive password setting: KOVA_RAR_PASSWORD from the environment if it is
// set, else the build setting. The plain password exists only in a buffer of this call and is
// wiped before it returns; it is never logged or shown.
RarError RarExtractWithPasswordSetting(const char* path, const char* name, RarData* out);

// A short English description of an error, for tools and logs.
const char* RarErrorText(RarError error);

}  // namespace kova
