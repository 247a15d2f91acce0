// kovatool pack, list and cat run as a program: round trip of a mixed folder, listing, errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>
#include <string>
#include <vector>

#include "../vfs/temp_folder.h"

namespace kova {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";

struct ToolRun {
  int status;
  std::string out, err;
};

// Runs kovatool with `args` (already quoted as needed) in the current folder.
ToolRun Tool(const std::string& args) {
  std::string cmd = kTool + " " + args + " >tool.out 2>tool.err";
  int raw = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.out"), ReadText("tool.err")};
  std::remove("tool.out");
  std::remove("tool.err");
  return r;
}

std::vector<unsigned char> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

// A 24-bit picture-like block: smooth gradients with a little noise.
std::vector<unsigned char> Picture(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(((i / 3) % 640) / 4 + (i % 3) * 40 + rng() % 3);
  return b;
}

TEST(Kovatool, PackThenCatGivesTheSameBytes) {
  TempFolder tmp;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "topic news The news of line " + std::to_string(i % 17) + "\r\n";
  const std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
      {"kova.cfg", {text.begin(), text.end()}},
      {"noise.bin", Random(50000, 1)},
      {"empty.txt", {}},
      {"pics/Title.bmp", Picture(700000, 2)},
      {"pics/deep/menu.bmp", Picture(348576, 3)},
  };
  size_t total = 0;
  for (const auto& [name, bytes] : files) {
    WriteBytes("issue/" + name, bytes);
    total += bytes.size();
  }
  ToolRun pack = Tool("pack issue -o kova.dat");
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_LT(std::filesystem::file_size("kova.dat"), total) << "compressible data shrinks";

  ToolRun list = Tool("list kova.dat");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("empty.txt\tstored\t0\t0\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("noise.bin\tstored\t50000\t50000\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("pics\\deep\\menu.bmp\tlzrw3\t"), std::string::npos) << list.out;

  for (const auto& [name, bytes] : files) {
    std::string entry = name;
    for (char& c : entry)
      if (c == '/') c = '\\';
    ToolRun cat = Tool("cat '" + entry + "'");
    EXPECT_EQ(cat.status, 0) << entry << ": " << cat.err;
    EXPECT_TRUE(cat.out == std::string(bytes.begin(), bytes.end())) << entry << " differs";
  }
  // A loose file beside the archive wins, and data\kova.dat is found before kova.dat.
  WriteText("kova.cfg", "loose");
  EXPECT_EQ(Tool("cat KOVA.CFG").out, "loose");
  std::filesystem::create_directory("data");
  std::filesystem::rename("kova.dat", "data/kova.dat");
  EXPECT_EQ(Tool("cat noise.bin").status, 0);
}

// RAR 2.x archives made by real archivers, which the reader also takes as its data archive.
TEST(Kovatool, ListsRarArchives) {
  const struct {
    const char* file;
    const char* listing;
  } cases[] = {
      {"BoatModernEnglish-audio-text-unpack20.rar",
       "BoatModernEnglish.wav\trar-packed\t27902\t56464\nLICENSE.txt\trar-stored\t107\t107\n"},
      {"Rar2.rar",
       "exe\trar-folder\t0\t0\njpg\trar-folder\t0\t0\nexe\\test.exe\trar-packed\t18349\t45056\n"
       // A Unicode name is listed by its 8-bit form, the one the reader matches.
       "jpg\\test.jpg\trar-packed\t38952\t40372\n????.txt\trar-packed\t2706\t15498\n"},
      {"rar20-password-stored.rar", "SECRET.TXT\trar-stored+encrypted\t96\t87\n"},
      // Other RAR versions are listed, marked as what the reader cannot unpack.
      {"rar4-password-junrar.rar", "file1.txt\trar-packed+encrypted+unreadable\t32\t6\n"},
  };
  for (const auto& c : cases) {
    ToolRun list = Tool(std::string("list '") + KOVA_SOURCE_DIR + "/tests/fixtures/rar/" + c.file + "'");
    EXPECT_EQ(list.status, 0) << c.file << ": " << list.err;
    EXPECT_EQ(list.out, c.listing) << c.file;
  }
}

TEST(Kovatool, ErrorsAreClear) {
  TempFolder tmp;
  ToolRun missing = Tool("cat nothing.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.txt"), std::string::npos);
  EXPECT_EQ(missing.out, "");

  WriteText("issue/" + std::string(60, 'd') + "/name.txt", "x");
  ToolRun longName = Tool("pack issue -o out.dat");
  EXPECT_EQ(longName.status, 1);
  EXPECT_NE(longName.err.find("longer than 63"), std::string::npos) << longName.err;
  EXPECT_FALSE(std::filesystem::exists("out.dat"));

  WriteText("bogus.dat", "not an archive at all");
  EXPECT_EQ(Tool("list bogus.dat").status, 1);
  EXPECT_EQ(Tool("frobnicate").status, 2);
  EXPECT_EQ(Tool("pack issue").status, 2);
}

}  // namespace
}  // namespace kova
