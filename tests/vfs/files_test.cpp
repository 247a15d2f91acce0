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
  WriteText("Data/Sub/File.TXT", "one");
  WriteText("Data/Sub/file.txt", "exact");
  struct Case {
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"Data\\Sub\\File.TXT", "one"},  {"data\\sub\\file.txt", "exact"}, {"DATA/SUB/FILE.txt", "one"},
      {"data\\\\sub\\file.TXT", "one"}, {"data\\sub", "null"},             {"data\\sub\\", "null"},
      {"data\\nope\\file.txt", "null"}, {"", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.name), c.result) << c.name;
  EXPECT_EQ(platform::ResolvePath("DATA\\sub\\FILE.Txt"), "Data/Sub/File.TXT");
  EXPECT_EQ(platform::ResolvePath("data\\missing"), "");
  EXPECT_EQ(ReadThrough((tmp.path() + "/data/sub/file.txt").c_str()), "exact") << "absolute path";
}

TEST(PlatformFiles, WritesReuseAMatchOrCreateAsNamed) {
  TempFolder tmp;
  WriteText("Out/Page.htm", "old");
  FILE* f = platform::OpenFile("out\\PAGE.HTM", "w+b");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(ReadText("Out/Page.htm"), "new");
  f = platform::OpenFile("OUT\\Fresh.Htm", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists("Out/Fresh.Htm"));
  EXPECT_EQ(platform::OpenFile("missing\\x.htm", "wb"), nullptr) << "folders are not created";
  EXPECT_EQ(platform::OpenFile("out\\absent.htm", "r+b"), nullptr);
}

TEST(PlatformFiles, MakeFolder) {
  TempFolder tmp;
  EXPECT_TRUE(platform::MakeFolder("save"));
  EXPECT_TRUE(std::filesystem::is_directory("save"));
  EXPECT_TRUE(platform::MakeFolder("SAVE")) << "an existing folder of another case counts";
  EXPECT_FALSE(std::filesystem::exists("SAVE") && !std::filesystem::equivalent("SAVE", "save"));
  EXPECT_TRUE(platform::MakeFolder("Save\\Pics"));
  EXPECT_TRUE(std::filesystem::is_directory("save/Pics"));
  EXPECT_FALSE(platform::MakeFolder("nope\\deeper"));
  WriteText("file", "x");
  EXPECT_FALSE(platform::MakeFolder("file"));
}

}  // namespace
}  // namespace kova
