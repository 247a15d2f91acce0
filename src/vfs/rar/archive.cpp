// The RAR block walk: marker, main and file headers, skipping of other blocks, and the
// extraction of one entry (stored or unpack 2.0, optionally 2.0-encrypted, CRC-checked).
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>

#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

// All seven bytes must match; Walk compares the first six again to tell the 5.0 format, reported
// as unsupported, from a file that is no RAR at all.
constexpr uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kTypeMain = 0x73;
constexpr uint8_t kTypeFile = 0x74;
constexpr uint8_t kTypeEnd = 0x7B;

// Flag bits have a meaning per block type: 0x0080 marks encrypted headers in a main header but is
// one of the dictionary bits in a file header. Test them only once the type is known; kLongBlock
// is the one Walk tests on the remaining block types.
constexpr uint16_t kMainEncryptedHeaders = 0x0080;
constexpr uint16_t kFileSplitBefore = 0x0001;
constexpr uint16_t kFileSplitAfter = 0x0002;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileDictionaryMask = 0x00E0;
constexpr uint16_t kFileLargeSizes = 0x0100;
constexpr uint16_t kLongBlock = 0x8000;

// Smallest legal sizes, counting the 7 bytes of CRC, type, flags and size that begin each header.
// Walk checks them before it reads any field at a fixed offset.
constexpr size_t kMainHeaderSize = 13;
constexpr size_t kFileHeaderSize = 32;

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift, since a promoted byte of 0x80 or more shifted
// by 24 would not fit a signed int. Bytes 78 56 34 12 give 0x12345678 on any host.
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Random access to the archive bytes: a file or a memory block.
class Source {
 public:
  virtual ~Source() = default;
  // All or nothing: true means n bytes were delivered. A range that leaves the source fails before
  // anything is read.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
  // Set by the derived class on construction; Walk and both ReadAt versions measure their bounds
  // against it.
  uint64_t size = 0;
};

class MemorySource : public Source {
 public:
  // Borrows the bytes, so the caller's block must outlive this object.
  MemorySource(const uint8_t* data, size_t n) : data_(data) { size = n; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    // The first test keeps size - offset from wrapping, and the second avoids the sum offset + n,
    // which could overflow. With size 100, offset 90 and n 20, 20 > 10 fails the read.
    if (offset > size || n > size - offset) return false;
    if (n) std::memcpy(buffer, data_ + offset, n);
    return true;
  }

 private:
  const uint8_t* data_;
};

class FileSource : public Source {
 public:
  // Opens path itself, or reads an open stream that stays its caller's.
  explicit FileSource(const char* path) : FileSource(std::fopen(path, "rb")) { owned_ = true; }
  // A stream that cannot seek or tell its length keeps size 0, so Walk's read of the marker fails
  // and the result is kNotRar.
  explicit FileSource(FILE* stream) : file_(stream) {
    if (file_ && fseeko(file_, 0, SEEK_END) == 0) {
      const off_t end = ftello(file_);
      if (end >= 0) size = uint64_t(end);
    }
  }
  ~FileSource() override {
    if (file_ && owned_) std::fclose(file_);
  }
  // To be asked before any read: ReadAt does not test for a null stream itself.
  bool ok() const { return file_ != nullptr; }
  void Own() { owned_ = true; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    if (offset > size || n > size - offset) return false;
    // Seek and read are two steps on one shared file position, so reads through the same stream
    // must not run at the same time. A caller that keeps its stream finds the position moved.
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, n, file_) == n;
  }

 private:
  FILE* file_;
  bool owned_ = false;
};

// A header's stored CRC is the low half of the CRC-32 from its type byte on. Headers with an
// embedded old-style comment cover only their fixed part (and the name), so either scope counts.
bool HeaderCrcMatches(const uint8_t* h, size_t size, size_t shortScope) {
  // The stored value fills bytes 0 and 1, so the sum starts at byte 2: a 13-byte main header is
  // summed over 11 bytes.
  const uint16_t stored = Get16(h);
  if (uint16_t(RarCrc32(0, h + 2, size - 2)) == stored) return true;
  // The size comparison skips a second identical sum when both scopes are equal and keeps the
  // short one inside the header.
  return shortScope < size && uint16_t(RarCrc32(0, h + 2, shortScope - 2)) == stored;
}

