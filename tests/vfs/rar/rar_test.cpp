// The RAR 2.x reader: public archives, name matching, refusals, damaged and hostile input,
// archives written by the test writer, and the password setting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "rar_writer.h"
#include "vfs/rar/rar.h"
#include "vfs/rar/rar_internal.h"

namespace kova {
namespace {

using testing::Bytes;

std::string FixturePath(const std::string& name) {
  return std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/rar/" + name;
}

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

RarError Extract(const Bytes& archive, const char* name, const std::string& password, Bytes* out) {
  RarData data;
  const RarError e =
      RarExtractMemory(archive.data(), archive.size(), name, password.data(), password.size(), &data);
  out->clear();
  if (e == RarError::kOk) {
    EXPECT_EQ(data.bytes.get()[data.size], 0) << "no terminating zero behind the entry";
    out->assign(data.bytes.get(), data.bytes.get() + data.size);
  }
  return e;
}

struct FixtureCase {
  const char* archive;
  const char* entry;
  const char* password;
  Bytes expected;  // empty: check size and CRC only
  size_t size;
  uint32_t crc;
};

const std::vector<FixtureCase>& FixtureCases() {
  static const std::vector<FixtureCase> cases = {
      {"rar202-comment-psw.rar", "FILE1.TXT", "password", Text("file1\r\n"), 7, 0x7A197DBA},
      {"rar202-comment-psw.rar", "FILE2.TXT", "password", Text("file2\r\n"), 7, 0x785FC3E3},
      {"rar20-password-stored.rar", "SECRET.TXT", "password",
       Text("RAR 1.5 and 2.0 legacy cipher fixture payload.\r\nSecond line for the encrypted stream.\r\n"),
       87, 0x967E05A2},
      {"rar202-comment-nopsw.rar", "FILE1.TXT", "", Text("file1\r\n"), 7, 0x7A197DBA},
      {"rar202-comment-nopsw.rar", "FILE2.TXT", "", Text("file2\r\n"), 7, 0x785FC3E3},
      {"BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", "",
       ReadFile(FixturePath("BoatModernEnglish.wav")), 56464, 0x82D2ED89},
      {"BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt", "",
       Text("UofG Language Modules, CC BY-SA 4.0 <https://creativecommons.org/licenses/by-sa/4.0>, "
            "via Wikimedia Commons"),
       107, 0x8EAF20C4},
      {"Rar2.rar", "exe\\test.exe", "", {}, 45056, 0xCFB109C8},
      {"Rar2.rar", "jpg\\test.jpg", "", {}, 40372, 0x088814E3},
      {"Rar2.rar", "????.txt", "", {}, 15498, 0x9BD160FA},
      {"rar2-unix-owner.rar", "file.txt", "", Text("foo\n"), 4, 0x7E3265A8},
  };
  return cases;
}

TEST(RarFixtures, EveryEntryExtractsWithItsBytesFromFileAndMemory) {
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.entry);
    const std::string path = FixturePath(c.archive);
    RarData data;
    ASSERT_EQ(RarExtractArchive(path.c_str(), c.entry, c.password, std::strlen(c.password), &data),
              RarError::kOk);
    ASSERT_EQ(data.size, c.size);
    EXPECT_EQ(RarCrc32(0, data.bytes.get(), data.size), c.crc);
    if (!c.expected.empty()) {
      EXPECT_EQ(Bytes(data.bytes.get(), data.bytes.get() + data.size), c.expected);
    }
    Bytes fromMemory;
    ASSERT_EQ(Extract(ReadFile(path), c.entry, c.password, &fromMemory), RarError::kOk);
    EXPECT_EQ(fromMemory, Bytes(data.bytes.get(), data.bytes.get() + data.size));
  }
}

