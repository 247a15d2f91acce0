// Pieces of the RAR 2.x reader shared by its files, its tests and its fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vfs/rar/rar.h"

namespace kova {

// CRC-32 (polynomial 0xEDB88320, as zlib); crc is the running value, 0 to start.
uint32_t RarCrc32(uint32_t crc, const uint8_t* data, size_t size);
// The byte table of that CRC (entry i is the CRC of the single byte i before inversion).
extern const uint32_t (&kRarCrcTable)[256];

// The RAR 2.0 block cipher: 16-byte blocks, keys set up from the password alone.
class Rar20Cipher {
 public:
  Rar20Cipher(const char* password, size_t length);
  ~Rar20Cipher();  // wipes the key state
  Rar20Cipher(const Rar20Cipher&) = delete;
  Rar20Cipher& operator=(const Rar20Cipher&) = delete;
  void EncryptBlock(uint8_t* block);
  void DecryptBlock(uint8_t* block);
  // Decrypts size / 16 whole blocks in place.
  void Decrypt(uint8_t* data, size_t size);

 private:
  uint32_t Subst(uint32_t t) const;
  void Rounds(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, bool forward) const;
  void UpdateKeys(const uint8_t* block);
  uint32_t key_[4];
  uint8_t subst_[256];
};

// Decodes one unpack 2.0 stream (non-solid) of packed bytes into exactly size bytes at out.
// packed must be followed by kRarPackedPad readable bytes (zeros), out must have room for
// size + kRarUnpackSlack bytes. Returns kOk, kDamaged or kNoMemory.
constexpr size_t kRarPackedPad = 64;
constexpr size_t kRarUnpackSlack = 16;
RarError RarUnpack20(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t size);

// The files of one solid group, decoded one after another into consecutive parts of out (which
// must have room for all of them + kRarUnpackSlack): the first reads fresh tables, the later ones
// continue its state and may copy from the bytes of the earlier ones.
class RarUnpacker;
class RarUnpack20Stream {
 public:
  explicit RarUnpack20Stream(uint8_t* out);
  ~RarUnpack20Stream();
  RarUnpack20Stream(const RarUnpack20Stream&) = delete;
  RarUnpack20Stream& operator=(const RarUnpack20Stream&) = delete;
  RarError DecodeFile(const uint8_t* packed, size_t packedSize, size_t size);

 private:
  std::unique_ptr<RarUnpacker> impl_;
  bool started_ = false;
};

// The largest unpacked size a packed stream of packedSize bytes can decode to (a 1-bit code
// can repeat a match of at most 260 bytes).
inline uint64_t RarUnpackBound(uint64_t packedSize) { return packedSize * 8 * 260 + 64; }

struct RarReadOptions {
  bool checkHeaderCrc = true;  // the fuzz target turns this off to reach deeper code
};
RarError RarListMemoryWith(const uint8_t* data, size_t size, const RarReadOptions& options,
                           std::vector<RarEntry>* out);
RarError RarExtractMemoryWith(const uint8_t* data, size_t size, const char* name, const char* password,
                              size_t passwordLength, const RarReadOptions& options, RarData* out);

// Wipes n bytes so that the compiler cannot drop the stores.
void RarWipe(void* p, size_t n);

}  // namespace kova