// An entry with the absolute archive position of its packed bytes, enough to extract it later
// without walking the headers again.
struct Located {
  RarEntry entry;
  uint64_t dataOffset = 0;
};

// Walks the blocks and calls visit for every file entry whose data lies inside the archive;
// visit returns true to stop. Returns kOk at the end of the archive or when stopped.
RarError Walk(Source& src, const RarReadOptions& options, const std::function<bool(const Located&)>& visit) {
  uint8_t marker[7];
  if (!src.ReadAt(0, marker, sizeof marker)) return RarError::kNotRar;
  if (std::memcmp(marker, kMarker, 7) != 0) {
    // The 1.4 format and the 5.0 format have markers of their own; both are not read here.
    if (std::memcmp(marker, "RE~^", 4) == 0 || std::memcmp(marker, kMarker, 6) == 0)
      return RarError::kUnsupported;
    return RarError::kNotRar;
  }
  std::vector<uint8_t> header;
  uint64_t pos = sizeof kMarker;
  // Ends normally only when the blocks fill the source exactly or an end block is met; one to six
  // stray bytes after the last block fail the next read and count as damage.
  while (pos < src.size) {
    uint8_t base[7];
    if (!src.ReadAt(pos, base, sizeof base)) return RarError::kDamaged;
    const uint8_t type = base[2];
    const uint16_t flags = Get16(base + 3);
    const uint16_t headSize = Get16(base + 5);
    // The lower limit also guarantees progress, as each round moves pos by at least 7. The upper
    // one keeps the later subtractions from src.size from wrapping.
    if (headSize < 7 || uint64_t(headSize) > src.size - pos) return RarError::kDamaged;
    header.resize(headSize);
    // Reads again from the start of the block, so the offsets below count from the CRC field.
    if (!src.ReadAt(pos, header.data(), headSize)) return RarError::kDamaged;
    const uint8_t* h = header.data();
    uint64_t addSize = 0;

    // Anything behind the end block is ignored, and its own CRC is not checked.
    if (type == kTypeEnd) return RarError::kOk;
    if (type == kTypeMain) {
      if (headSize < kMainHeaderSize) return RarError::kDamaged;
      if (options.checkHeaderCrc && !HeaderCrcMatches(h, headSize, kMainHeaderSize))
        return RarError::kDamaged;
      // With this flag the headers that follow are encrypted too, so the walk cannot go on.
      if (flags & kMainEncryptedHeaders) return RarError::kUnsupported;
    } else if (type == kTypeFile) {
      if (headSize < kFileHeaderSize) return RarError::kDamaged;
      Located at;
      RarEntry& e = at.entry;
      e.flags = flags;
      e.packedSize = Get32(h + 7);
      e.size = Get32(h + 11);
      e.crc = Get32(h + 16);
      e.version = h[24];
      e.method = h[25];
      const size_t nameSize = Get16(h + 26);
      size_t nameAt = kFileHeaderSize;
      // The high halves of both sizes sit between the fixed part and the name, which pushes the
      // name from offset 32 to 40.
      if (flags & kFileLargeSizes) {
        if (headSize < kFileHeaderSize + 8) return RarError::kDamaged;
        e.packedSize |= uint64_t(Get32(h + 32)) << 32;
        e.size |= uint64_t(Get32(h + 36)) << 32;
        nameAt += 8;
      }
      // headSize is at least nameAt here, so the subtraction cannot wrap.
      if (nameSize > headSize - nameAt) return RarError::kDamaged;
      if (options.checkHeaderCrc && !HeaderCrcMatches(h, headSize, nameAt + nameSize))
        return RarError::kDamaged;
      // A Unicode name follows the 8-bit one after a zero byte; only the 8-bit name is used.
      const char* name = reinterpret_cast<const char*>(h + nameAt);
      e.name.assign(name, strnlen(name, nameSize));
      e.encrypted = (flags & kFileEncrypted) != 0;
      // A directory is marked by all three dictionary bits being set; any other combination
      // belongs to a file.
      e.directory = (flags & kFileDictionaryMask) == kFileDictionaryMask;
      addSize = e.packedSize;
      at.dataOffset = pos + headSize;
      // Checked before visit, so a visitor may store the position and read it later knowing that
      // the range lies within the archive. Entries visited before a damaged block have already
      // been delivered when kDamaged is returned.
      if (addSize > src.size - at.dataOffset) return RarError::kDamaged;
      if (visit(at)) return RarError::kOk;
    } else if (flags & kLongBlock) {
      // Other blocks with data hold its 32-bit length at offset 7, hence at least 11 bytes of
      // header. The type need not be known to skip them.
      if (headSize < 11) return RarError::kDamaged;
      addSize = Get32(h + 7);
    }
    if (addSize > src.size - pos - headSize) return RarError::kDamaged;
    // With pos 20, an 11-byte header and 100 bytes of data, the next block starts at 131.
    pos += headSize + addSize;
  }
  return RarError::kOk;
}

