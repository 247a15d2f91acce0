// vfopen's resolution order and the behaviour of archive entries next to loose files.
#include "vfs/vfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_folder.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace kova {
namespace {

using test::Bytes;
using test::ReadText;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

void WriteArchive(const char* path, std::vector<PackItem> items) {
  std::vector<unsigned char> out;
  std::string error;
  ASSERT_TRUE(BuildArchive(items, &out, &error)) << error;
  WriteBytes(path, out);
}

// The whole file read the usual way (seek to end, tell, seek to start, one read).
std::string Slurp(VirtualFile* f) {
  vfseek(f, 0, 2);
  int32_t n = vftell(f);
  vfseek(f, 0, 0);
  std::string s(size_t(n), '\0');
  if (n) {
    EXPECT_EQ(vfread(&s[0], size_t(n), 1, f), 1u);
  }
  return s;
}

// "<kind>:<contents>" of what vfopen finds, or "null".
std::string Open(const char* name, const char* mode = "rb") {
  VirtualFile* f = vfopen(name, mode);
  if (!f) return "null";
  std::string s = (f->kind == VirtualFileKind::Loose ? "loose:" : "entry:") + Slurp(f);
  vfclose(f);
  return s;
}

class VfsResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteArchive("data/kova.dat", {{"both.txt", Bytes("archive")},
                                   {"only.txt", Bytes("archived only")},
                                   {"name.ext", Bytes("base")},
                                   {"save.htm", Bytes("in archive")}});
    OpenDataArchive("data\\kova.dat");
  }
  TempFolder tmp_;
};

TEST_F(VfsResolution, LooseFilesWinWorkingFolderFirst) {
  WriteText("data/both.txt", "data folder");
  EXPECT_EQ(Open("both.txt"), "loose:data folder");
  WriteText("both.txt", "working folder");
  EXPECT_EQ(Open("both.txt"), "loose:working folder");
  EXPECT_EQ(Open("ONLY.TXT"), "entry:archived only");
  EXPECT_EQ(Open("absent.txt"), "null");
}

TEST_F(VfsResolution, LooseNamesUseBackslashesAndIgnoreCase) {
  WriteText("data/Fonts/Verdana.ttf", "font");
  EXPECT_EQ(Open("DATA\\FONTS\\verdana.TTF"), "loose:font");
  EXPECT_EQ(Open("fonts\\VERDANA.ttf"), "loose:font") << "through the data\\ prefix";
  EXPECT_EQ(Open("data/fonts/verdana.ttf"), "loose:font");
}

TEST_F(VfsResolution, ModesAndTheBaseNameRetry) {
  struct Case {
    const char* name;
    const char* mode;
    const char* result;
  };
  const Case cases[] = {
      {"sub\\name.ext", "rb", "entry:base"},  // only the base name is in the archive
      {"a\\b\\name.ext", "rb", "entry:base"},
      {"\\name.ext", "rb", "null"},  // a leading backslash gives no retry
      {"sub\\", "rb", "null"},
      {"only.txt", "RB", "entry:archived only"},  // modes compare without case
      {"only.txt", "r", "null"},                  // an entry needs "rb"
      {"sub\\only.txt", "r", "null"},             // ... in the retry as well
      {"only.txt", "r+b", "null"},                // write modes never reach the archive
  };
  for (const Case& c : cases) EXPECT_EQ(Open(c.name, c.mode), c.result) << c.name << " " << c.mode;
}

TEST_F(VfsResolution, WritesLandOnDiskNeverInTheArchive) {
  VirtualFile* f = vfopen("save\\save.htm", "w+b");  // no folder "save": created by its base name
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, VirtualFileKind::Loose);
  EXPECT_STREQ(f->name, "save.htm");
  EXPECT_EQ(vfwrite("<p>", 1, 3, f), 3u);
  EXPECT_EQ(vfputc('!', f), '!');
  vfclose(f);
  EXPECT_EQ(ReadText("save.htm"), "<p>!");

  std::filesystem::create_directory("Save");
  f = vfopen("save\\page.htm", "w+b");
  ASSERT_NE(f, nullptr);
  vfclose(f);
  EXPECT_TRUE(std::filesystem::exists("Save/page.htm")) << "the folder matched without case";
  EXPECT_EQ(Open("only.txt", "w+b"), "loose:");
  EXPECT_EQ(Open("only.txt"), "loose:") << "the empty loose file now hides the entry";
}

