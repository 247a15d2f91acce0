// Unpack 2.0 decoder: canonical Huffman codes with delta-coded code lengths, LZ77 with a
// four-entry distance history, and the multimedia mode (per-channel adaptive prediction).
#include <cstdlib>
#include <cstring>
#include <new>

#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

constexpr int kMainCodes = 298;  // 256 literals, repeats, short matches, table switch, lengths
constexpr int kDistCodes = 48;
constexpr int kRepCodes = 28;     // lengths of matches that reuse an old distance
constexpr int kLengthCodes = 19;  // the code that codes the code lengths
constexpr int kAudioCodes = 257;  // 256 deltas + table switch
constexpr int kMaxChannels = 4;
constexpr int kLzTableSize = kMainCodes + kDistCodes + kRepCodes;
constexpr int kMaxTableSize = kAudioCodes * kMaxChannels;
constexpr int kMaxCodeLength = 15;
constexpr int kQuickBits = 10;

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t kDistBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t kDistBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Most significant bit first. The input is followed by kRarPackedPad readable bytes, and the
// caller tests Overrun() at least once per symbol, so peeks never leave the buffer.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), end_(uint64_t(size) * 8) {}
  uint32_t Peek16() const {
    uint32_t v;
    std::memcpy(&v, data_ + (pos_ >> 3), 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return (v << (pos_ & 7)) >> 16;
  }
  void Skip(unsigned n) { pos_ += n; }
  uint32_t Read(unsigned n) {  // 0 to 16 bits
    const uint32_t v = Peek16() >> (16 - n);
    pos_ += n;
    return v;
  }
  bool Overrun() const { return pos_ > end_; }

 private:
  const uint8_t* data_;
  uint64_t end_;
  uint64_t pos_ = 0;
};

// A canonical prefix code: codes are numbered by length, then by symbol. A table lookup of
// kQuickBits bits resolves short codes; longer ones are found from the per-length ranges.
class Huffman {
 public:
  // Fails on an over-subscribed set of lengths; an incomplete one is accepted, and its unused
  // codes fail when they are met.
  bool Build(const uint8_t* lengths, int count) {
    int perLength[kMaxCodeLength + 1] = {};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      code = (code + perLength[len - 1]) << 1;
      if (code + perLength[len] > (1u << len)) return false;
      first_[len] = code << (16 - len);
      limit_[len] = (code + perLength[len]) << (16 - len);
      offset_[len] = uint16_t(index);
      index += perLength[len];
    }
    int next[kMaxCodeLength + 1];
    for (int len = 1; len <= kMaxCodeLength; ++len) next[len] = offset_[len];
    for (int i = 0; i < count; ++i)
      if (lengths[i]) sorted_[next[lengths[i]]++] = uint16_t(i);

    std::memset(quick_, 0, sizeof quick_);
    for (int len = 1; len <= kQuickBits; ++len) {
      for (int n = 0; n < perLength[len]; ++n) {
        const uint32_t symbol = sorted_[offset_[len] + n];
        const uint32_t start = (first_[len] >> (16 - kQuickBits)) + (uint32_t(n) << (kQuickBits - len));
        const uint32_t span = 1u << (kQuickBits - len);
        for (uint32_t k = 0; k < span; ++k) quick_[start + k] = uint16_t(len << 9 | symbol);
      }
    }
    return true;
  }

  // The next symbol, or -1 for a code that is not in the table.
  int Decode(BitReader& in) const {
    const uint32_t v = in.Peek16();
    const uint16_t q = quick_[v >> (16 - kQuickBits)];
    if (q) {
      in.Skip(q >> 9);
      return q & 0x1FF;
    }
    for (int len = kQuickBits + 1; len <= kMaxCodeLength; ++len) {
      if (v < limit_[len]) {
        in.Skip(len);
        return sorted_[offset_[len] + ((v - first_[len]) >> (16 - len))];
      }
    }
    return -1;
  }

 private:
  uint16_t quick_[1 << kQuickBits];
  uint32_t first_[kMaxCodeLength + 1] = {};
  uint32_t limit_[kMaxCodeLength + 1] = {};
  uint16_t offset_[kMaxCodeLength + 1] = {};
  uint16_t sorted_[kMainCodes];
};

struct AudioChannel {
  int weight[5] = {};
  int delta[4] = {};
  int lastDelta = 0;
  uint32_t error[11] = {};
  uint32_t count = 0;
  int lastByte = 0;
};

}  // namespace

// The decoder state. One file decodes from fresh state; the files of a solid group share it
// (tables, distance history, audio predictors) and their bytes, which later matches may reach.
class RarUnpacker {
 public:
  explicit RarUnpacker(uint8_t* out) : out_(out) {}