// Compares without regard to ASCII case and takes both slashes as equal, so "Data/A.txt" matches
// "data\a.txt". Bytes above 127 must be identical. RarKey folds names the same way for the index;
// change both together or the two lookups will disagree.
bool NameMatches(const std::string& stored, const char* wanted) {
  size_t i = 0;
  for (; i < stored.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(stored[i]);
    unsigned char b = static_cast<unsigned char>(wanted[i]);
    // Must come before the comparison and stop the loop, or a wanted name shorter than the stored
    // one would be read past its end.
    if (b == 0) return false;
    if (a == '/') a = '\\';
    if (b == '/') b = '\\';
    if (a >= 'A' && a <= 'Z') a = a - 'A' + 'a';
    if (b >= 'A' && b <= 'Z') b = b - 'A' + 'a';
    if (a != b) return false;
  }
  // The stored name is used up; "a.txt" must not match a wanted "a.txt.bak".
  return wanted[i] == 0;
}

// A file's packed bytes, decrypted, with the zero padding the decoder reads ahead into.
RarError ReadPacked(Source& src, const Located& at, const char* password, size_t passwordLength,
                    std::unique_ptr<uint8_t[]>* packed) {
  const RarEntry& e = at.entry;
  if (e.encrypted && passwordLength == 0) return RarError::kPasswordRequired;
  const size_t packedSize = size_t(e.packedSize);
  // The nothrow form yields null on failure, which becomes an error code instead of an exception.
  packed->reset(new (std::nothrow) uint8_t[packedSize + kRarPackedPad]);
  if (!*packed) return RarError::kNoMemory;
  if (!src.ReadAt(at.dataOffset, packed->get(), packedSize)) return RarError::kOpenFailed;
  std::memset(packed->get() + packedSize, 0, kRarPackedPad);
  if (e.encrypted) {
    // A new cipher for each file, so key state never carries over from one file of a solid group
    // to the next. Only packedSize bytes are decrypted, in place, which leaves the padding zero.
    Rar20Cipher cipher(password, passwordLength);
    cipher.Decrypt(packed->get(), packedSize);
  }
  return RarError::kOk;
}

