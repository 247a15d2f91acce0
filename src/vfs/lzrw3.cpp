// LZRW3 decoder and compressor with the archive's fixed parameters.
#include "vfs/lzrw3.h"

#include <cstdlib>
#include <cstring>

namespace kova {
namespace {

constexpr int kSlots = 4096;
constexpr size_t kSpare = 128;  // room behind the decoded bytes (terminator, wide copies)
constexpr size_t kMaxItem = 18;

// The text every slot starts at, padded so a wide copy of an 18-byte item may over-read.
alignas(8) const unsigned char kStartText[32] = "123456789012345678";

inline unsigned Hash(const unsigned char* p) {
  unsigned x = (unsigned(p[0]) << 8) ^ (unsigned(p[1]) << 4) ^ unsigned(p[2]);
  return ((40543u * x) >> 4) & 0xFFFu;
}

inline void Copy8(unsigned char* d, const unsigned char* s) { std::memcpy(d, s, 8); }
inline void Copy4(unsigned char* d, const unsigned char* s) { std::memcpy(d, s, 4); }

// Copies an item of up to 18 bytes front to back from `src` to `dst`, as a byte
// loop would, repeating bytes when the two overlap; writes 24 bytes, the ones
// past the item being overwritten later or lying in the spare room. The source
// is at least 3 bytes behind: the table only holds earlier positions.
__attribute__((always_inline)) inline void CopyItem(unsigned char* dst, const unsigned char* src,
                                                    bool fromStart) {
  size_t dist = fromStart ? 64 : size_t(dst - src);
  if (dist >= 8) {
    // Each chunk reads only bytes already final, since src is 8 or more behind.
    Copy8(dst, src);
    Copy8(dst + 8, src + 8);
    Copy8(dst + 16, src + 16);
    return;
  }
  // Short distances: lay down the first 8 bytes of the repeating pattern, then
  // move the source back to a point 8 or more bytes behind with the same phase.
  static const int kAdvance[8] = {0, 1, 2, 1, 4, 4, 4, 4};
  static const int kBack[8] = {8, 8, 8, 7, 8, 9, 10, 11};
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  dst[3] = src[3];
  src += kAdvance[dist];
  Copy4(dst + 4, src);
  src = src - kBack[dist] + 8;
  Copy8(dst + 8, src);
  Copy8(dst + 16, src + 8);
}

}  // namespace

size_t Lzrw3MaxDecodedSize(size_t blockLength) {
  if (blockLength < 4) return 0;
  size_t n = blockLength - 4;
  // A full group is a control word and 16 two-byte copies of 18 bytes each (34 bytes, 288 out).
  // The last group holds its control word and then as many copies as fit, and the literal an
  // odd remainder leaves room for. A remainder of one byte cannot stand alone: the last full
  // group then gives up one copy (two bytes, 18 out) for two groups' worth of 15 copies, one
  // literal and an empty control word: 17 fewer than 288.
  size_t groups = n / 34, rest = n % 34;
  size_t compressed = groups * 16 * kMaxItem;
  if (rest >= 2)
    compressed += ((rest - 2) / 2) * kMaxItem + (rest - 2) % 2;
  else if (rest == 1 && groups > 0)
    compressed -= kMaxItem - 1;
  return compressed > n ? compressed : n;
}

unsigned char* Lzrw3Decompress(const unsigned char* block, size_t blockLength, size_t expectedSize) {
  if (!block || blockLength < 4) return nullptr;
  if (expectedSize > Lzrw3MaxDecodedSize(blockLength)) return nullptr;
  if (block[0] == 1) {
    if (blockLength - 4 != expectedSize) return nullptr;
    auto* buf = static_cast<unsigned char*>(std::malloc(expectedSize + kSpare));
    if (!buf) return nullptr;
    if (expectedSize) std::memcpy(buf, block + 4, expectedSize);
    buf[expectedSize] = 0;
    return buf;
  }
  auto* buf = static_cast<unsigned char*>(std::malloc(expectedSize + kSpare));
  if (!buf) return nullptr;

  const unsigned char* slot[kSlots];
  for (auto& s : slot) s = kStartText;
  const unsigned char* in = block + 4;
  const unsigned char* const inEnd = block + blockLength;
  unsigned char* out = buf;
  unsigned char* const outEnd = buf + expectedSize;
  unsigned pending = 0;  // literals written but not yet entered in the table

  auto literal = [&](unsigned char b) __attribute__((always_inline)) {
    *out++ = b;
    if (++pending == 3) {
      slot[Hash(out - 3)] = out - 3;
      pending = 2;
    }
  };
  auto copy = [&](unsigned b0, unsigned b1) __attribute__((always_inline)) {
    size_t len = (b0 & 0x0F) + 3;
    unsigned index = ((b0 & 0xF0) << 4) | b1;
    const unsigned char* src = slot[index];
    CopyItem(out, src, src == kStartText);
    unsigned char* d = out;
    out += len;
    if (pending) {
      slot[Hash(d - pending)] = d - pending;
      if (pending == 2) slot[Hash(d - 1)] = d - 1;
      pending = 0;
    }
    slot[index] = d;
  };

  while (in < inEnd) {
    if (inEnd - in < 2) goto fail;
    unsigned control = unsigned(in[0]) | (unsigned(in[1]) << 8);
    in += 2;
    if (inEnd - in >= 32 && size_t(outEnd - out) >= 16 * kMaxItem) {
      // A full group fits in what is left of both buffers: no end tests.
      for (int i = 0; i < 16; ++i, control >>= 1) {
        if (control & 1) {
          copy(in[0], in[1]);
          in += 2;
        } else {
          literal(*in++);
        }
      }
    } else {
      for (int i = 0; i < 16 && in < inEnd; ++i, control >>= 1) {
        if (control & 1) {
          if (inEnd - in < 2) goto fail;
          if (size_t(outEnd - out) < size_t((in[0] & 0x0F) + 3)) goto fail;
          copy(in[0], in[1]);
          in += 2;
        } else {
          if (out >= outEnd) goto fail;
          literal(*in++);
        }
      }
    }
  }
  if (out != outEnd) goto fail;
  *out = 0;
  return buf;
fail:
  std::free(buf);
  return nullptr;
}

std::vector<unsigned char> Lzrw3Compress(const unsigned char* data, size_t size) {
  std::vector<unsigned char> out;
  out.reserve(size + size / 8 + 16);
  out.assign(4, 0);
  const unsigned char* slot[kSlots];
  for (auto& s : slot) s = kStartText;
  const unsigned char* p = data;
  const unsigned char* const end = data + size;
  unsigned pending = 0;

  while (p < end) {
    size_t controlAt = out.size();
    out.push_back(0);
    out.push_back(0);
    unsigned control = 0;
    for (int bit = 0; bit < 16 && p < end; ++bit) {
      if (end - p >= 3) {
        unsigned h = Hash(p);
        const unsigned char* src = slot[h];
        size_t limit = size_t(end - p) < kMaxItem ? size_t(end - p) : kMaxItem;
        size_t n = 0;
        while (n < limit && src[n] == p[n]) ++n;
        // Lazy step: a literal here may let the next position copy more. The
        // table that position would see includes this literal's bookkeeping.
        if (n >= 3 && n < kMaxItem && end - p >= 4) {
          unsigned h2 = Hash(p + 1);
          const unsigned char* src2 = (pending + 1 >= 3 && Hash(p - 2) == h2) ? p - 2 : slot[h2];
          size_t limit2 = size_t(end - p - 1) < kMaxItem ? size_t(end - p - 1) : kMaxItem;
          size_t n2 = 0;
          while (n2 < limit2 && src2[n2] == p[1 + n2]) ++n2;
          if (n2 > n + 1) n = 0;
        }
        if (n >= 3) {
          out.push_back(static_cast<unsigned char>(((h >> 4) & 0xF0) | (n - 3)));
          out.push_back(static_cast<unsigned char>(h & 0xFF));
          control |= 1u << bit;
          // The decoder's table bookkeeping for a copy item, step for step.
          if (pending) {
            slot[Hash(p - pending)] = p - pending;
            if (pending == 2) slot[Hash(p - 1)] = p - 1;
            pending = 0;
          }
          slot[h] = p;
          p += n;
          continue;
        }
      }
      out.push_back(*p++);
      if (++pending == 3) {
        slot[Hash(p - 3)] = p - 3;
        pending = 2;
      }
    }
    out[controlAt] = static_cast<unsigned char>(control & 0xFF);
    out[controlAt + 1] = static_cast<unsigned char>(control >> 8);
  }
  if (out.size() >= size + 4) {
    out.assign(4, 0);
    out[0] = 1;
    out.insert(out.end(), data, end);
  }
  return out;
}

}  // namespace kova
