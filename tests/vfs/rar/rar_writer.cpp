// The test-side RAR 2.x writer: headers, a greedy LZ / multimedia-mode unpack 2.0 encoder, the cipher.
#include "rar_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <queue>

#include "vfs/rar/rar_internal.h"

namespace kova::testing {
namespace {

// The main alphabet holds 256 literals, symbol 269 for a table switch and symbols 270 to 297 for
// the 28 length slots. The audio alphabet holds the 256 byte differences plus 256 for the switch.
constexpr int kMainCodes = 298, kDistCodes = 48, kRepCodes = 28, kAudioCodes = 257;
// Slot i starts at kLengthBase[i] and takes kLengthBits[i] extra bits, so the last slot ends at
// 224 + 31 = 255.
constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Extra bits per distance slot. The slot sizes add up to 1 << 20, which covers the largest
// distance FindMatches returns.
constexpr uint8_t kDistBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// Sums the sizes of all slots below i. The result counts from 0 while distances count from 1,
// hence the + 1 and - 1 at the callers: distance 6 falls in slot 4, which starts at 4, with extra
// value 1.
uint32_t DistBase(int i) {
  uint32_t base = 0;
  for (int k = 0; k < i; ++k) base += 1u << kDistBits[k];
  return base;
}

// Packs bits into bytes with the highest bit first, so Put(5, 3) appends 1, 0, 1.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      acc_ = uint8_t(acc_ << 1 | ((value >> b) & 1));
      if (++n_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  Bytes Finish() {
    // The leftover bits move to the top of the last byte and zeros fill the rest: a pending 101
    // becomes 0xA0.
    if (n_) out_.push_back(uint8_t(acc_ << (8 - n_)));
    n_ = 0;
    // Two spare bytes: some readers look ahead past the last code before they stop.
    out_.resize(out_.size() + 2, 0);
    return out_;
  }

 private:
  Bytes out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

// Code lengths (at most 15) for the given symbol frequencies.
std::vector<uint8_t> HuffmanLengths(std::vector<uint64_t> freq) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  // Each round builds a full Huffman tree and measures its depth; a tree deeper than 15 is thrown
  // away and rebuilt from flatter frequencies.
  for (;;) {
    std::vector<size_t> used;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) used.push_back(i);
    if (used.empty()) return lengths;
    // A lone symbol would sit at the root with depth 0, which means "no code", so it gets one bit
    // instead.
    if (used.size() == 1) {
      lengths[used[0]] = 1;
      return lengths;
    }
    // A leaf has left == -1 and keeps its symbol in right; an inner node holds two indexes into
    // nodes.
    struct Node {
      uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    // Smallest weight first, and equal weights go by node index, so the same frequencies give the
    // same lengths on every run.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s : used) {
      nodes.push_back({freq[s], -1, int(s)});
      queue.push({freq[s], int(nodes.size() - 1)});
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      queue.push({a.first + b.first, int(nodes.size() - 1)});
    }
    int maxDepth = 0;
    std::vector<std::pair<int, int>> stack = {{queue.top().second, 0}};
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (nodes[node].left < 0) {
        lengths[nodes[node].right] = uint8_t(depth);
        maxDepth = std::max(maxDepth, depth);
      } else {
        stack.push_back({nodes[node].left, depth + 1});
        stack.push_back({nodes[node].right, depth + 1});
      }
    }
    if (maxDepth <= 15) return lengths;
    // Halving rounds up, so a used symbol never drops to 0 and loses its code (5 becomes 3, 1
    // stays 1). The loop ends because the weights draw together, and at all ones the tree for
    // these alphabets is far shallower than 15.
    for (auto& f : freq)
      if (f) f = (f + 1) / 2;
  }
}

// Canonical codes in the order the decoder assigns them.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  // Symbols without a code must not push up the first code of length 1.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  // The first code of each length follows the last one of the length before, shifted left. Lengths
  // {2, 1, 2} give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the codes are 10, 0 and 11.
  for (int len = 1; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// Both vectors are indexed by symbol. The abort in Put catches a counting pass that missed a
// symbol which the writing pass emits; without it the stream would silently lose bits.
struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  void Put(BitWriter& w, int symbol) const {
    if (!lengths[symbol]) std::abort();  // the encoder never emits an unused symbol
    w.Put(codes[symbol], lengths[symbol]);
  }
};