  RarError DecodeFile(const uint8_t* packed, size_t packedSize, size_t size, bool first) {
    in_ = BitReader(packed, packedSize);
    size_ = pos_ + size;
    if (first && !ReadTables()) return RarError::kDamaged;
    if (!tablesRead_) return RarError::kDamaged;
    while (pos_ < size_)
      if (!(audio_ ? RunAudio() : RunLz())) return RarError::kDamaged;
    return in_.Overrun() ? RarError::kDamaged : RarError::kOk;
  }

 private:
  // The decode loops keep the bit reader, the output position and the channel in locals: the
  // byte stores into the output could otherwise alias them and force a reload per symbol.
  // Each loop returns at a table switch (after reading the new tables) or at the end.
  bool RunLz() {
    BitReader in = in_;
    size_t pos = pos_;
    uint8_t* const out = out_;
    const size_t size = size_;
    bool ok = true, switchTables = false;
    while (pos < size) {
      if (in.Overrun()) {
        ok = false;
        break;
      }
      const int n = main_.Decode(in);
      if (n < 256) {
        if (n < 0) {
          ok = false;
          break;
        }
        out[pos++] = uint8_t(n);
        continue;
      }
      uint32_t length, distance;
      if (n >= 270) {
        const int li = n - 270;
        length = kLengthBase[li] + 3 + in.Read(kLengthBits[li]);
        const int di = dist_.Decode(in);
        if (di < 0) {
          ok = false;
          break;
        }
        distance = kDistBase[di] + 1 + in.Read(kDistBits[di]);
        if (distance >= 0x2000) ++length;
        if (distance >= 0x40000) ++length;
      } else if (n == 269) {
        switchTables = true;
        break;
      } else if (n == 256) {
        length = lastLength_;
        distance = lastDistance_;
      } else if (n <= 260) {
        distance = oldDistance_[(oldIndex_ - (n - 256)) & 3];
        const int li = rep_.Decode(in);
        if (li < 0) {
          ok = false;
          break;
        }
        length = kLengthBase[li] + 2 + in.Read(kLengthBits[li]);
        if (distance >= 0x101) ++length;
        if (distance >= 0x2000) ++length;
        if (distance >= 0x40000) ++length;
      } else {
        const int si = n - 261;
        length = 2;
        distance = kShortBase[si] + 1 + in.Read(kShortBits[si]);
      }
      if (!Copy(out, size, &pos, length, distance)) {
        ok = false;
        break;
      }
    }
    in_ = in;
    pos_ = pos;
    if (!ok) return false;
    return switchTables ? ReadTables() : true;
  }