TEST(RarFixtures, ListingShowsFilesAndDirectoriesAndSkipsOtherBlocks) {
  std::vector<RarEntry> entries;
  ASSERT_EQ(RarListArchive(FixturePath("Rar2.rar").c_str(), &entries), RarError::kOk);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "exe");
  EXPECT_TRUE(entries[0].directory);
  EXPECT_EQ(entries[2].name, "exe\\test.exe");
  EXPECT_FALSE(entries[2].directory);
  EXPECT_EQ(entries[2].size, 45056u);
  EXPECT_EQ(entries[4].name, "????.txt");  // the 8-bit name, cut before the Unicode form

  // A subblock and a recovery record after the file are skipped by their sizes.
  ASSERT_EQ(RarListArchive(FixturePath("rar2-unix-owner.rar").c_str(), &entries), RarError::kOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "file.txt");

  // Later formats are listed even though their entries are refused.
  ASSERT_EQ(RarListArchive(FixturePath("rar4-password-junrar.rar").c_str(), &entries), RarError::kOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].version, 29);
  EXPECT_TRUE(entries[0].encrypted);

  ASSERT_EQ(RarListArchive(FixturePath("rar202-comment-psw.rar").c_str(), &entries), RarError::kOk);
  EXPECT_EQ(entries.size(), 2u);
}

TEST(RarFixtures, NamesMatchWithoutRegardToCaseOrSeparator) {
  const Bytes archive = ReadFile(FixturePath("Rar2.rar"));
  Bytes bytes;
  for (const char* name : {"exe\\test.exe", "exe/test.exe", "EXE\\TEST.EXE", "Exe/Test.Exe"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Extract(archive, name, "", &bytes), RarError::kOk);
    EXPECT_EQ(bytes.size(), 45056u);
  }
  // Whole names only, and directories are not entries to extract.
  for (const char* name : {"test.exe", "exe\\test.ex", "exe\\test.exe2", "exe", "jpg/", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Extract(archive, name, "", &bytes), RarError::kNotFound);
  }
  // Of two entries with one name the first is found (both are the same text here).
  ASSERT_EQ(
      Extract(ReadFile(FixturePath("BoatModernEnglish-audio-text-unpack20.rar")), "license.TXT", "", &bytes),
      RarError::kOk);
  EXPECT_EQ(bytes.size(), 107u);
}

TEST(RarFixtures, RefusalsFailOnlyThatExtraction) {
  struct Case {
    const char* archive;
    const char* entry;
    const char* password;
    RarError expected;
  };
  const Case cases[] = {
      // A wrong password: the stored entry decrypts to garbage that fails the CRC.
      {"rar20-password-stored.rar", "SECRET.TXT", "passwor", RarError::kCrcMismatch},
      {"rar20-password-stored.rar", "SECRET.TXT", "Password", RarError::kCrcMismatch},
      {"rar20-password-stored.rar", "SECRET.TXT", "", RarError::kPasswordRequired},
      {"rar202-comment-psw.rar", "FILE1.TXT", "", RarError::kPasswordRequired},
      {"rar202-comment-psw.rar", "MISSING.TXT", "password", RarError::kNotFound},
      {"rar15-password-compressed.rar", "SECRET.TXT", "password", RarError::kUnsupported},
      {"rar4-password-junrar.rar", "file1.txt", "junrar", RarError::kUnsupported},
      {"BoatModernEnglish.wav", "BoatModernEnglish.wav", "", RarError::kNotRar},
      {"no-such-file.rar", "x", "", RarError::kOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.entry + " '" + c.password + "'");
    RarData data;
    EXPECT_EQ(RarExtractArchive(FixturePath(c.archive).c_str(), c.entry, c.password, std::strlen(c.password),
                                &data),
              c.expected);
    EXPECT_EQ(data.bytes, nullptr);
  }
  // A wrong password on compressed entries: refused by the decoder or by the CRC.
  const Bytes psw = ReadFile(FixturePath("rar202-comment-psw.rar"));
  for (const char* wrong : {"passwor", "password1", "PASSWORD", "x"}) {
    for (const char* entry : {"FILE1.TXT", "FILE2.TXT"}) {
      SCOPED_TRACE(std::string(entry) + " with " + wrong);
      Bytes bytes;
      const RarError e = Extract(psw, entry, wrong, &bytes);
      EXPECT_TRUE(e == RarError::kCrcMismatch || e == RarError::kDamaged) << RarErrorText(e);
    }
  }
  // The archive stays usable after a refusal.
  Bytes bytes;
  EXPECT_EQ(Extract(psw, "FILE2.TXT", "password", &bytes), RarError::kOk);
  // An entry that no archive holds is refused by every one of them.
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(Extract(ReadFile(FixturePath(c.archive)), "NOT-THERE.TXT", c.password, &bytes),
              RarError::kNotFound);
  }
}