Code MakeCode(const std::vector<uint64_t>& freq) {
  Code c;
  c.lengths = HuffmanLengths(freq);
  c.codes = CanonicalCodes(c.lengths);
  return c;
}

// Writes a table header and the lengths as 4-bit deltas against the previous table.
void PutTables(BitWriter& w, bool audio, int channels, const std::vector<uint8_t>& lengths,
               std::vector<uint8_t>& previous, bool first) {
  // The order of these fields is fixed by the format: mode bit, keep bit, then the channel count
  // less one in two bits for audio only, so at most 4 channels fit.
  w.Put(audio ? 1 : 0, 1);
  w.Put(first ? 0 : 1, 1);  // keep the previous lengths as the base of the deltas
  if (first) std::fill(previous.begin(), previous.end(), 0);
  if (audio) w.Put(uint32_t(channels - 1), 2);
  // With 16 symbols of equal length the canonical code of a delta is the delta itself, which is
  // why the loop below can write it as four plain bits. Symbols 16 to 18 get length 0 and are not
  // used, so each length is written out singly.
  for (int i = 0; i < 19; ++i) w.Put(i < 16 ? 4 : 0, 4);  // 16 delta symbols of 4 bits each
  for (size_t i = 0; i < lengths.size(); ++i) {
    // Deltas wrap modulo 16: going from 3 to 1 writes 14, and 3 + 14 = 17 gives 1 again. The
    // previous length must then be updated, since the next table builds on it.
    w.Put((lengths[i] - previous[i]) & 0xF, 4);
    previous[i] = lengths[i];
  }
}

// The length is the true number of bytes copied; the minimum and the surcharge for far distances
// come off only when the token is coded.
struct Token {
  uint32_t length;  // 0: literal
  uint32_t value;   // literal byte or distance
};