  bool RunAudio() {
    BitReader in = in_;
    size_t pos = pos_;
    uint8_t* const out = out_;
    const size_t size = size_;
    int channel = channel_, channelDelta = channelDelta_;
    const int channels = channels_;
    bool ok = true, switchTables = false;
    while (pos < size) {
      if (in.Overrun()) {
        ok = false;
        break;
      }
      const int n = audioCode_[channel].Decode(in);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 256) {
        switchTables = true;
        break;
      }
      out[pos++] = DecodeAudio(audioState_[channel], n, &channelDelta);
      if (++channel == channels) channel = 0;
    }
    in_ = in;
    pos_ = pos;
    channel_ = channel;
    channelDelta_ = channelDelta;
    if (!ok) return false;
    return switchTables ? ReadTables() : true;
  }

  bool ReadTables() {
    if (in_.Overrun()) return false;
    tablesRead_ = false;
    audio_ = in_.Read(1) != 0;
    if (!in_.Read(1)) std::memset(lengths_, 0, sizeof lengths_);
    int count = kLzTableSize;
    if (audio_) {
      channels_ = int(in_.Read(2)) + 1;
      if (channel_ >= channels_) channel_ = 0;
      count = kAudioCodes * channels_;
    }
    uint8_t lengthLengths[kLengthCodes];
    for (int i = 0; i < kLengthCodes; ++i) lengthLengths[i] = uint8_t(in_.Read(4));
    Huffman lengthCode;
    if (!lengthCode.Build(lengthLengths, kLengthCodes)) return false;

    // The new lengths are coded as changes to the previous table, with runs of copies and zeros.
    int i = 0;
    while (i < count) {
      if (in_.Overrun()) return false;
      const int n = lengthCode.Decode(in_);
      if (n < 0) return false;
      if (n < 16) {
        lengths_[i] = uint8_t((lengths_[i] + n) & 0xF);
        ++i;
      } else if (n == 16) {
        if (i == 0) return false;
        for (int run = int(in_.Read(2)) + 3; run > 0 && i < count; --run, ++i) lengths_[i] = lengths_[i - 1];
      } else {
        const int run = n == 17 ? int(in_.Read(3)) + 3 : int(in_.Read(7)) + 11;
        for (int r = run; r > 0 && i < count; --r, ++i) lengths_[i] = 0;
      }
    }
    if (in_.Overrun()) return false;
    if (audio_) {
      for (int c = 0; c < channels_; ++c)
        if (!audioCode_[c].Build(lengths_ + c * kAudioCodes, kAudioCodes)) return false;
    } else if (!main_.Build(lengths_, kMainCodes) || !dist_.Build(lengths_ + kMainCodes, kDistCodes) ||
               !rep_.Build(lengths_ + kMainCodes + kDistCodes, kRepCodes)) {
      return false;
    }
    tablesRead_ = true;
    return true;
  }

  bool Copy(uint8_t* out, size_t size, size_t* pos, uint32_t length, uint32_t distance) {
    lastDistance_ = oldDistance_[oldIndex_++ & 3] = distance;
    lastLength_ = length;
    // Nothing precedes the first byte of a non-solid stream.
    if (distance == 0 || distance > *pos) return false;
    size_t n = length;
    if (n > size - *pos) n = size - *pos;
    uint8_t* d = out + *pos;
    const uint8_t* s = d - distance;
    if (distance >= 8) {
      // Whole 8-byte steps; the last may write up to 7 bytes into the slack behind the output.
      for (size_t i = 0; i < n; i += 8) std::memcpy(d + i, s + i, 8);
    } else {
      for (size_t i = 0; i < n; ++i) d[i] = s[i];
    }
    *pos += n;
    return true;
  }

  // One byte of the multimedia mode: the channel's predictor guesses the byte from its recent
  // deltas and the other channels' last delta; the coded symbol is the guess minus the byte.
  // Every 32 bytes the weight whose change would have erred least is nudged.
  static uint8_t DecodeAudio(AudioChannel& v, int symbol, int* channelDelta) {
    ++v.count;
    v.delta[3] = v.delta[2];
    v.delta[2] = v.delta[1];
    v.delta[1] = v.lastDelta - v.delta[0];
    v.delta[0] = v.lastDelta;
    const int guess = ((8 * v.lastByte + v.weight[0] * v.delta[0] + v.weight[1] * v.delta[1] +
                        v.weight[2] * v.delta[2] + v.weight[3] * v.delta[3] + v.weight[4] * *channelDelta) >>
                       3) &
                      0xFF;
    const int byte = (guess - symbol) & 0xFF;
    const int e = int(int8_t(uint8_t(symbol))) * 8;
    v.error[0] += std::abs(e);
    for (int k = 0; k < 4; ++k) {
      v.error[1 + 2 * k] += std::abs(e - v.delta[k]);
      v.error[2 + 2 * k] += std::abs(e + v.delta[k]);
    }
    v.error[9] += std::abs(e - *channelDelta);
    v.error[10] += std::abs(e + *channelDelta);
    *channelDelta = v.lastDelta = int8_t(uint8_t(byte - v.lastByte));
    v.lastByte = byte;
    if ((v.count & 0x1F) == 0) {
      int best = 0;
      for (int k = 1; k < 11; ++k)
        if (v.error[k] < v.error[best]) best = k;
      std::memset(v.error, 0, sizeof v.error);
      if (best > 0) {
        int& w = v.weight[(best - 1) / 2];
        if (best & 1) {
          if (w >= -16) --w;
        } else {
          if (w < 16) ++w;
        }
      }
    }
    return uint8_t(byte);
  }

  BitReader in_{nullptr, 0};
  uint8_t* out_;
  size_t size_ = 0;  // end of the current file in out_
  size_t pos_ = 0;
  bool tablesRead_ = false;
  Huffman main_, dist_, rep_;
  Huffman audioCode_[kMaxChannels];
  uint8_t lengths_[kMaxTableSize] = {};
  bool audio_ = false;
  int channels_ = 1;
  int channel_ = 0;
  int channelDelta_ = 0;
  AudioChannel audioState_[kMaxChannels];
  uint32_t oldDistance_[4] = {};
  uint32_t oldIndex_ = 0;
  uint32_t lastDistance_ = 0;
  uint32_t lastLength_ = 0;
};

RarUnpack20Stream::RarUnpack20Stream(uint8_t* out) : impl_(new (std::nothrow) RarUnpacker(out)) {}
RarUnpack20Stream::~RarUnpack20Stream() = default;

RarError RarUnpack20Stream::DecodeFile(const uint8_t* packed, size_t packedSize, size_t size) {
  // About 8 KB of tables: on the heap, so deep call stacks and fuzzers stay comfortable.
  if (!impl_) return RarError::kNoMemory;
  const bool first = !started_;
  started_ = true;
  return impl_->DecodeFile(packed, packedSize, size, first);
}

RarError RarUnpack20(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t size) {
  if (size == 0) return RarError::kOk;
  RarUnpack20Stream stream(out);
  return stream.DecodeFile(packed, packedSize, size);
}

}  // namespace kova