// Extracts the last file of chain. A file that continues a solid group (flag 0x10) comes with
// the group's earlier packed files in front of it: they are decoded first into the same buffer
// (each CRC-checked) and the last one's bytes are moved to the front.
RarError ExtractChain(Source& src, const std::vector<Located>& chain, const char* password,
                      size_t passwordLength, RarData* out) {
  const RarEntry& target = chain.back().entry;
  RarError status = RarError::kOk;
  uint64_t total = 0;
  for (const Located& at : chain) {
    // The whole chain is checked before the buffer is allocated. This also bounds each size, and
    // the branches below rely on it when they copy or read.
    if ((status = RarCheckEntry(at.entry)) != RarError::kOk) return status;
    total += at.entry.size;
  }
  if (total > kRarMaxEntrySize) return RarError::kTooLarge;
  const size_t size = size_t(target.size);
  std::unique_ptr<uint8_t, RarFree> bytes(
      static_cast<uint8_t*>(std::malloc(size_t(total) + 1 + kRarUnpackSlack)));
  if (!bytes) return RarError::kNoMemory;

  if (target.method == 0x30 && !target.encrypted) {
    // Stored and not encrypted: RarCheckEntry made sure size equals packedSize, so the data is
    // read straight into the result.
    if (!src.ReadAt(chain.back().dataOffset, bytes.get(), size)) return RarError::kOpenFailed;
  } else if (target.method == 0x30) {
    std::unique_ptr<uint8_t[]> packed;
    if ((status = ReadPacked(src, chain.back(), password, passwordLength, &packed)) != RarError::kOk)
      return status;
    // The decrypted data can be up to 15 bytes longer than the file because of block padding; only
    // the file's own bytes are kept.
    std::memcpy(bytes.get(), packed.get(), size);
  } else {
    // One stream serves the whole chain, since a solid file may refer back to output and decoder
    // state of the files before it. A new stream per file would break that.
    RarUnpack20Stream stream(bytes.get());
    size_t pos = 0;
    for (const Located& at : chain) {
      std::unique_ptr<uint8_t[]> packed;
      if ((status = ReadPacked(src, at, password, passwordLength, &packed)) != RarError::kOk) return status;
      const size_t n = size_t(at.entry.size);
      if ((status = stream.DecodeFile(packed.get(), size_t(at.entry.packedSize), n)) != RarError::kOk)
        return status;
      // An earlier file with wrong bytes would spoil what follows, so the chain stops at the first
      // mismatch.
      if (RarCrc32(0, bytes.get() + pos, n) != at.entry.crc) return RarError::kCrcMismatch;
      pos += n;
    }
    // pos is now the total. For files of 100 and 300 bytes, bytes 100 to 399 move to 0; source and
    // target overlap, which needs memmove.
    if (chain.size() > 1) std::memmove(bytes.get(), bytes.get() + pos - size, size);
  }
  // Covers all three branches; for stored encrypted data it is the only check that reveals a wrong
  // password.
  if (RarCrc32(0, bytes.get(), size) != target.crc) return RarError::kCrcMismatch;
  bytes.get()[size] = 0;
  // The result is handed over only here, so a failure leaves out as the caller emptied it.
  out->bytes = std::move(bytes);
  out->size = size;
  return RarError::kOk;
}

RarError ListFrom(Source& src, const RarReadOptions& options, std::vector<RarEntry>* out) {
  out->clear();
  return Walk(src, options, [&](const Located& at) {
    // On an error the entries found before it stay in the list along with the error code.
    out->push_back(at.entry);
    return false;
  });
}

RarError ExtractFrom(Source& src, const char* name, const char* password, size_t passwordLength,
                     const RarReadOptions& options, RarData* out) {
  *out = RarData();
  if (!name) return RarError::kNotFound;
  // With length 0 an encrypted entry ends in kPasswordRequired, and the callers below pass "" in
  // place of null.
  if (!password) passwordLength = 0;
  RarError result = RarError::kNotFound;
  // The packed files of the current solid group so far (stored files and directories are not
  // part of the decoder's history).
  std::vector<Located> group;
  const RarError walk = Walk(src, options, [&](const Located& at) {
    const RarEntry& e = at.entry;
    const bool packed = !e.directory && e.method != 0x30;
    const bool continues = (e.flags & kFileSolid) != 0;
    // A packed file without the solid flag starts a new history, so the files collected so far are
    // no longer needed.
    if (packed && !continues) group.clear();
    if (e.directory || !NameMatches(e.name, name)) {
      // A file that is not wanted is still remembered, as the wanted one may need it decoded
      // first.
      if (packed) group.push_back(at);
      return false;
    }
    if (!packed) {
      result = ExtractChain(src, {at}, password ? password : "", passwordLength, out);
    } else if (continues && group.empty()) {
      result = RarError::kUnsupported;  // the group began in an earlier volume
    } else {
      group.push_back(at);
      result = ExtractChain(src, group, password ? password : "", passwordLength, out);
    }
    // The first match ends the walk, whatever its outcome, so damage behind it is not noticed.
    return true;
  });
  // A walk error can only occur before a match, and it replaces the preset kNotFound.
  if (walk != RarError::kOk) return walk;
  return result;
}

}  // namespace