// Greedy matches; no match runs past an end in ends (the file ends of a solid group).
std::vector<Token> FindMatches(const Bytes& data, size_t maxChain, const std::vector<size_t>& ends = {}) {
  std::vector<Token> tokens;
  const size_t n = data.size();
  size_t endIndex = 0;
  constexpr uint32_t kHashSize = 1 << 16;
  constexpr uint32_t kWindow = 0xFFFFF;  // distances up to 1 MB - 1
  // head holds the newest position for each hash and prev links every position to the one before
  // it with the same hash.
  std::vector<int64_t> head(kHashSize, -1), prev(n, -1);
  // Reads three bytes, so the caller must make sure that i + 2 < n.
  auto hash = [&](size_t i) {
    return ((uint32_t(data[i]) << 10) ^ (uint32_t(data[i + 1]) << 5) ^ data[i + 2]) & (kHashSize - 1);
  };
  auto insert = [&](size_t i) {
    if (i + 2 < n) {
      const uint32_t h = hash(i);
      prev[i] = head[h];
      head[h] = int64_t(i);
    }
  };
  size_t i = 0;
  while (i < n) {
    while (endIndex < ends.size() && ends[endIndex] <= i) ++endIndex;
    const size_t fileEnd = endIndex < ends.size() ? ends[endIndex] : n;
    uint32_t bestLen = 0, bestDist = 0;
    if (i + 2 < n) {
      // The chain runs from the newest position to the oldest. Only a strictly longer match
      // replaces the best, so the nearest of equal ones wins. With maxChain 0 everything becomes a
      // literal.
      int64_t c = head[hash(i)];
      for (size_t chain = 0; c >= 0 && chain < maxChain; ++chain, c = prev[size_t(c)]) {
        const uint32_t dist = uint32_t(i - size_t(c));
        // Distances only grow along the chain, so no later candidate can be in the window either.
        if (dist > kWindow) break;
        // The format adds 1 to the length of a match from 0x2000 on and 1 more from 0x40000 on. At
        // distance 0x3000 a match must therefore be 4 to 259 bytes long, not 3 to 258.
        const uint32_t extra = (dist >= 0x2000) + (dist >= 0x40000);
        const size_t limit = std::min<size_t>(255 + 3 + extra, fileEnd - i);
        // The comparison may run past i into the bytes being matched: "aaaaaa" becomes one literal
        // and a match of length 5 at distance 1.
        uint32_t len = 0;
        while (len < limit && data[size_t(c) + len] == data[i + len]) ++len;
        if (len >= 3 + extra && len > bestLen) {
          bestLen = len;
          bestDist = dist;
        }
      }
    }
    if (bestLen) {
      tokens.push_back({bestLen, bestDist});
      // Positions inside the match are entered too, so that later matches can start there.
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      tokens.push_back({0, data[i]});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

// Expects a length already reduced to 0..255 and searches down from the top slot. A value of 13
// gives slot 10 (base 12) with extra 1.
void SplitLength(uint32_t value, int* index, uint32_t* extra) {
  int li = 27;
  while (kLengthBase[li] > value) --li;
  *index = li;
  *extra = value - kLengthBase[li];
}

// Works in two passes per table: the first counts symbols to build the codes, the second writes
// the same tokens with them. Both must derive slots in the same way, or Code::Put meets a symbol
// that has no code.
Bytes PackLz(const Bytes& data, const PackOptions& options) {
  const std::vector<Token> tokens = FindMatches(data, options.maxChain);
  // With tokensPerTable at 0 a single table covers all tokens.
  const size_t perTable = options.tokensPerTable ? options.tokensPerTable : tokens.size() + 1;
  BitWriter w;
  std::vector<uint8_t> previous(kMainCodes + kDistCodes + kRepCodes, 0);
  bool first = true;
  // The test of first makes empty input still write one table.
  for (size_t start = 0; start < tokens.size() || first; start += perTable) {
    const size_t end = std::min(tokens.size(), start + perTable);
    const bool last = end == tokens.size();
    std::vector<uint64_t> mainFreq(kMainCodes, 0), distFreq(kDistCodes, 0), repFreq(kRepCodes, 0);
    for (size_t t = start; t < end; ++t) {
      const Token& k = tokens[t];
      if (!k.length) {
        ++mainFreq[k.value];
        continue;
      }
      const uint32_t extra = (k.value >= 0x2000) + (k.value >= 0x40000);
      int li, di = 47;
      uint32_t le;
      SplitLength(k.length - 3 - extra, &li, &le);
      ++mainFreq[270 + li];
      while (DistBase(di) + 1 > k.value) --di;
      ++distFreq[di];
    }
    // The switch symbol has to be counted before the codes are built; the last block ends without
    // one.
    if (!last) ++mainFreq[269];
    const Code mainCode = MakeCode(mainFreq), distCode = MakeCode(distFreq);
    std::vector<uint8_t> lengths = mainCode.lengths;
    lengths.insert(lengths.end(), distCode.lengths.begin(), distCode.lengths.end());
    // The third alphabet is never used here, but its 28 lengths still belong to the table.
    lengths.insert(lengths.end(), kRepCodes, 0);
    PutTables(w, false, 0, lengths, previous, first);
    first = false;
    for (size_t t = start; t < end; ++t) {
      const Token& k = tokens[t];
      if (!k.length) {
        mainCode.Put(w, int(k.value));
        continue;
      }
      const uint32_t extra = (k.value >= 0x2000) + (k.value >= 0x40000);
      int li, di = 47;
      uint32_t le;
      SplitLength(k.length - 3 - extra, &li, &le);
      mainCode.Put(w, 270 + li);
      w.Put(le, kLengthBits[li]);
      while (DistBase(di) + 1 > k.value) --di;
      distCode.Put(w, di);
      // A match is written as length symbol, length bits, distance symbol, distance bits. Length
      // 10 at distance 300 gives symbol 277 with no extra bits, then slot 16 (base 256) with 299 -
      // 256 = 43 in 7 bits.
      w.Put(k.value - 1 - DistBase(di), kDistBits[di]);
    }
    if (!last) mainCode.Put(w, 269);
    if (last) break;
  }
  return w.Finish();
}

// The multimedia-mode predictor, run forwards: the symbol of a byte is the guess minus the
// byte, and the state then advances exactly as the decoder's does.
struct Predictor {
  // One such state exists per channel. error[0] totals the misses with the weights as they are;
  // each following pair totals them with one weight a step lower, then a step higher.
  int weight[5] = {}, delta[4] = {}, lastDelta = 0, lastByte = 0;
  uint32_t error[11] = {}, count = 0;
};

std::vector<int> AudioSymbols(const Bytes& data, int channels) {
  Predictor state[4];
  // Shared by all channels: it holds the delta of the byte just before, whichever channel that
  // belonged to.
  int channelDelta = 0;
  std::vector<int> symbols;
  symbols.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    Predictor& v = state[i % channels];
    ++v.count;
    // Oldest first, as each line reads a value that the next one overwrites. delta[1] becomes the
    // change between the last two deltas and needs the old delta[0].
    v.delta[3] = v.delta[2];
    v.delta[2] = v.delta[1];
    v.delta[1] = v.lastDelta - v.delta[0];
    v.delta[0] = v.lastDelta;
    // Weights count in eighths, hence 8 * lastByte and the shift by 3. With all weights 0 the
    // guess is the last byte: after 100, a byte of 103 gives (100 - 103) & 0xFF = 253.
    const int guess = ((8 * v.lastByte + v.weight[0] * v.delta[0] + v.weight[1] * v.delta[1] +
                        v.weight[2] * v.delta[2] + v.weight[3] * v.delta[3] + v.weight[4] * channelDelta) >>
                       3) &
                      0xFF;
    const int symbol = (guess - data[i]) & 0xFF;
    symbols.push_back(symbol);
    // The signed miss, scaled by 8 to match the weights: symbol 253 is -3 and gives -24. Lowering
    // a weight by one would move it by minus its delta, which the sums below rely on.
    const int e = int(int8_t(uint8_t(symbol))) * 8;
    const int d[4] = {v.delta[0], v.delta[1], v.delta[2], v.delta[3]};
    v.error[0] += std::abs(e);
    for (int k = 0; k < 4; ++k) {
      v.error[1 + 2 * k] += std::abs(e - d[k]);
      v.error[2 + 2 * k] += std::abs(e + d[k]);
    }
    v.error[9] += std::abs(e - channelDelta);
    v.error[10] += std::abs(e + channelDelta);
    // Must follow the error sums, which still need the old channelDelta. The cast wraps the
    // difference to a signed byte: from 250 to 5 is 11.
    channelDelta = v.lastDelta = int8_t(uint8_t(data[i] - v.lastByte));
    v.lastByte = data[i];
    // After every 32 bytes of a channel, at most one weight moves by one step. Ties go to the
    // lower index, so no change wins over an equally good change.
    if ((v.count & 0x1F) == 0) {
      int best = 0;
      for (int k = 1; k < 11; ++k)
        if (v.error[k] < v.error[best]) best = k;
      std::memset(v.error, 0, sizeof v.error);
      if (best > 0) {
        // Index 5 selects weight[2] and, being odd, lowers it; 9 and 10 belong to the channelDelta
        // weight. The limits let a weight run from -17 to 16.
        int& wgt = v.weight[(best - 1) / 2];
        if (best & 1) {
          if (wgt >= -16) --wgt;
        } else if (wgt < 16) {
          ++wgt;
        }
      }
    }
  }
  return symbols;
}

// Byte i belongs to channel i % channels, and each channel has its own code. The symbols are
// computed once for the whole input, so neither predictor state nor channel turn restarts at a
// table switch. The channel count must be 1 to 4.
Bytes PackAudio(const Bytes& data, const PackOptions& options) {
  const int channels = options.audioChannels;
  const std::vector<int> symbols = AudioSymbols(data, channels);
  const size_t perTable = options.tokensPerTable ? options.tokensPerTable : symbols.size() + 1;
  BitWriter w;
  std::vector<uint8_t> previous(size_t(kAudioCodes) * channels, 0);
  bool first = true;
  for (size_t start = 0; start < symbols.size() || first; start += perTable) {
    const size_t end = std::min(symbols.size(), start + perTable);
    const bool last = end == symbols.size();
    std::vector<std::vector<uint64_t>> freq(channels, std::vector<uint64_t>(kAudioCodes, 0));
    for (size_t i = start; i < end; ++i) ++freq[i % channels][symbols[i]];
    // The table switch is coded in the table of the channel whose turn comes next.
    if (!last) ++freq[end % channels][256];
    std::vector<Code> codes;
    std::vector<uint8_t> lengths;
    for (int c = 0; c < channels; ++c) {
      codes.push_back(MakeCode(freq[c]));
      lengths.insert(lengths.end(), codes[c].lengths.begin(), codes[c].lengths.end());
    }
    PutTables(w, true, channels, lengths, previous, first);
    first = false;
    for (size_t i = start; i < end; ++i) codes[i % channels].Put(w, symbols[i]);
    if (!last) codes[end % channels].Put(w, 256);
    if (last) break;
  }
  return w.Finish();
}

// One table set for the tokens of all files, written at the start of the first file's
// stream; every file's tokens form a byte stream of their own.
std::vector<Bytes> PackSolidLz(const std::vector<Bytes>& files, size_t maxChain) {
  // Joining the files lets a match reach back into earlier ones. The ends keep it from crossing
  // into the next file: with files of 5 and 3 bytes, a match at position 4 could be only 1 byte
  // long, so a literal is written.
  Bytes all;
  std::vector<size_t> ends;
  for (const Bytes& f : files) {
    all.insert(all.end(), f.begin(), f.end());
    ends.push_back(all.size());
  }
  const std::vector<Token> tokens = FindMatches(all, maxChain, ends);
  std::vector<uint64_t> mainFreq(kMainCodes, 0), distFreq(kDistCodes, 0);
  auto split = [](const Token& k, int* li, uint32_t* le, int* di) {
    const uint32_t extra = (k.value >= 0x2000) + (k.value >= 0x40000);
    SplitLength(k.length - 3 - extra, li, le);
    *di = 47;
    while (DistBase(*di) + 1 > k.value) --*di;
  };
  for (const Token& k : tokens) {
    if (!k.length) {
      ++mainFreq[k.value];
      continue;
    }
    int li, di;
    uint32_t le;
    split(k, &li, &le, &di);
    ++mainFreq[270 + li];
    ++distFreq[di];
  }
  const Code mainCode = MakeCode(mainFreq), distCode = MakeCode(distFreq);
  std::vector<uint8_t> lengths = mainCode.lengths;
  lengths.insert(lengths.end(), distCode.lengths.begin(), distCode.lengths.end());
  lengths.insert(lengths.end(), kRepCodes, 0);
  std::vector<uint8_t> previous(lengths.size(), 0);
  std::vector<Bytes> streams;
  // Both run on across the files: t is the next token and pos the number of unpacked bytes covered
  // so far.
  size_t t = 0, pos = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    BitWriter w;
    if (f == 0) PutTables(w, false, 0, lengths, previous, true);
    // pos lands exactly on ends[f] because no match crosses a file end. An empty file writes no
    // tokens but still gets a stream of its own.
    for (; t < tokens.size() && pos < ends[f]; ++t) {
      const Token& k = tokens[t];
      if (!k.length) {
        mainCode.Put(w, int(k.value));
        ++pos;
        continue;
      }
      int li, di;
      uint32_t le;
      split(k, &li, &le, &di);
      mainCode.Put(w, 270 + li);
      w.Put(le, kLengthBits[li]);
      distCode.Put(w, di);
      w.Put(k.value - 1 - DistBase(di), kDistBits[di]);
      pos += k.length;
    }
    streams.push_back(w.Finish());
  }
  return streams;
}

// Header numbers are little-endian; the buffer must already be large enough.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The low 16 bits of the CRC over everything after the CRC field itself. Call it last, as any
// later change to the header makes it stale.
void SetHeaderCrc(Bytes& h) { Put16(h, 0, uint16_t(RarCrc32(0, h.data() + 2, h.size() - 2))); }

}  // namespace

