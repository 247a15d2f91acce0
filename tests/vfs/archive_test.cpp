// The CRDATA00 reader: opening, lookup, entry types, damage, lazy single opening.
#include "vfs/archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "temp_folder.h"
#include "vfs/archive_writer.h"
#include "vfs/lzrw3.h"
#include "vfs/vfs.h"

namespace kova {
namespace {

using test::Bytes;
using test::TempFolder;
using test::WriteBytes;

// A failed build marks the test as failed but does not stop it; the caller then goes on with
// whatever out holds.
std::vector<unsigned char> Archive2(std::vector<PackItem> items) {
  std::vector<unsigned char> out;
  std::string error;
  EXPECT_TRUE(BuildArchive(items, &out, &error)) << error;
  return out;
}

// Overwrites four bytes in place, lowest byte first, so at + 4 must not pass the end of the
// vector. 0x80000000 becomes 00 00 00 80.
void Put32(std::vector<unsigned char>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
// The top byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits would
// not fit a signed int.
uint32_t Get32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
// Offset of directory record i inside an archive built by BuildArchive.
size_t Record(const std::vector<unsigned char>& a, int i) { return Get32(a, 8) + size_t(i) * 80; }

std::string EntryText(const char* name) {
  VirtualFile* f = vfopen(name, "rb");
  if (!f) return "<none>";
  std::string s;
  if (f->kind == VirtualFileKind::Entry)
    s.assign(reinterpret_cast<char*>(f->data), size_t(f->size));
  else
    s = "<loose>";
  vfclose(f);
  return s;
}

// At 2004 bytes with one long run, this text is packed as LZRW3 by the writer, while short strings
// such as "hello" stay stored. Tests that need a compressed entry rely on that.
const std::string kText = std::string(2000, 'x') + "tail";

TEST(DataArchive, OpensAndReadsStoredAndLzrw3Entries) {
  TempFolder tmp;
  WriteBytes(
      "kova.dat",
      Archive2({{"a.txt", Bytes("hello")}, {"pics\\big.txt", Bytes(kText)}, {"A.TXT", Bytes("second")}}));
  OpenDataArchive("kova.dat");
  ASSERT_TRUE(DataArchiveAvailable());
  // Both spellings of a.txt keep their own record; the duplicate is settled at lookup, not when
  // the directory is read.
  ASSERT_EQ(Archive.directory.size(), 3u);
  EXPECT_EQ(Archive.directory[0].type, kEntryStored);
  EXPECT_EQ(Archive.directory[1].type, kEntryLzrw3);
  EXPECT_EQ(EntryText("a.txt"), "hello");
  EXPECT_EQ(EntryText("A.txt"), "hello") << "names ignore case; the first of two wins";
  EXPECT_EQ(EntryText("PICS\\BIG.TXT"), kText);
  EXPECT_EQ(FindArchiveEntry("missing"), -1);
  VirtualFile* f = vfopen("pics\\big.txt", "rb");
  ASSERT_NE(f, nullptr);
  // The offset tells where the packed bytes lie in the archive, even though data points at the
  // decoded text.
  EXPECT_EQ(f->archiveOffset, Archive.directory[1].dataOffset);
  // The buffer holds one zero byte beyond size, which lets callers read an entry as a C string.
  EXPECT_EQ(f->data[f->size], 0);
  vfclose(f);
}

TEST(DataArchive, ReadingAWholeEntryTakesItsBytesWithoutACopy) {
  TempFolder tmp;
  WriteBytes("kova.dat", Archive2({{"big.txt", Bytes(kText)}}));
  WriteBytes("loose.txt", Bytes("loose bytes"));
  OpenDataArchive("kova.dat");
  VirtualFile* entry = vfopen("big.txt", "rb");
  ASSERT_NE(entry, nullptr);
  // The address has to be saved before vfreadall, since that call takes the buffer away from the
  // handle. Equal addresses afterwards show that nothing was copied.
  unsigned char* decoded = entry->data;
  FileBytes whole = vfreadall(entry);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.data(), decoded) << "the entry's one buffer, handed over";
  EXPECT_EQ(whole.size(), int32_t(kText.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.data()), size_t(whole.size())), kText);
  EXPECT_EQ(whole.data()[whole.size()], 0);
  EXPECT_EQ(entry->size, 0);
  EXPECT_EQ(vfgetc(entry), 0) << "the handle is empty now";
  vfclose(entry);
  // A loose file is read whole from its start, wherever its position was.
  VirtualFile* loose = vfopen("loose.txt", "rb");
  ASSERT_NE(loose, nullptr);
  // Moves the position on by one byte. A read that began at the position would return "oose
  // bytes".
  vfgetc(loose);
  whole = vfreadall(loose);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.data()), size_t(whole.size())), "loose bytes");
  EXPECT_EQ(whole.data()[whole.size()], 0);
  vfclose(loose);
}

