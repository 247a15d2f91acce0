// Hostile content given to the whole program: pictures and archives that claim impossible
// sizes, and an article whose picture names try to leave the save folder. Each is refused
// (or kept inside the issue) and the program ends cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

std::string Box(const std::string& message) { return "KOVA error: EXCEPTION: '" + message + "'\n\n"; }

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

std::string Be32(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// A 24-bit BMP header claiming w x h pixels, followed by a few bytes only.
std::string HugeBmp(uint32_t w, uint32_t h) {
  std::string b = "BM" + Le32(54 + 64) + Le32(0) + Le32(54) + Le32(40) + Le32(w) + Le32(h);
  b += std::string("\x01\x00\x18\x00", 4);
  for (int i = 0; i < 6; ++i) b += Le32(0);
  return b + std::string(64, '\x7f');
}

// A PNG signature and IHDR claiming w x h RGBA pixels, then a tiny IDAT and IEND.
std::string HugePng(uint32_t w, uint32_t h) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(static_cast<uint32_t>(crc));
  };
  std::string ihdr = Be32(w) + Be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

// The header of a data archive whose directory claims `count` entries right after it.
std::string ArchiveClaiming(uint32_t count) {
  return "CRDATA00" + Le32(16) + Le32(count) + std::string(64, '\0');
}

TEST(Hostile, ImpossibleSizesAreRefusedWithTheirMessage) {
  const std::string kArticleImage =
      "KOVA error: *** AUA Exception: 'Image: 'huge.bmp' is not a picture KOVA can read (BMP of 100000 x "
      "100000 "
      "pixels, too large)'\n\n";
  struct Case {
    const char* what;
    std::string file, bytes;
    std::string script;
    std::string want;
  } cases[] = {
      {"BMP of 100000 x 100000 as an interface picture", "_full.jpg", HugeBmp(100000, 100000), "",
       Box("- bitmap 'full' not found!")},
      {"BMP of 100000 x -100000 (top down)", "_full.jpg", HugeBmp(100000, static_cast<uint32_t>(-100000)), "",
       Box("- bitmap 'full' not found!")},
      {"PNG of 100000 x 100000 as an interface picture", "_help1.jpg", HugePng(100000, 100000), "",
       Box("- bitmap 'help1' not found!")},
      {"BMP of 100000 x 100000 in an article", "huge.bmp", HugeBmp(100000, 100000), "4200 key Return\n",
       kArticleImage},
      {"archive claiming 2^31 - 1 entries", "kova.dat", ArchiveClaiming(0x7FFFFFFFu), "",
       Box("Datafile (kova.dat) not found!\nPlease reinstall KOVA.")},
      // A negative count reads as an empty directory: the archive opens and the loose files serve.
      {"archive claiming 2^31 entries", "kova.dat", ArchiveClaiming(0x80000000u), "", ""},
  };
  for (const Case& c : cases) {
    TestIssue issue;
    issue.Build();
    issue.Write(c.file, c.bytes);
    issue.Write("one.aua", "Text <image huge.bmp> more\n");
    RunOptions run = issue.Run(c.script + "6000 close\n");
    run.timeoutSeconds = 30;
    RunResult r = RunProgram(run);
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, c.want.empty() ? 0 : 1) << c.what << "\n" << r.err;
    EXPECT_EQ(Messages(r.err), c.want) << c.what;
  }
}

// Picture names with "..", "/" and "\" in an article that is saved: the copies land in save/
// under their base names, the page holds no way out, and nothing else is written.
TEST(Hostile, SavingAnArticleWritesOnlyIntoSave) {
  TestIssue issue;
  issue.Build();
  mkdir(issue.Path("sub").c_str(), 0755);
  issue.Picture("pic.png", 8, 8, 0x123456);
  issue.Write("one.aua",
              "Up <image sub/../pic.png> back <image sub\\..\\pic.png> and "
              "<imagexy ..\\..\\pic.png 320 40> down\n");
  const std::vector<std::string> before = FolderEntries(issue.Path());
  RunResult r = RunProgram(issue.Run("4200 key Return\n5000 key S\n5500 close\n"));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  std::vector<std::string> after = FolderEntries(issue.Path());
  after.erase(std::remove(after.begin(), after.end(), "save"), after.end());
  EXPECT_EQ(after, before) << "something besides save/ was written in the working folder";
  EXPECT_EQ(FolderEntries(issue.Path("save")), (std::vector<std::string>{"First_.htm", "pic.png"}));
  EXPECT_EQ(FolderEntries(issue.Path("sub")), std::vector<std::string>{});
  const std::string html = ReadAll(issue.Path("save/First_.htm"));
  EXPECT_EQ(html.find(".."), std::string::npos) << html;
}

}  // namespace
}  // namespace kova::e2e