uint32_t Crc(const Bytes& data) { return RarCrc32(0, data.data(), data.size()); }

Bytes PackUnpack20(const Bytes& data, const PackOptions& options) {
  return options.audioChannels > 0 ? PackAudio(data, options) : PackLz(data, options);
}

// Sizes, CRC and flags go in as passed, without a check against any data. The header size field
// counts the 32 fixed bytes plus the name, not the packed data.
Bytes RawFileHeader(const std::string& name, uint16_t flags, uint32_t packedSize, uint32_t size, uint32_t crc,
                    uint8_t version, uint8_t method) {
  Bytes h(32 + name.size(), 0);
  h[2] = 0x74;
  Put16(h, 3, flags);
  Put16(h, 5, uint16_t(h.size()));
  Put32(h, 7, packedSize);
  Put32(h, 11, size);
  h[15] = 0;  // MS-DOS
  Put32(h, 16, crc);
  Put32(h, 20, 0x5A8C6000);  // 2025-04-12 12:00
  h[24] = version;
  h[25] = method;
  Put16(h, 26, uint16_t(name.size()));
  Put32(h, 28, 0x20);
  std::memcpy(h.data() + 32, name.data(), name.size());
  SetHeaderCrc(h);
  return h;
}

// Packs first, then pads and encrypts, and builds the header last because packedSize must include
// the padding. The plain size and CRC still describe the unpacked data.
Bytes FileBlock(const WriterEntry& entry) {
  Bytes packed = entry.compress ? PackUnpack20(entry.data, entry.pack) : entry.data;
  uint16_t flags = uint16_t(0x8000 | entry.extraFlags);
  if (!entry.password.empty()) {
    flags |= 0x04;
    // The cipher works on blocks of 16 bytes, so 20 packed bytes grow to 32. This applies to
    // stored entries as well, whose packed size can then exceed their real size.
    packed.resize((packed.size() + 15) / 16 * 16, 0);
    Rar20Cipher cipher(entry.password.data(), entry.password.size());
    for (size_t i = 0; i < packed.size(); i += 16) cipher.EncryptBlock(packed.data() + i);
  }
  Bytes block = RawFileHeader(entry.name, flags, uint32_t(packed.size()), uint32_t(entry.data.size()),
                              Crc(entry.data), entry.version, entry.compress ? 0x33 : 0x30);
  block.insert(block.end(), packed.begin(), packed.end());
  return block;
}