// The issue's archive: data\kova.dat before kova.dat, a file that is no archive skipped.
TEST(DataArchive, TheIssueArchiveIsLookedForInItsOrder) {
  TempFolder tmp;
  EXPECT_EQ(OpenIssueArchive(), nullptr);
  EXPECT_FALSE(DataArchiveAvailable());
  WriteBytes("kova.dat", Archive2({{"top.txt", Bytes("top")}}));
  EXPECT_STREQ(OpenIssueArchive(), "kova.dat");
  EXPECT_EQ(EntryText("top.txt"), "top");
  std::filesystem::create_directory("data");
  WriteBytes("data/kova.dat", Bytes("no archive at all"));
  // The file in data exists now but does not start with the magic, so the search goes on to the
  // second name instead of ending without an archive.
  EXPECT_STREQ(OpenIssueArchive(), "kova.dat");
  WriteBytes("data/kova.dat", Archive2({{"inner.txt", Bytes("inner")}}));
  EXPECT_STREQ(OpenIssueArchive(), "data\\kova.dat");
  EXPECT_EQ(EntryText("inner.txt"), "inner");
  // top.txt is still inside kova.dat on disk, but opening another archive replaces the directory
  // in use; the two are not searched together.
  EXPECT_EQ(EntryText("top.txt"), "<none>");
}

TEST(DataArchive, LowerCaseMagicAndEmptyDirectory) {
  TempFolder tmp;
  auto a = Archive2({{"x", Bytes("1")}});
  std::memcpy(a.data(), "crdata00", 8);
  WriteBytes("lower.dat", a);
  OpenDataArchive("lower.dat");
  EXPECT_TRUE(DataArchiveAvailable());
  EXPECT_EQ(EntryText("x"), "1");

  auto empty = Archive2({});
  WriteBytes("empty.dat", empty);
  OpenDataArchive("empty.dat");
  EXPECT_TRUE(DataArchiveAvailable()) << "an empty directory still counts";
  EXPECT_EQ(EntryText("x"), "<none>");

  // The record count is the 32-bit field at byte 12, after the 8-byte magic and the directory
  // offset at byte 8.
  Put32(&empty, 12, 0x80000000u);  // negative count: empty as well
  WriteBytes("negative.dat", empty);
  OpenDataArchive("negative.dat");
  EXPECT_TRUE(DataArchiveAvailable());

  // Padded to the full 16 header bytes, so the refusal cannot come from a short header.
  WriteBytes("wrong.dat", Bytes("CRDATA01" + std::string(8, '\0')));
  OpenDataArchive("wrong.dat");
  EXPECT_FALSE(DataArchiveAvailable());
  OpenDataArchive("no-such-file.dat");
  EXPECT_FALSE(DataArchiveAvailable());
}

