// The RAR 2.0 cipher: a 32-round Feistel network on 16-byte blocks with a password-permuted
// byte substitution, its four key words updated from every ciphertext block.
#include <cstring>

#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

// Derives cipher state from a password and then runs 16-byte blocks through it in place. The
// constructor permutes the substitution table first, then encrypts the padded password with it to
// stir the four key words. Each block is XORed with the key words on entry and exit around the
// shared rounds. The ciphertext then changes those words, so blocks must be processed in stream
// order, and a new stream needs a newly built object.
constexpr int kRounds = 32;
// A multiple of 16 that includes at least one zero byte: 127 password bytes give a last block at
// 112 to 127, still inside the padded copy.
constexpr size_t kMaxPassword = 128;

// The substitution table before the password permutes it.
constexpr uint8_t kInitialSubst[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233,
    14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,
    216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178,
    202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229,
    115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200, 31,  156, 81,  176, 227, 21,
    76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165,
    166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129, 224, 185, 138, 103,
    173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132, 22,  191,
    136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

// Assembles the word byte by byte, so the result is little-endian on any host and p needs no
// alignment.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// n must be 1 to 31, because a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void RarWipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

Rar20Cipher::Rar20Cipher(const char* password, size_t length) {
  if (length > kMaxPassword - 1) length = kMaxPassword - 1;
  key_[0] = 0xD3A3B879u;
  key_[1] = 0x3F6D12F7u;
  key_[2] = 0x7515A235u;
  key_[3] = 0xA4E7F123u;
  std::memcpy(subst_, kInitialSubst, sizeof subst_);

  // A zero-padded copy: an odd-length password pairs its last byte with the terminating zero,
  // and the key words are folded from whole 16-byte blocks of it.
  uint8_t padded[kMaxPassword] = {};
  std::memcpy(padded, password, length);
  for (uint32_t j = 0; j < 256; ++j) {
    for (size_t i = 0; i < length; i += 2) {
      // The subtraction wraps as unsigned and the mask keeps it in the table: byte 0x41 with j =
      // 0x42 gives index 0xFF.
      uint32_t n1 = kRarCrcTable[(padded[i] - j) & 0xFF] & 0xFF;
      const uint32_t n2 = kRarCrcTable[(padded[i + 1] + j) & 0xFF] & 0xFF;
      // Walks n1 upward modulo 256 until it meets n2, at most 255 swaps and none if they start
      // equal. With i = 0, n1 = 254 and n2 = 1 it swaps 254 with 255, 255 with 1, then 0 with 3.
      // Swapping keeps the table a permutation.
      for (uint32_t k = 1; n1 != n2; n1 = (n1 + 1) & 0xFF, ++k) {
        const uint32_t other = (n1 + i + k) & 0xFF;
        const uint8_t t = subst_[n1];
        subst_[n1] = subst_[other];
        subst_[other] = t;
      }
    }
  }
  // Run for its effect on key_ only; the ciphertext is discarded. It must follow the permutation,
  // since the rounds read subst_. An empty password skips both loops and leaves the initial keys
  // and table.
  for (size_t i = 0; i < length; i += 16) EncryptBlock(padded + i);
  RarWipe(padded, sizeof padded);
}

Rar20Cipher::~Rar20Cipher() {
  RarWipe(key_, sizeof key_);
  RarWipe(subst_, sizeof subst_);
}

uint32_t Rar20Cipher::Subst(uint32_t t) const {
  return uint32_t(subst_[t & 0xFF]) | uint32_t(subst_[(t >> 8) & 0xFF]) << 8 |
         uint32_t(subst_[(t >> 16) & 0xFF]) << 16 | uint32_t(subst_[t >> 24]) << 24;
}

void Rar20Cipher::Rounds(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, bool forward) const {
  uint32_t A = *a, B = *b, C = *c, D = *d;
  for (int n = 0; n < kRounds; ++n) {
    // Forward takes the key words as 0, 1, 2, 3 and repeats; backward takes 3, 2, 1, 0, which
    // undoes the rounds in reverse.
    const uint32_t k = key_[(forward ? n : kRounds - 1 - n) & 3];
    const uint32_t ta = A ^ Subst((C + Rotl(D, 11)) ^ k);
    const uint32_t tb = B ^ Subst((D ^ Rotl(C, 17)) + k);
    A = C;
    B = D;
    C = ta;
    D = tb;
  }
  *a = A;
  *b = B;
  *c = C;
  *d = D;
}

// Key word w absorbs bytes w, w + 4, w + 8 and w + 12. Both directions must pass ciphertext here,
// or their keys diverge from the next block on.
void Rar20Cipher::UpdateKeys(const uint8_t* block) {
  for (int i = 0; i < 16; i += 4)
    for (int w = 0; w < 4; ++w) key_[w] ^= kRarCrcTable[block[i + w]];
}

void Rar20Cipher::EncryptBlock(uint8_t* block) {
  uint32_t a = Load32(block) ^ key_[0], b = Load32(block + 4) ^ key_[1];
  uint32_t c = Load32(block + 8) ^ key_[2], d = Load32(block + 12) ^ key_[3];
  Rounds(&a, &b, &c, &d, true);
  // The halves are stored swapped, so decryption can load them straight into the same round
  // function.
  Store32(block, c ^ key_[0]);
  Store32(block + 4, d ^ key_[1]);
  Store32(block + 8, a ^ key_[2]);
  Store32(block + 12, b ^ key_[3]);
  UpdateKeys(block);
}

void Rar20Cipher::DecryptBlock(uint8_t* block) {
  // The keys advance with the ciphertext, so keep it before it is overwritten.
  uint8_t cipher[16];
  std::memcpy(cipher, block, 16);
  uint32_t a = Load32(block) ^ key_[0], b = Load32(block + 4) ^ key_[1];
  uint32_t c = Load32(block + 8) ^ key_[2], d = Load32(block + 12) ^ key_[3];
  Rounds(&a, &b, &c, &d, false);
  Store32(block, c ^ key_[0]);
  Store32(block + 4, d ^ key_[1]);
  Store32(block + 8, a ^ key_[2]);
  Store32(block + 12, b ^ key_[3]);
  // Comes after the stores because both ends of a block need the same key words.
  UpdateKeys(cipher);
}

void Rar20Cipher::Decrypt(uint8_t* data, size_t size) {
  // A tail shorter than 16 bytes stays untouched: size 40 decrypts bytes 0 to 31. A later call
  // continues from the current keys.
  for (size_t i = 0; i + 16 <= size; i += 16) DecryptBlock(data + i);
}

}  // namespace kova