// Seven signature bytes and a 13-byte main header; on its own this is an archive without entries.
// BuildSolidArchive depends on the header starting at offset 7.
Bytes ArchiveStart() {
  Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  Bytes main(13, 0);
  main[2] = 0x73;
  Put16(main, 5, 13);
  SetHeaderCrc(main);
  b.insert(b.end(), main.begin(), main.end());
  return b;
}

// Every entry is packed as LZ in one group, with maxChain taken from the first entry; the compress
// flag and the other pack options have no effect here.
Bytes BuildSolidArchive(const std::vector<WriterEntry>& entries) {
  std::vector<Bytes> files;
  for (const WriterEntry& e : entries) files.push_back(e.data);
  const std::vector<Bytes> streams = PackSolidLz(files, entries.empty() ? 32 : entries[0].pack.maxChain);
  Bytes b = ArchiveStart();
  // The flag changes a byte covered by the header CRC, so the CRC is computed again on a copy and
  // written back.
  b[7 + 3] |= 0x08;  // main header: solid archive
  Bytes main(b.begin() + 7, b.end());
  SetHeaderCrc(main);
  std::copy(main.begin(), main.end(), b.begin() + 7);
  for (size_t i = 0; i < entries.size(); ++i) {
    const WriterEntry& e = entries[i];
    Bytes packed = streams[i];
    // From the second entry on, 0x10 marks a file that continues the state of the one before it:
    // its stream has no table and may refer to earlier files.
    uint16_t flags = uint16_t(0x8000 | (i > 0 ? 0x10 : 0) | e.extraFlags);
    if (!e.password.empty()) {
      flags |= 0x04;
      packed.resize((packed.size() + 15) / 16 * 16, 0);
      Rar20Cipher cipher(e.password.data(), e.password.size());
      for (size_t k = 0; k < packed.size(); k += 16) cipher.EncryptBlock(packed.data() + k);
    }
    const Bytes header = RawFileHeader(e.name, flags, uint32_t(packed.size()), uint32_t(e.data.size()),
                                       Crc(e.data), e.version, 0x33);
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), packed.begin(), packed.end());
  }
  return b;
}

// Each entry is packed by itself, so one can be unpacked without reading those before it.
Bytes BuildArchive(const std::vector<WriterEntry>& entries) {
  Bytes b = ArchiveStart();
  for (const WriterEntry& e : entries) {
    const Bytes block = FileBlock(e);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

}  // namespace kova::testing