// Checks what the reader can decode and whether the sizes fit, before anything is allocated.
RarError RarCheckEntry(const RarEntry& e) {
  if (e.flags & (kFileSplitBefore | kFileSplitAfter)) return RarError::kUnsupported;
  if (e.size > kRarMaxEntrySize || e.packedSize > kRarMaxEntrySize) return RarError::kTooLarge;
  // The 2.0 cipher is used by unpack versions 2.0 to 2.8; older and newer ones have others.
  if (e.encrypted && (e.version < 20 || e.version >= 29)) return RarError::kUnsupported;
  if (e.encrypted && e.packedSize % 16 != 0) return RarError::kDamaged;
  if (e.method == 0x30) {
    // Encrypted data is padded to a multiple of 16, so a 20-byte file must take 32 bytes: a
    // difference of 12 passes, while 48 packed bytes would leave 28 and fail. Unencrypted sizes
    // must be equal.
    if (e.encrypted ? (e.size > e.packedSize || e.packedSize - e.size >= 16) : e.size != e.packedSize)
      return RarError::kDamaged;
    return RarError::kOk;
  }
  if (e.method < 0x31 || e.method > 0x35) return RarError::kUnsupported;
  if (e.version != 20 && e.version != 26) return RarError::kUnsupported;
  // Refuses a size that the packed bytes could not produce, so a forged header cannot demand a
  // huge buffer.
  if (e.size > RarUnpackBound(e.packedSize)) return RarError::kDamaged;
  return RarError::kOk;
}

RarError RarListMemoryWith(const uint8_t* data, size_t size, const RarReadOptions& options,
                           std::vector<RarEntry>* out) {
  MemorySource src(data, size);
  return ListFrom(src, options, out);
}

RarError RarExtractMemoryWith(const uint8_t* data, size_t size, const char* name, const char* password,
                              size_t passwordLength, const RarReadOptions& options, RarData* out) {
  MemorySource src(data, size);
  return ExtractFrom(src, name, password, passwordLength, options, out);
}

RarError RarListMemory(const uint8_t* data, size_t size, std::vector<RarEntry>* out) {
  return RarListMemoryWith(data, size, RarReadOptions(), out);
}

RarError RarExtractMemory(const uint8_t* data, size_t size, const char* name, const char* password,
                          size_t passwordLength, RarData* out) {
  return RarExtractMemoryWith(data, size, name, password, passwordLength, RarReadOptions(), out);
}

RarError RarListArchive(const char* path, std::vector<RarEntry>* out) {
  // Cleared first so that a failed open does not leave an old list behind.
  out->clear();
  FileSource src(path);
  if (!src.ok()) return RarError::kOpenFailed;
  return ListFrom(src, RarReadOptions(), out);
}

RarError RarListStream(FILE* stream, std::vector<RarEntry>* out) {
  out->clear();
  // Not owned: the stream stays open when src goes away.
  FileSource src(stream);
  if (!src.ok()) return RarError::kOpenFailed;
  return ListFrom(src, RarReadOptions(), out);
}

RarError RarExtractArchive(const char* path, const char* name, const char* password, size_t passwordLength,
                           RarData* out) {
  *out = RarData();
  FileSource src(path);
  if (!src.ok()) return RarError::kOpenFailed;
  return ExtractFrom(src, name, password, passwordLength, RarReadOptions(), out);
}

RarError RarExtractStream(FILE* stream, const char* name, const char* password, size_t passwordLength,
                          RarData* out) {
  *out = RarData();
  FileSource src(stream);
  if (!src.ok()) return RarError::kOpenFailed;
  return ExtractFrom(src, name, password, passwordLength, RarReadOptions(), out);
}