TEST(DataArchive, DamagedDirectoryMeansNoArchive) {
  const auto good = Archive2({{"a", Bytes("hello")}, {"b", Bytes(kText)}});
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Each case patches one header field of a good archive. The last count is chosen for its
  // product: 0x7FFFFFFF records of 80 bytes wrap to -80 in 32 bits, so a bounds check done in
  // 32-bit arithmetic would let it through.
  const Case cases[] = {
      {"directory offset beyond the file", 8, 0xFFFFFF00u},
      {"directory reaching past the end", 8, Get32(good, 8) + 1},
      {"one record too many", 12, 3},
      {"a count no file could hold", 12, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    auto a = good;
    Put32(&a, c.at, c.value);
    WriteBytes("kova.dat", a);
    OpenDataArchive("kova.dat");
    EXPECT_FALSE(DataArchiveAvailable()) << c.what;
    EXPECT_EQ(EntryText("a"), "<none>") << c.what;
  }
  TempFolder tmp;
  // Nine bytes: the whole magic and one byte of the directory offset.
  WriteBytes("short.dat", Bytes("CRDATA00\x10"));
  OpenDataArchive("short.dat");
  EXPECT_FALSE(DataArchiveAvailable()) << "header cut short";
}

TEST(DataArchive, DamagedEntryFailsOnlyThatOpen) {
  const auto good = Archive2({{"a", Bytes("hello")}, {"b", Bytes(kText)}});
  struct Case {
    const char* what;
    int record;
    size_t field;  // byte offset inside the record
    uint32_t value;
  };
  const uint32_t bSize = uint32_t(kText.size());
  // Within a record, the data offset is at byte 0, the type at 4, the stored length at 8 and the
  // size at 12. The sizes one off in either direction show that an LZRW3 entry must decode to
  // exactly its recorded size.
  const Case cases[] = {
      {"stored data offset beyond the file", 0, 0, 0xFFFFFFF0u},
      {"stored size beyond the file", 0, 12, 0x7FFFFFF0u},
      {"lzrw3 stored length beyond the file", 1, 8, 0x10000000u},
      {"lzrw3 decodes to one byte fewer than its size", 1, 12, bSize + 1},
      {"lzrw3 decodes to one byte more than its size", 1, 12, bSize - 1},
      {"lzrw3 size larger than any block could give", 1, 12, 0x7FFFFFF0u},
      {"type 1", 0, 4, 1},
      {"type 2", 1, 4, 2},
      {"type 4", 0, 4, 4},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    auto a = good;
    Put32(&a, Record(a, c.record) + c.field, c.value);
    WriteBytes("kova.dat", a);
    OpenDataArchive("kova.dat");
    // Opening must succeed although a record is bad: entry fields are judged when that entry is
    // opened, so one damaged record does not cost the whole archive.
    ASSERT_TRUE(DataArchiveAvailable()) << c.what;
    const char* damaged = c.record == 0 ? "a" : "b";
    const char* other = c.record == 0 ? "b" : "a";
    EXPECT_EQ(EntryText(damaged), "<none>") << c.what;
    EXPECT_EQ(EntryText(other), c.record == 0 ? kText : "hello") << c.what << ": the rest stays usable";
  }
}

TEST(DataArchive, OpenedLazilyAndOnlyOnce) {
  TempFolder tmp;
  // Archive is global state, so this test needs the flag to be clear when it starts.
  EXPECT_FALSE(Archive.opened);
  WriteBytes("data.cr", Archive2({{"lazy.txt", Bytes("found")}}));
  EXPECT_EQ(EntryText("lazy.txt"), "found") << "vfopen opens the default name itself";
  EXPECT_TRUE(Archive.opened);

  // Forgets the open archive and the attempt already made; without it the next vfopen would not
  // look for the file again.
  ResetDataArchive();
  std::remove("data.cr");
  EXPECT_EQ(EntryText("lazy.txt"), "<none>");  // first attempt: no file
  WriteBytes("data.cr", Archive2({{"lazy.txt", Bytes("late")}}));
  EXPECT_EQ(EntryText("lazy.txt"), "<none>") << "a failed opening is not retried";
  // An explicit open is not held back by the earlier failed attempt; only the automatic one is
  // limited to a single try.
  OpenDataArchive("data.cr");
  EXPECT_EQ(EntryText("lazy.txt"), "late");
}

TEST(ArchiveWriter, RefusesLongAndEmptyNames) {
  std::vector<unsigned char> out;
  std::string error;
  // 63 characters is the longest name accepted, and an entry without data is allowed. The message
  // for 64 must state the limit.
  EXPECT_TRUE(BuildArchive({{std::string(63, 'n'), {}}}, &out, &error));
  EXPECT_FALSE(BuildArchive({{std::string(64, 'n'), {}}}, &out, &error));
  EXPECT_NE(error.find("63"), std::string::npos);
  EXPECT_FALSE(BuildArchive({{"", {}}}, &out, &error));
}

}  // namespace
}  // namespace kova