// Every prefix and every single-byte change of small archives: no crash, and whatever comes out
// successfully is the right entry's bytes (the CRC-32 stands behind each success).
TEST(RarDamage, TruncatedOrAlteredArchivesNeverYieldWrongBytes) {
  struct Target {
    const char* archive;
    const char* entry;
    const char* password;
  };
  const Target targets[] = {{"rar202-comment-psw.rar", "FILE2.TXT", "password"},
                            {"rar20-password-stored.rar", "SECRET.TXT", "password"},
                            {"rar2-unix-owner.rar", "file.txt", ""}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.archive);
    const Bytes archive = ReadFile(FixturePath(t.archive));
    Bytes good;
    ASSERT_EQ(Extract(archive, t.entry, t.password, &good), RarError::kOk);
    for (size_t n = 0; n < archive.size(); ++n) {
      const Bytes prefix(archive.begin(), archive.begin() + n);
      Bytes out;
      const RarError e = Extract(prefix, t.entry, t.password, &out);
      if (e == RarError::kOk) {
        EXPECT_EQ(out, good) << "prefix " << n;
      }
      std::vector<RarEntry> entries;
      RarListMemory(prefix.data(), prefix.size(), &entries);
    }
    for (size_t i = 0; i < archive.size(); ++i) {
      for (uint8_t x : {0x01, 0x80, 0xFF}) {
        Bytes altered = archive;
        altered[i] ^= x;
        Bytes out;
        if (Extract(altered, t.entry, t.password, &out) == RarError::kOk) {
          EXPECT_EQ(out, good) << "byte " << i << " ^ " << int(x);
        }
      }
    }
  }
  // Damage in the middle of a large LZ stream is caught by the decoder or the CRC.
  const Bytes rar2 = ReadFile(FixturePath("Rar2.rar"));
  for (size_t at : {200u, 5000u, 12000u, 18000u}) {
    Bytes altered = rar2;
    altered[at] ^= 0x10;
    Bytes out;
    const RarError e = Extract(altered, "exe\\test.exe", "", &out);
    EXPECT_TRUE(e == RarError::kDamaged || e == RarError::kCrcMismatch) << at << ": " << RarErrorText(e);
  }
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Archives built here whose headers or streams are hostile.
TEST(RarDamage, HostileHeadersAndStreamsFailCleanly) {
  using namespace testing;
  const Bytes start = ArchiveStart();
  const Bytes payload = Text("hello hello hello hello");
  const Bytes packed = PackUnpack20(payload);
  auto fileWith = [&](uint32_t packedSize, uint32_t size, uint8_t version, uint8_t method, uint16_t flags,
                      const Bytes& data) {
    return Concat(Concat(start, RawFileHeader("a.txt", uint16_t(0x8000 | flags), packedSize, size,
                                              Crc(payload), version, method)),
                  data);
  };
  struct Case {
    const char* what;
    Bytes archive;
    RarError expected;
  };
  Bytes badHeadSize = Concat(start, RawFileHeader("a.txt", 0x8000, 0, 0, 0, 20, 0x30));
  badHeadSize[start.size() + 5] = 3;  // a header shorter than its own fixed part
  Bytes badCrc = fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0, packed);
  badCrc[start.size()] ^= 1;
  Bytes longName = fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0, packed);
  longName[start.size() + 26] = 0xFF;  // a name longer than the header
  const Case cases[] = {
      {"good", fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0, packed),
       RarError::kOk},
      {"packed size beyond the file",
       fileWith(uint32_t(packed.size()) + 1, uint32_t(payload.size()), 20, 0x33, 0, packed),
       RarError::kDamaged},
      {"size beyond the cap", fileWith(uint32_t(packed.size()), 0xFFFFFFF0u, 20, 0x33, 0, packed),
       RarError::kTooLarge},
      {"size the packed bytes cannot hold", fileWith(uint32_t(packed.size()), 50000000, 20, 0x33, 0, packed),
       RarError::kDamaged},
      {"size larger than the stream",
       fileWith(uint32_t(packed.size()), uint32_t(payload.size()) + 40, 20, 0x33, 0, packed),
       RarError::kDamaged},
      {"stored size differs from packed", fileWith(4, 5, 20, 0x30, 0, Bytes(4, 'x')), RarError::kDamaged},
      {"huge dictionary claim",
       fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0xC0, packed), RarError::kOk},
      {"split entry", fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0x02, packed),
       RarError::kUnsupported},
      {"solid continuation",
       fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0x10, packed),
       RarError::kUnsupported},
      {"unknown method", fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x39, 0, packed),
       RarError::kUnsupported},
      {"unpack 1.5", fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 15, 0x33, 0, packed),
       RarError::kUnsupported},
      {"encrypted size not whole blocks",
       fileWith(uint32_t(packed.size()), uint32_t(payload.size()), 20, 0x33, 0x04, packed),
       RarError::kDamaged},
      {"all-zero stream (empty tables)", fileWith(64, uint32_t(payload.size()), 20, 0x33, 0, Bytes(64, 0)),
       RarError::kDamaged},
      {"all-ones stream (over-full tables)",
       fileWith(64, uint32_t(payload.size()), 20, 0x33, 0, Bytes(64, 0xFF)), RarError::kDamaged},
      {"header shorter than 7 bytes", badHeadSize, RarError::kDamaged},
      {"bad header CRC", badCrc, RarError::kDamaged},
      {"name beyond the header", longName, RarError::kDamaged},
      {"truncated marker", Bytes(start.begin(), start.begin() + 5), RarError::kNotRar},
      {"format 5.0 marker", Text("Rar!\x1a\x07\x01"), RarError::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(Extract(c.archive, "a.txt", "pw", &out), c.expected);
    if (c.expected == RarError::kOk) {
      EXPECT_EQ(out, payload);
    }
  }
}