// Names of an issue reach loose files inside the working folder only; the archive and the
// base-name retry still answer.
TEST_F(VfsResolution, NamesStayInsideTheWorkingFolder) {
  WriteText("outside.txt", "outside");
  std::filesystem::create_directories("issue/sub");
  std::filesystem::create_directory("x");
  std::filesystem::create_directory_symlink("../x", "issue/deep");
  std::filesystem::current_path("issue");
  WriteText("in.txt", "inside");
  const std::string absolute = tmp_.path() + "/outside.txt";
  struct Case {
    std::string name;
    const char* mode;
    const char* result;
  } cases[] = {
      {"..\\outside.txt", "rb", "null"},
      {"../outside.txt", "rb", "null"},
      {"sub\\..\\..\\outside.txt", "rb", "null"},
      {absolute, "rb", "null"},
      {"C:\\outside.txt", "rb", "null"},
      {"c:outside.txt", "rb", "null"},
      // The kernel would take deep\.. to the folder above the issue; the name is folded first.
      {"deep\\..\\outside.txt", "rb", "null"},
      {"deep\\..\\in.txt", "rb", "loose:inside"},
      {"sub\\..\\in.txt", "rb", "loose:inside"},
      {".\\.\\in.txt", "rb", "loose:inside"},
      {"..\\in.txt", "rb", "loose:inside"},  // the retry with the base name, inside
      {"..\\..\\only.txt", "rb", "entry:archived only"},
      {"..\\outside.txt", "w+b", "loose:"},  // written by its base name, inside
      {absolute, "r+b", "null"},
      {"sub\\..", "rb", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Open(c.name.c_str(), c.mode), c.result) << c.name << " " << c.mode;
  EXPECT_EQ(ReadText("../outside.txt"), "outside");
  {
    OutsideNamesScope typed;  // a name typed on a command line
    EXPECT_EQ(Open(absolute.c_str()), "loose:outside");
  }
  EXPECT_EQ(Open(absolute.c_str()), "null");
  // A folder the program names itself: the name is kept inside it.
  std::filesystem::create_directories("../fonts/sub");
  WriteText("../fonts/f.ttf", "font");
  const std::string fonts = tmp_.path() + "/fonts";
  for (const char* name : {"f.ttf", "sub\\..\\f.ttf", "..\\outside.txt", "\\f.ttf"}) {
    VirtualFile* f = vfopenIn(fonts.c_str(), name, "rb");
    EXPECT_EQ(f ? Slurp(f) : "null",
              std::string(name).find("..\\o") == 0 || name[0] == '\\' ? "null" : "font")
        << name;
    vfclose(f);
  }
  std::filesystem::current_path(tmp_.path());
}

// Entry and loose file with the same bytes, for side-by-side checks.
class VfsEntry : public ::testing::Test {
 protected:
  VirtualFile* Entry(const std::string& bytes) {
    VirtualFile* f = OpenMemoryFile(bytes.data(), int32_t(bytes.size()), "mem");
    EXPECT_NE(f, nullptr);
    return f;
  }
  TempFolder tmp_;
};

TEST_F(VfsEntry, SeekClamps) {
  VirtualFile* f = Entry("0123456789");
  struct Case {
    int32_t start, offset;
    int whence;
    int result;
    int32_t position;
  };
  const Case cases[] = {
      {3, 0, 2, 0, 10},  {3, 10, 0, 0, 9},  {3, -20, 1, 0, 0}, {3, 0, 3, 1, 3},  {3, -1, 0, 0, 0},
      {3, 4, 0, 0, 4},   {3, 6, 1, 0, 9},   {3, 7, 1, 0, 9},   {3, 2, 1, 0, 5},  {3, 1, 2, 0, 10},
      {3, -10, 2, 0, 0}, {3, -11, 2, 0, 0}, {3, -3, 2, 0, 7},  {3, 0, -1, 1, 3},
  };
  for (const Case& c : cases) {
    f->position = c.start;
    EXPECT_EQ(vfseek(f, c.offset, c.whence), c.result) << c.offset << "," << c.whence;
    EXPECT_EQ(vftell(f), c.position) << c.offset << "," << c.whence;
  }
  vfclose(f);

  VirtualFile* empty = Entry("");
  for (int whence = 0; whence < 3; ++whence) {
    EXPECT_EQ(vfseek(empty, 5, whence), 0);
    EXPECT_EQ(vftell(empty), 0);
  }
  vfseek(empty, 0, 2);
  EXPECT_EQ(vftell(empty), 0);
  EXPECT_EQ(vfgetc(empty), 0);
  EXPECT_TRUE(vfeof(empty));
  vfclose(empty);
}

TEST_F(VfsEntry, EndOfFileDiffersFromLooseFiles) {
  const std::string bytes = "a\xE9";
  VirtualFile* entry = Entry(bytes);
  WriteText("loose.bin", bytes);
  VirtualFile* loose = vfopen("loose.bin", "rb");
  ASSERT_NE(loose, nullptr);

  EXPECT_EQ(vfgetc(entry), 'a');
  EXPECT_EQ(vfgetc(entry), -23) << "bytes above 127 come back negative from an entry";
  EXPECT_TRUE(vfeof(entry)) << "an entry ends as soon as its last byte is read";
  EXPECT_EQ(vfgetc(entry), 0);
  EXPECT_EQ(vftell(entry), 2);

  EXPECT_EQ(vfgetc(loose), 'a');
  EXPECT_EQ(vfgetc(loose), 0xE9);
  EXPECT_FALSE(vfeof(loose)) << "a loose file ends only after a read hits the end";
  EXPECT_EQ(vfgetc(loose), EOF);
  EXPECT_TRUE(vfeof(loose));
  vfclose(entry);
  vfclose(loose);
}

TEST_F(VfsEntry, ReadCopiesPartialElements) {
  VirtualFile* f = Entry("0123456789");
  char buf[32] = {};
  vfseek(f, 4, 0);
  EXPECT_EQ(vfread(buf, 4, 4, f), 1u) << "6 bytes left: one whole element";
  EXPECT_STREQ(buf, "456789");
  EXPECT_EQ(vftell(f), 10);
  EXPECT_TRUE(vfeof(f));
  EXPECT_EQ(vfread(buf, 1, 1, f), 0u);
  vfseek(f, 0, 0);
  EXPECT_EQ(vfread(buf, 0, 5, f), 0u);
  EXPECT_EQ(vfread(buf, 3, size_t(1) << 62, f), 3u) << "a huge count is cut to what is left";
  vfclose(f);
}

TEST_F(VfsEntry, ScanReadsOneWordAndItsBlanks) {
  VirtualFile* f = Entry("  first second\r\nthird");
  char word[64] = {};
  vfscanf(f, "%63s", word);
  EXPECT_STREQ(word, "first");
  EXPECT_EQ(vftell(f), 7) << "left on the blank before the second word";
  vfscanf(f, "%63s", word);
  EXPECT_STREQ(word, "second");
  EXPECT_EQ(vftell(f), 14);
  vfscanf(f, "%63s", word);
  EXPECT_STREQ(word, "third");
  EXPECT_EQ(vftell(f), 21);
  EXPECT_TRUE(vfeof(f));
  EXPECT_EQ(vfscanf(f, "%63s", word), EOF);
  EXPECT_EQ(vftell(f), 21);
  vfclose(f);

  VirtualFile* blanks = Entry("x    ");
  vfseek(blanks, 1, 0);
  EXPECT_EQ(vfscanf(blanks, "%63s", word), EOF);
  EXPECT_EQ(vftell(blanks), 5) << "only white space: stops after it";
  vfclose(blanks);
}

TEST_F(VfsEntry, WritesDoNothing) {
  VirtualFile* f = Entry("abc");
  EXPECT_EQ(vfputc('x', f), 0);
  EXPECT_EQ(vfwrite("xyz", 1, 3, f), 0u);
  EXPECT_EQ(vftell(f), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), 3), "abc");
  vfclose(f);
}

