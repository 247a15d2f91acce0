// Windows-style names on the POSIX file system: separators, case matching, creation.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "temp_folder.h"

namespace kova {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// A failed open gives the text "null", so one table can hold both file contents and refusals.
std::string ReadThrough(const char* name) {
  FILE* f = platform::OpenFile(name, "rb");
  if (!f) return "null";
  std::string s;
  int c;
  while ((c = std::fgetc(f)) != EOF) s += char(c);
  std::fclose(f);
  return s;
}

TEST(PlatformFiles, ReadsMatchEachComponentWithoutCase) {
  TempFolder tmp;
  // The two names differ only in case, so the test needs a case-sensitive file system; elsewhere
  // the second write would replace the first file.
  WriteText("Data/Sub/File.TXT", "one");
  WriteText("Data/Sub/file.txt", "exact");
  struct Case {
    const char* name;
    const char* result;
  };
  // An exact spelling wins over a match that ignores case. FILE.txt equals neither file exactly
  // and gets File.TXT, the first of the two in byte order. Doubled separators count as one, and a
  // folder does not open as a file.
  const Case cases[] = {
      {"Data\\Sub\\File.TXT", "one"},
      {"data\\sub\\file.txt", "exact"},
      {"DATA/SUB/FILE.txt", "one"},
      {"data\\\\sub\\file.TXT", "one"},
      {"data\\sub", "null"},
      {"data\\sub\\", "null"},
      {"data\\nope\\file.txt", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.name), c.result) << c.name;
  // The result carries the spelling found on disk with forward slashes, not the spelling asked
  // for.
  EXPECT_EQ(platform::ResolvePath("DATA\\sub\\FILE.Txt"), "Data/Sub/File.TXT");
  EXPECT_EQ(platform::ResolvePath("data\\missing"), "");
  EXPECT_EQ(ReadThrough((tmp.path() + "/data/sub/file.txt").c_str()), "exact") << "absolute path";
}

TEST(PlatformFiles, WritesReuseAMatchOrCreateAsNamed) {
  TempFolder tmp;
  WriteText("Out/Page.htm", "old");
  // The mode truncates, so the old text must vanish from the existing Page.htm, with no second
  // file made beside it.
  FILE* f = platform::OpenFile("out\\PAGE.HTM", "w+b");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(ReadText("Out/Page.htm"), "new");
  // With no file to match, the new one takes its name as given, while the folder part still
  // resolves to the existing Out.
  f = platform::OpenFile("OUT\\Fresh.Htm", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists("Out/Fresh.Htm"));
  EXPECT_EQ(platform::OpenFile("missing\\x.htm", "wb"), nullptr) << "folders are not created";
  // This mode updates an existing file and must not create one.
  EXPECT_EQ(platform::OpenFile("out\\absent.htm", "r+b"), nullptr);
}

TEST(PlatformFiles, MakeFolder) {
  TempFolder tmp;
  EXPECT_TRUE(platform::MakeFolder("save"));
  EXPECT_TRUE(std::filesystem::is_directory("save"));
  EXPECT_TRUE(platform::MakeFolder("SAVE")) << "an existing folder of another case counts";
  // Holds on both kinds of file system: either SAVE does not exist, or it is the same folder as
  // save.
  EXPECT_FALSE(std::filesystem::exists("SAVE") && !std::filesystem::equivalent("SAVE", "save"));
  EXPECT_TRUE(platform::MakeFolder("Save\\Pics"));
  EXPECT_TRUE(std::filesystem::is_directory("save/Pics"));
  // Only the last component is created; a missing parent is a failure.
  EXPECT_FALSE(platform::MakeFolder("nope\\deeper"));
  WriteText("file", "x");
  EXPECT_FALSE(platform::MakeFolder("file"));
}

// Whole files: a name of another case is the same file, and what stands at a name decides
// whether a save may take it.
TEST(PlatformFiles, WholeFilesAndTheirSlots) {
  TempFolder tmp;
  namespace fs = std::filesystem;
  using platform::FileSlot;
  fs::create_directory("Save");
  // The third argument is the content to be saved. An equal file at the name gives Same, a
  // different file or a folder gives Taken.
  EXPECT_EQ(platform::CheckFileSlot("save", "Page.htm", "new"), FileSlot::Free);
  ASSERT_TRUE(platform::WriteWholeFile("save", "Page.htm", "old"));
  ASSERT_TRUE(platform::WriteWholeFile("SAVE", "page.HTM", "new"));
  EXPECT_EQ(ReadText("Save/Page.htm"), "new") << "the file of another case was replaced";
  EXPECT_EQ(platform::CheckFileSlot("save", "PAGE.htm", "new"), FileSlot::Same);
  EXPECT_EQ(platform::CheckFileSlot("save", "page.htm", "other"), FileSlot::Taken);
  fs::create_directory("Save/dir");
  EXPECT_EQ(platform::CheckFileSlot("save", "dir", "x"), FileSlot::Taken);
  EXPECT_FALSE(platform::WriteWholeFile("save", "dir", "x"));
  // The link leads to Page.htm, which already holds "new", so following it would give Same.
  // Refused shows that the link itself is judged.
  fs::create_symlink("Page.htm", "Save/link.htm");
  EXPECT_EQ(platform::CheckFileSlot("save", "link.htm", "new"), FileSlot::Refused);
  EXPECT_FALSE(platform::WriteWholeFile("save", "link.htm", "x"));
  fs::create_directory_symlink("Save", "linked");
  EXPECT_EQ(platform::CheckFileSlot("linked", "Page.htm", "new"), FileSlot::Refused);
  EXPECT_FALSE(platform::WriteWholeFile("linked", "Page.htm", "x"));
  // A file name must be one plain component, so separators and the dot names are refused.
  for (const char* bad : {"", ".", "..", "a\\b", "a/b"})
    EXPECT_FALSE(platform::WriteWholeFile("save", bad, "x")) << bad;
  EXPECT_FALSE(platform::WriteWholeFile("missing", "x.htm", "x"));
  // The explicit length keeps both bytes; built from the literal alone, the string would end at
  // the zero. An empty folder name means the current folder.
  EXPECT_TRUE(platform::WriteWholeFile("", "top.bin", std::string("\0\1", 2)));
  EXPECT_EQ(ReadText("top.bin"), std::string("\0\1", 2));
  EXPECT_EQ(ReadText("Save/Page.htm"), "new");
  size_t files = 0;
  // Neither the linked folder nor link.htm counts here: the iterator does not enter directory
  // links by default, and symlink_status does not follow them. That leaves Page.htm and top.bin.
  for (const auto& e : fs::recursive_directory_iterator("."))
    files += fs::is_regular_file(e.symlink_status()) ? 1 : 0;
  EXPECT_EQ(files, 2u) << "a temporary file was left";
}

}  // namespace
}  // namespace kova