// Streams built by hand: tables that never produce a byte must end at the end of the input.
TEST(RarDamage, StreamsWithoutProgressEndAtTheirInput) {
  // Table header with the 4-bit code for deltas, then 374 zero deltas except symbol 269 (the
  // table switch) at length 1 and the literal 'a' at length 1: each switch re-reads the tables.
  std::vector<int> bits;
  auto put = [&](uint32_t v, int n) {
    for (int b = n - 1; b >= 0; --b) bits.push_back((v >> b) & 1);
  };
  for (int round = 0; round < 200; ++round) {
    put(0, 1);
    put(0, 1);  // fresh lengths
    for (int i = 0; i < 19; ++i) put(i < 16 ? 4 : 0, 4);
    for (int i = 0; i < 374; ++i) put(i == 'a' || i == 269 ? 1 : 0, 4);
    put(1, 1);  // the code of 269 ('a' is 0, 269 is 1)
  }
  Bytes packed((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) packed[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
  std::vector<uint8_t> padded = packed;
  padded.resize(packed.size() + kRarPackedPad, 0);
  std::vector<uint8_t> out(10 + kRarUnpackSlack);
  EXPECT_EQ(RarUnpack20(padded.data(), packed.size(), out.data(), 10), RarError::kDamaged);
}

TEST(RarWriter, WrittenArchivesRoundTripThroughTheReader) {
  using namespace testing;
  Bytes text;
  for (int i = 0; text.size() < 300000; ++i)
    for (char ch : "The quick brown fox " + std::to_string(i * 7919 % 1000) + " jumps; ")
      text.push_back(uint8_t(ch));
  // Far repeats (distances beyond 0x40000) and refreshed tables.
  Bytes far(Bytes(text.begin(), text.begin() + 20000));
  far.resize(300000, 0x55);
  for (size_t i = 0; i < 20000; ++i) far.push_back(text[i]);
  Bytes wave;
  for (int i = 0; i < 40000; ++i) wave.push_back(uint8_t(128 + 100 * std::sin(i * 0.01 * (1 + i % 3))));
  struct Case {
    const char* what;
    WriterEntry entry;
  };
  std::vector<Case> cases = {
      {"LZ text", {"text.txt", text}},
      {"LZ far and refreshed", {"far.bin", far, true, {0, 3000, 64}}},
      {"stored", {"s.bin", Bytes(text.begin(), text.begin() + 1000), false}},
      {"empty stored", {"e.bin", {}, false}},
      {"audio 1 channel", {"a1.wav", wave, true, {1, 9000}}},
      {"audio 3 channels", {"a3.wav", wave, true, {3, 7001}}},
      {"audio 4 channels", {"a4.wav", wave, true, {4, 0}}},
      {"encrypted, odd-length password",
       {"c.txt", Bytes(text.begin(), text.begin() + 5000), true, {}, "secret7"}},
      {"encrypted stored, 11 characters",
       {"d.txt", Bytes(text.begin(), text.begin() + 999), false, {}, "elevenchars"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes archive = BuildArchive({c.entry});
    Bytes out;
    ASSERT_EQ(Extract(archive, c.entry.name.c_str(), c.entry.password, &out), RarError::kOk);
    EXPECT_EQ(out, c.entry.data);
  }
}

Bytes SolidText(int seed, size_t size) {
  Bytes b;
  for (int i = 0; b.size() < size; ++i)
    for (char ch : "entry " + std::to_string((i * 7 + seed) % 50) + " shares words; ")
      b.push_back(uint8_t(ch));
  b.resize(size);
  return b;
}

// Files of a solid group continue one decoder: the later ones copy from the earlier ones'
// bytes, so each needs the group decoded up to itself.
TEST(RarSolid, EveryFileOfASolidGroupExtracts) {
  using namespace testing;
  for (const std::string password : {"", "solid-pw"}) {
    SCOPED_TRACE("password '" + password + "'");
    std::vector<WriterEntry> entries = {
        {"ONE.TXT", SolidText(1, 20000), true, {}, password},
        {"TWO.TXT", SolidText(2, 30000), true, {}, password},
        {"THREE.TXT", SolidText(1, 20000), true, {}, password},  // all of it a match into ONE
    };
    const Bytes archive = BuildSolidArchive(entries);
    for (int i : {2, 0, 1}) {
      Bytes out;
      ASSERT_EQ(Extract(archive, entries[size_t(i)].name.c_str(), password, &out), RarError::kOk) << i;
      EXPECT_EQ(out, entries[size_t(i)].data) << i;
    }
    // THREE packs to a handful of matches into ONE: it cannot be decoded without it.
    std::vector<RarEntry> listed;
    ASSERT_EQ(RarListMemory(archive.data(), archive.size(), &listed), RarError::kOk);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_LT(listed[2].packedSize, 1000u);
    EXPECT_TRUE(listed[2].flags & 0x10);
    // Damage in the first file's data fails the files after it too.
    Bytes damaged = archive;
    damaged[ArchiveStart().size() + 32 + 7 + 40] ^= 0x04;
    Bytes out;
    for (const char* name : {"ONE.TXT", "THREE.TXT"}) {
      const RarError e = Extract(damaged, name, password, &out);
      EXPECT_TRUE(e == RarError::kDamaged || e == RarError::kCrcMismatch) << name << ": " << RarErrorText(e);
    }
  }
}

// Runs f with KOVA_RAR_PASSWORD set to value (unset for nullptr), then restores it.
template <typename F>
void WithPasswordEnv(const char* value, F f) {
  const char* saved = std::getenv("KOVA_RAR_PASSWORD");
  const std::string keep = saved ? saved : "";
  if (value) {
    setenv("KOVA_RAR_PASSWORD", value, 1);
  } else {
    unsetenv("KOVA_RAR_PASSWORD");
  }
  f();
  if (saved) {
    setenv("KOVA_RAR_PASSWORD", keep.c_str(), 1);
  } else {
    unsetenv("KOVA_RAR_PASSWORD");
  }
}

TEST(RarPasswordSetting, EnvironmentOverridesTheBuildSetting) {
  const std::string path = FixturePath("rar20-password-stored.rar");
  struct Case {
    const char* env;
    RarError expected;
  };
  const Case cases[] = {{"password", RarError::kOk},
                        {"wrong", RarError::kCrcMismatch},
                        {"", RarError::kPasswordRequired}};  // set but empty: no password
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    WithPasswordEnv(c.env, [&] {
      const RarPasswordSetting password;
      EXPECT_EQ(password.size(), std::strlen(c.env));
      RarData data;
      EXPECT_EQ(RarExtractArchive(path.c_str(), "secret.txt", password.data(), password.size(), &data),
                c.expected);
    });
  }
  // Without the variable the build setting holds (empty unless the build sets one).
  WithPasswordEnv(nullptr, [&] {
    const RarPasswordSetting password;
    EXPECT_EQ(std::strlen(password.data()), password.size());
  });
}

}  // namespace
}  // namespace kova