namespace {

// Folds case and slashes so that equal keys mean what NameMatches calls a match.
std::string RarKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

// entries, located and groupBegin run in parallel: one index addresses the same file in each, and
// byName holds such indexes. Open adds to them together.
struct RarIndex::Impl {
  std::unique_ptr<FileSource> src;
  std::vector<RarEntry> entries;
  std::vector<Located> located;
  // For each entry: the first entry of the solid group it decodes in (itself when it starts
  // one); -1 for a file that continues a group begun in an earlier volume.
  std::vector<long> groupBegin;
  std::unordered_map<std::string, long> byName;
};

RarIndex::RarIndex() : impl_(new Impl) {}
RarIndex::~RarIndex() = default;

// Drops whatever was open before. With owned set, the stream is closed with the index or on the
// next Open; otherwise the caller must keep it open as long as Extract is used.
RarError RarIndex::Open(FILE* stream, bool owned) {
  impl_.reset(new Impl);
  if (!stream) return RarError::kOpenFailed;
  impl_->src.reset(new FileSource(stream));
  if (owned) impl_->src->Own();
  Impl& x = *impl_;
  long begin = -1;
  const RarError walk = Walk(*x.src, RarReadOptions(), [&](const Located& at) {
    const RarEntry& e = at.entry;
    const long i = long(x.located.size());
    const bool packed = !e.directory && e.method != 0x30;
    if (packed && !(e.flags & kFileSolid)) begin = i;
    x.located.push_back(at);
    x.entries.push_back(e);
    // For a packed file, a stored one and a solid packed one, this records 0, 1, 0: the third
    // decodes from the first, while the stored file stands alone.
    x.groupBegin.push_back(packed ? begin : i);
    // Of several entries with one name, emplace keeps the first, the same one ExtractFrom would
    // pick. Directories are left out, so Find does not return them.
    if (!e.directory) x.byName.emplace(RarKey(e.name), i);
    return false;
  });
  // Damage keeps the entries found before it usable, and the caller learns of it from the return
  // value. Other errors empty the index.
  if (walk != RarError::kOk && walk != RarError::kDamaged) {
    x.located.clear();
    x.entries.clear();
    x.groupBegin.clear();
    x.byName.clear();
  }
  return walk;
}

RarError RarIndex::OpenPath(const char* path) { return Open(path ? std::fopen(path, "rb") : nullptr, true); }

const std::vector<RarEntry>& RarIndex::entries() const { return impl_->entries; }

long RarIndex::Find(const char* name) const {
  if (!name) return -1;
  const auto at = impl_->byName.find(RarKey(name));
  return at == impl_->byName.end() ? -1 : at->second;
}

uint64_t RarIndex::DataOffset(size_t index) const {
  // 0 can stand for a bad index because the marker occupies that offset and no entry's data can
  // begin there.
  return index < impl_->located.size() ? impl_->located[index].dataOffset : 0;
}

RarError RarIndex::Extract(size_t index, const char* password, size_t passwordLength, RarData* out) const {
  *out = RarData();
  const Impl& x = *impl_;
  // src is null until Open has received a stream.
  if (!x.src || index >= x.located.size() || x.located[index].entry.directory) return RarError::kNotFound;
  if (!password) passwordLength = 0;
  const Located& at = x.located[index];
  const bool packed = at.entry.method != 0x30;
  if (!packed) return ExtractChain(*x.src, {at}, password ? password : "", passwordLength, out);
  const long begin = x.groupBegin[index];
  if (begin < 0) return RarError::kUnsupported;  // the group began in an earlier volume
  std::vector<Located> chain;
  // Nothing between begin and index starts another group, since that would have moved begin; only
  // stored files and directories need to be left out.
  for (size_t j = size_t(begin); j <= index; ++j) {
    const RarEntry& e = x.located[j].entry;
    if (!e.directory && e.method != 0x30) chain.push_back(x.located[j]);
  }
  return ExtractChain(*x.src, chain, password ? password : "", passwordLength, out);
}

const char* RarErrorText(RarError error) {
  switch (error) {
    case RarError::kOk: return "ok";
    case RarError::kOpenFailed: return "cannot read the archive file";
    case RarError::kNotRar: return "not a RAR archive";
    case RarError::kDamaged: return "damaged archive";
    case RarError::kUnsupported: return "unsupported RAR format or method";
    case RarError::kNotFound: return "no such entry";
    case RarError::kPasswordRequired: return "entry is encrypted and no password is set";
    case RarError::kCrcMismatch: return "CRC mismatch (damaged entry or wrong password)";
    case RarError::kTooLarge: return "entry too large";
    case RarError::kNoMemory: return "out of memory";
  }
  // Reached only by a value outside the named ones.
  return "unknown error";
}

}  // namespace kova