std::string Text(const FileBytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), size_t(b.size()));
}

// The size limit, for loose files and entries alike: exactly at it is read, one byte over is not.
TEST(WholeFile, TheLimitHoldsForLooseFilesAndEntries) {
  TempFolder tmp;
  WriteText("ten.txt", "0123456789");
  WriteText("empty.txt", "");
  WriteArchive("kova.dat", {{"entry.txt", Bytes("abcdefghij")}});
  OpenDataArchive("kova.dat");
  struct Case {
    const char* name;
    int32_t limit;
    WholeRead status;
    std::string text;
  } cases[] = {
      {"ten.txt", 10, WholeRead::Ok, "0123456789"}, {"ten.txt", 9, WholeRead::TooLarge, ""},
      {"ten.txt", 0, WholeRead::TooLarge, ""},      {"ten.txt", -5, WholeRead::TooLarge, ""},
      {"empty.txt", 0, WholeRead::Ok, ""},          {"entry.txt", 10, WholeRead::Ok, "abcdefghij"},
      {"entry.txt", 9, WholeRead::TooLarge, ""},    {"missing.txt", 100, WholeRead::Missing, ""},
  };
  for (const Case& c : cases) {
    FileBytes b = ReadWholeFile(c.name, c.limit);
    EXPECT_EQ(b.status(), c.status) << c.name << " limit " << c.limit;
    EXPECT_EQ(Text(b), c.text) << c.name << " limit " << c.limit;
    if (b.ok()) {
      ASSERT_NE(b.data(), nullptr) << c.name;
      EXPECT_EQ(b.data()[b.size()], 0) << c.name << ": a zero byte behind the bytes";
    }
  }
  // An entry refused for its size keeps its bytes for an ordinary read.
  VirtualFile* f = vfopen("entry.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfreadall(f, 3).status(), WholeRead::TooLarge);
  EXPECT_EQ(f->size, 10);
  EXPECT_EQ(Text(vfreadall(f, 10)), "abcdefghij");
  vfclose(f);
  EXPECT_EQ(vfreadall(nullptr).status(), WholeRead::Missing);
}

// The size a file reports is only a first guess: the bytes that are really there count.
TEST(WholeFile, ReadsToTheRealEndNotTheReportedSize) {
  TempFolder tmp;
  // Grown after the handle was opened: more than the first buffer, read in further steps.
  std::string big(100000, 'x');
  big[99999] = 'y';
  WriteText("grows.txt", "start");
  VirtualFile* f = vfopen("grows.txt", "rb");
  ASSERT_NE(f, nullptr);
  WriteText("grows.txt", big);
  FileBytes b = vfreadall(f, 100000);
  vfclose(f);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.size(), 100000);
  EXPECT_EQ(b.data()[99999], 'y');
  // A file system that reports no size at all (procfs) still gives its bytes, and its limit holds.
  OutsideNamesScope outside;
  FileBytes status = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(status.ok());
  EXPECT_NE(Text(status).find("Name:"), std::string::npos);
  EXPECT_EQ(ReadWholeFile("/proc/self/status", 4).status(), WholeRead::TooLarge);
}

// A stream that reports a read error gives nothing, not the bytes before it (the process's own
// memory file fails every read at address 0).
TEST(WholeFile, AReadErrorGivesNothing) {
  OutsideNamesScope outside;
  VirtualFile* f = vfopen("/proc/self/mem", "rb");
  ASSERT_NE(f, nullptr);
  FileBytes b = vfreadall(f);
  vfclose(f);
  EXPECT_EQ(b.status(), WholeRead::Failed);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0);
}

}  // namespace
}  // namespace kova
