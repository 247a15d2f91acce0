// LZRW3: hand-made blocks with known output, round trips, and the fast decoder against a plain one.
#include "vfs/lzrw3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kova {
namespace {

using Bytes = std::vector<unsigned char>;

// A block written item by item: lit('x') or copy(index, length).
struct BlockBuilder {
  // The block header is four bytes, and a first byte of 0 marks the data after it as compressed.
  Bytes out{0, 0, 0, 0};
  // Kept as an offset rather than a pointer because out may reallocate while items are added.
  size_t control = 0;
  // Starting at 16, a full group, makes the first item open a control word. A new word is written
  // only when another item needs it, so a block never ends in an unused one.
  int bit = 16;
  void Next(bool copy) {
    if (bit == 16) {
      control = out.size();
      out.push_back(0);
      out.push_back(0);
      bit = 0;
    }
    // A set bit marks a copy, a clear one a literal. Bit 9 is mask 0x02 in the second control
    // byte.
    if (copy) out[control + bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    ++bit;
  }
  BlockBuilder& Lit(const std::string& s) {
    for (char c : s) {
      Next(false);
      out.push_back(static_cast<unsigned char>(c));
    }
    return *this;
  }
  // Takes a 12-bit slot index and a length from 3 to 18, stored less 3 in the low four bits. Index
  // 0x9AB with length 5 becomes the bytes 0x92 0xAB.
  BlockBuilder& Copy(unsigned index, unsigned length) {
    Next(true);
    out.push_back(static_cast<unsigned char>(((index >> 4) & 0xF0) | (length - 3)));
    out.push_back(static_cast<unsigned char>(index & 0xFF));
    return *this;
  }
};

// Must give the same slot as the decoder, or the hand-made copies would point at the wrong text.
// "AAA" gives x = 0x4551, which lands in slot 2928.
unsigned HashOf(const std::string& three) {
  unsigned x = (unsigned(uint8_t(three[0])) << 8) ^ (unsigned(uint8_t(three[1])) << 4) ^ uint8_t(three[2]);
  return ((40543u * x) >> 4) & 0xFFF;
}

// Decodes and returns the text, or "<fail>".
std::string Decode(const Bytes& block, size_t expected) {
  // The buffer comes back owned by the caller and is released with free; a refused block gives
  // null.
  unsigned char* buf = Lzrw3Decompress(block.data(), block.size(), expected);
  if (!buf) return "<fail>";
  EXPECT_EQ(buf[expected], 0) << "decoded bytes must be followed by a zero byte";
  std::string s(reinterpret_cast<char*>(buf), expected);
  std::free(buf);
  return s;
}

// The decoder written as plainly as possible, slots as offsets (-1 = start text).
bool ReferenceDecode(const Bytes& block, size_t expected, Bytes* out) {
  // Its 18 characters match the longest copy, so a copy from an unset slot never reads past them.
  static const char kStart[] = "123456789012345678";
  if (block.size() < 4) return false;
  out->clear();
  if (block[0] == 1) {
    out->assign(block.begin() + 4, block.end());
    return out->size() == expected;
  }
  // One slot for each value of the 12-bit index.
  std::vector<long> slot(4096, -1);
  auto hash = [&](size_t p) {
    unsigned x = (unsigned((*out)[p]) << 8) ^ (unsigned((*out)[p + 1]) << 4) ^ (*out)[p + 2];
    return ((40543u * x) >> 4) & 0xFFF;
  };
  // pending counts the literals at the end of the output, at most two between items, whose
  // three-byte groups are not yet complete and so not yet in the table.
  size_t in = 4, pending = 0;
  while (in < block.size()) {
    if (in + 2 > block.size()) return false;
    unsigned control = block[in] | (block[in + 1] << 8);
    in += 2;
    // The last group may hold fewer than 16 items; it ends with the input, whatever its remaining
    // control bits say.
    for (int i = 0; i < 16 && in < block.size(); ++i) {
      if (control & (1u << i)) {
        if (in + 2 > block.size()) return false;
        // The low four bits hold the length less 3, and the high four bits are the top of the
        // index: 0x92 0xAB means 5 bytes from slot 0x9AB.
        size_t len = (block[in] & 0x0F) + 3;
        unsigned index = ((block[in] & 0xF0) << 4) | block[in + 1];
        in += 2;
        if (out->size() + len > expected) return false;
        size_t d = out->size();
        // Copying byte by byte lets the source run into the bytes just written. After "abc", a
        // copy of 9 from offset 0 reads its own output from the fourth byte on and repeats the
        // three letters.
        for (size_t k = 0; k < len; ++k)
          out->push_back(slot[index] < 0 ? kStart[k] : (*out)[size_t(slot[index]) + k]);
        // Waiting literals can be hashed only now, since the copy has supplied the rest of their
        // three bytes. With two waiting, both d - 2 and d - 1 are entered.
        if (pending >= 1) slot[hash(d - pending)] = long(d - pending);
        if (pending == 2) slot[hash(d - 1)] = long(d - 1);
        pending = 0;
        // Comes last for two reasons: the copy above needed the old offset, and if a waiting
        // literal hashed to this same slot, the newer position must win.
        slot[index] = long(d);
      } else {
        if (out->size() + 1 > expected) return false;
        out->push_back(block[in++]);
        // The third literal in a row completes a group, so its start goes into the table. The last
        // two bytes begin groups of their own and keep waiting, hence 2 and not 0.
        if (++pending == 3) {
          slot[hash(out->size() - 3)] = long(out->size() - 3);
          pending = 2;
        }
      }
    }
  }
  return out->size() == expected;
}

TEST(Lzrw3Decompress, HandMadeBlocks) {
  struct Case {
    const char* what;
    Bytes block;
    size_t expected;
    std::string result;
  };
  // Three literals put their offset into the slot of their hash, so a copy has to name that slot
  // to reach them.
  const unsigned abc = HashOf("abc"), aaa = HashOf("AAA");
  const Case cases[] = {
      {"flag 1 is the data from byte 4", {1, 7, 7, 7, 'x', 'y'}, 2, "xy"},
      {"flag 1 with the wrong size", {1, 0, 0, 0, 'x', 'y'}, 3, "<fail>"},
      {"4 bytes, flag 0: empty", {0, 0, 0, 0}, 0, ""},
      {"4 bytes, flag 0, one byte expected", {0, 0, 0, 0}, 1, "<fail>"},
      {"shorter than 4 bytes", {0, 0, 0}, 0, "<fail>"},
      {"unset slot copies the start text", BlockBuilder().Copy(0, 18).out, 18, "123456789012345678"},
      {"unset slot, short copy", BlockBuilder().Lit("z").Copy(0x9AB, 5).out, 6, "z12345"},
      {"overlapping 18-byte copy repeats the byte", BlockBuilder().Lit("AAA").Copy(aaa, 18).out, 21,
       std::string(21, 'A')},
      {"overlapping copy repeats the last three", BlockBuilder().Lit("abc").Copy(abc, 9).out, 12,
       "abcabcabcabc"},
      {"one byte more than expected", BlockBuilder().Lit("abc").Copy(abc, 9).out, 11, "<fail>"},
      {"one byte less than expected", BlockBuilder().Lit("abc").Copy(abc, 9).out, 13, "<fail>"},
      {"control word cut in half", {0, 0, 0, 0, 0}, 0, "<fail>"},
      {"copy item cut in half",
       [] {
         // The block claims 2 literals and a copy of 3, which fits the expected 5 bytes; only the
         // missing second byte of the copy makes it fail.
         Bytes b = BlockBuilder().Lit("ab").Copy(1, 3).out;
         b.pop_back();
         return b;
       }(),
       5, "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.block, c.expected), c.result) << c.what;
}

TEST(Lzrw3Decompress, RefusesSizesTheBlockCannotHoldWithoutAllocating) {
  Bytes block = BlockBuilder().Copy(0, 18).out;  // 8 bytes
  // Under the address sanitizer a huge allocation would abort the test.
  EXPECT_EQ(Lzrw3Decompress(block.data(), block.size(), size_t(1) << 40), nullptr);
  // The four bytes after the header hold one control word and one copy, at most 18 bytes of
  // output, so 19 is the first size refused.
  EXPECT_EQ(Lzrw3Decompress(block.data(), block.size(), Lzrw3MaxDecodedSize(block.size()) + 1), nullptr);
  EXPECT_GE(Lzrw3MaxDecodedSize(4 + 34), size_t(16 * 18));
}

// The largest output of any compressed block of exactly `length` bytes, found by trying every
// split into groups (each group: a 2-byte control word, then up to 16 items: copies of 2 bytes
// giving 18, literals of 1 giving 1). For the bound's exactness at small lengths.
size_t BruteForceMost(size_t length) {
  // best[m]: the most output m bytes of whole groups can hold (-1: no way to fill m exactly).
  std::vector<long> best(length + 1, -1);
  best[0] = 0;
  for (size_t m = 2; m <= length; ++m)
    for (size_t g = 2; g <= 34 && g <= m; ++g) {
      // The remaining m - g bytes cannot be made of whole groups, so this split is impossible.
      if (best[m - g] < 0) continue;
      long most = -1;
      for (size_t copies = 0; copies <= 16; ++copies) {
        // Each copy takes two bytes, and what is left of the group must be literals. For g = 5 the
        // best is one copy and one literal, 19 bytes, against 3 for literals alone.
        if (2 * copies > g - 2) break;
        const size_t literals = g - 2 - 2 * copies;
        if (copies + literals > 16) continue;
        most = std::max(most, long(18 * copies + literals));
      }
      if (most >= 0) best[m] = std::max(best[m], best[m - g] + most);
    }
  return best[length] < 0 ? 0 : size_t(best[length]);
}

TEST(Lzrw3MaxDecodedSize, IsExactlyWhatTheFormatCanProduce) {
  // Reaches four full groups of 34 bytes plus a rest of 3, so each possible remainder is tried
  // after none to three full groups.
  for (size_t n = 0; n <= 34 * 4 + 3; ++n) {
    // The stored form wins only for tiny blocks: 3 payload bytes give 1 as a compressed literal
    // but 3 when stored, while 4 bytes already give 18.
    const size_t most = std::max(BruteForceMost(n), n);  // a stored block (flag 1) holds n
    EXPECT_EQ(Lzrw3MaxDecodedSize(n + 4), most) << "block of " << n + 4 << " bytes";
  }
}

// The block of the issue: sixteen 18-byte copies of the start text, then one literal. Its last
// group's odd remainder holds that literal, which the bound once forgot.
TEST(Lzrw3Decompress, EighteenByteCopiesAndOneLiteralReadBack) {
  std::string text;
  for (int i = 0; i < 16; ++i) text += "123456789012345678";
  text += "X";
  Bytes data(text.begin(), text.end());
  Bytes block = Lzrw3Compress(data.data(), data.size());
  // 4 header bytes, 34 for the full group of 16 copies, then 2 for a new control word and 1 for
  // the literal.
  EXPECT_EQ(block.size(), 41u);
  EXPECT_EQ(Decode(block, data.size()), text);
}

// Property: whatever the input, the compressor's block reads back as exactly that input, through
// the archive's bound. Random bytes, runs, text, and the adversarial shapes: long copies of the
// start text with 0 to 40 literals around them, copies at every length 3..18, alternating runs.
TEST(Lzrw3, EveryCompressedBlockReadsBack) {
  // The fixed seed gives the same inputs on each run, so a failing one can be reproduced.
  std::mt19937 rng(20270105);
  auto check = [](const Bytes& data) {
    Bytes block = Lzrw3Compress(data.data(), data.size());
    // Checked before decoding, because the decoder refuses sizes above this bound; a bound that is
    // too small is then reported as such and not as a bad block.
    ASSERT_GE(Lzrw3MaxDecodedSize(block.size()), data.size()) << "the bound refuses the packer's block";
    unsigned char* back = Lzrw3Decompress(block.data(), block.size(), data.size());
    ASSERT_NE(back, nullptr) << data.size() << " bytes";
    // An empty vector may have a null data pointer, which must not be passed to memcmp even for a
    // length of 0.
    EXPECT_TRUE(data.empty() || std::memcmp(back, data.data(), data.size()) == 0);
    std::free(back);
  };
  const std::string start = "123456789012345678";
  for (int repeats = 0; repeats <= 40; ++repeats)
    for (int before = 0; before <= 3; ++before)
      for (int after = 0; after <= 40; after += (after < 4 ? 1 : 9)) {
        std::string t(size_t(before), 'a');
        for (int i = 0; i < repeats; ++i) t += start;
        for (int i = 0; i < after; ++i) t += char('A' + i % 26);
        check(Bytes(t.begin(), t.end()));
      }
  for (int length = 3; length <= 18; ++length)
    for (int count = 1; count <= 40; ++count) {
      std::string t;
      // The letter after each piece differs from the next digit of the start text, so a match ends
      // at the wanted length.
      for (int i = 0; i < count; ++i) t += start.substr(0, size_t(length)) + char('a' + i % 26);
      check(Bytes(t.begin(), t.end()));
    }
  // The four kinds are plain noise, jittering runs of two letters, the start text repeated, and
  // the start text with about a third of its bytes replaced by noise.
  for (int round = 0; round < 400; ++round) {
    const size_t n = rng() % 3000;
    Bytes data(n);
    const unsigned kind = rng() % 4;
    for (size_t i = 0; i < n; ++i) {
      if (kind == 0)
        data[i] = static_cast<unsigned char>(rng());
      else if (kind == 1)
        data[i] = static_cast<unsigned char>("ab"[(i / (1 + rng() % 40)) % 2]);
      else if (kind == 2)
        data[i] = static_cast<unsigned char>(start[i % 18]);
      else
        data[i] = static_cast<unsigned char>(rng() % 3 ? start[i % 18] : rng());
    }
    check(data);
  }
}

// The same kind, size and seed give the same bytes.
Bytes Corpus(const std::string& kind, size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  if (kind == "random") {
    for (auto& c : b) c = static_cast<unsigned char>(rng());
  } else if (kind == "run") {
    std::fill(b.begin(), b.end(), 'q');
  } else if (kind == "text") {
    static const char* words[] = {"the ", "magazine ", "reader ", "page ", "turns ", "\r\n", "KOVA "};
    size_t i = 0;
    while (i < n) {
      const char* w = words[rng() % 7];
      for (; *w && i < n; ++w) b[i++] = static_cast<unsigned char>(*w);
    }
  } else {  // "picture": smooth gradient with a little noise
    // A ramp from 0 to 213 over 640 bytes plus noise of 0 to 3 peaks at 216, so the values never
    // wrap in a byte.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i % 640) / 3 + (rng() % 4));
  }
  return b;
}

TEST(Lzrw3, RoundTripsAndMatchesThePlainDecoder) {
  struct Case {
    const char* kind;
    size_t size;
  };
  const Case cases[] = {{"text", 0},      {"text", 1},       {"text", 2},         {"text", 3},
                        {"run", 17},      {"run", 300},      {"run", 100000},     {"text", 31},
                        {"text", 70000},  {"picture", 9000}, {"picture", 200000}, {"random", 5},
                        {"random", 4096}, {"random", 70000}};
  for (const Case& c : cases) {
    Bytes data = Corpus(c.kind, c.size, unsigned(c.size));
    Bytes block = Lzrw3Compress(data.data(), data.size());
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
    ASSERT_GE(block.size(), 4u);
    // Data that does not shrink is stored behind the header, so a block costs at most those four
    // bytes extra.
    EXPECT_LE(block.size(), data.size() + 4);
    if (std::string(c.kind) != "random" && c.size > 100) {
      EXPECT_EQ(block[0], 0);
      EXPECT_LT(block.size(), data.size());
    }
    if (std::string(c.kind) == "random" && c.size > 100) {
      EXPECT_EQ(block[0], 1) << "incompressible data is stored";
    }
    unsigned char* buf = Lzrw3Decompress(block.data(), block.size(), data.size());
    // Holds for the empty input too: success with 0 bytes still returns a buffer, because null
    // means failure.
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Bytes(buf, buf + data.size()), data);
    std::free(buf);
    Bytes ref;
    ASSERT_TRUE(ReferenceDecode(block, data.size(), &ref));
    EXPECT_EQ(ref, data);
  }
}

TEST(Lzrw3, OverlappingCopiesOfEveryPeriod) {
  // Periodic data makes copies whose source overlaps their own output; the decoder
  // builds those in registers, so every period (and phase) gets checked.
  std::mt19937 rng(99);
  // Periods below 18 can make a copy overlap its own output, while longer ones cannot; 40 covers
  // both sides of that limit.
  for (size_t period = 1; period <= 40; ++period) {
    Bytes data;
    for (int part = 0; part < 4; ++part) {
      Bytes unit(period);
      for (auto& c : unit) c = static_cast<unsigned char>(rng());
      size_t n = 50 + rng() % 400;
      for (size_t i = 0; i < n; ++i) data.push_back(unit[i % period]);
      // The extra random byte breaks the pattern before the next part starts with a new unit.
      data.push_back(static_cast<unsigned char>(rng()));
    }
    Bytes block = Lzrw3Compress(data.data(), data.size());
    unsigned char* buf = Lzrw3Decompress(block.data(), block.size(), data.size());
    ASSERT_NE(buf, nullptr) << "period " << period;
    EXPECT_EQ(Bytes(buf, buf + data.size()), data) << "period " << period;
    std::free(buf);
  }
}

TEST(Lzrw3Decompress, AgreesWithThePlainDecoderOnDamagedBlocks) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    Bytes data = Corpus(round % 2 ? "text" : "picture", 50 + rng() % 3000, rng());
    Bytes block = Lzrw3Compress(data.data(), data.size());
    // Changes start behind the header, so the flag stays as it was and compressed blocks still go
    // through the real decoding path.
    for (int k = 0; k < 3; ++k) block[4 + rng() % (block.size() - 4)] = static_cast<unsigned char>(rng());
    // Keeps the four header bytes and drops at least one byte from the end.
    if (rng() % 3 == 0) block.resize(4 + rng() % (block.size() - 4));
    Bytes ref;
    bool refOk = ReferenceDecode(block, data.size(), &ref);
    unsigned char* buf = Lzrw3Decompress(block.data(), block.size(), data.size());
    // Damage may still decode to the expected length, so success is no error here; what counts is
    // that both decoders reach the same verdict and, on success, the same bytes.
    ASSERT_EQ(buf != nullptr, refOk) << "round " << round;
    if (buf) {
      EXPECT_EQ(std::memcmp(buf, ref.data(), ref.size()), 0) << "round " << round;
    }
    std::free(buf);
  }
}

}  // namespace
}  // namespace kova
