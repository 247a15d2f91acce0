// A kova.dat that is a RAR archive serves the magazine: DataArchiveAvailable, vfopen's fallback
// (names, the base-name retry, loose files first, failures of one open) and kovatool cat.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "rar_writer.h"
#include "vfs/archive.h"
#include "vfs/rar_fallback.h"
#include "vfs/vfs.h"

namespace kova {
namespace {

using testing::Bytes;

// A scratch working folder, made current, with the password variable set for its lifetime.
class RarIssueFolder {
 public:
  explicit RarIssueFolder(const char* password) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-rar-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    const char* saved = std::getenv("KOVA_RAR_PASSWORD");
    hadPassword_ = saved != nullptr;
    if (saved) savedPassword_ = saved;
    setenv("KOVA_RAR_PASSWORD", password, 1);
    ResetDataArchive();
  }
  ~RarIssueFolder() {
    ResetDataArchive();
    if (hadPassword_) {
      setenv("KOVA_RAR_PASSWORD", savedPassword_.c_str(), 1);
    } else {
      unsetenv("KOVA_RAR_PASSWORD");
    }
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void Write(const std::string& name, const Bytes& bytes) {
    std::filesystem::path p(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_TRUE(f);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_, savedPassword_;
  std::filesystem::path old_;
  bool hadPassword_ = false;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads a whole file the way most callers do; "<null>" when vfopen finds nothing.
std::string ReadAll(const char* name) {
  VirtualFile* f = vfopen(name, "rb");
  if (!f) return "<null>";
  vfseek(f, 0, 2);
  const int32_t size = vftell(f);
  vfseek(f, 0, 0);
  std::string s(size_t(size), '\0');
  if (size > 0) vfread(s.data(), 1, size_t(size), f);
  vfclose(f);
  return s;
}

Bytes Article() {
  std::string s;
  for (int i = 0; i < 400; ++i) s += "<p>Article text, paragraph " + std::to_string(i) + ".</p>\r\n";
  return Text(s);
}

Bytes IssueArchive() {
  return testing::BuildArchive({
      {"kova.cfg", Text("[main]\r\ntitle=title.jpg\r\n"), true, {}, "geheim"},
      {"articles\\Intro.aua", Article(), true, {0, 500}, "geheim"},
      {"pics\\title.jpg", Text("not really a picture"), false, {}, "geheim"},
      {"free.txt", Text("no password"), false},
      {"BROKEN.TXT", Text("this entry fails its CRC"), false},
  });
}

TEST(RarDataArchive, RarKovaDatServesItsEntriesThroughVfopen) {
  RarIssueFolder folder("geheim");
  Bytes archive = IssueArchive();
  // Spoil the last entry's data so that its CRC no longer matches.
  archive.back() ^= 0x20;
  folder.Write("kova.dat", archive);

  OpenDataArchive("data\\kova.dat");
  EXPECT_FALSE(DataArchiveAvailable());
  OpenDataArchive("kova.dat");
  EXPECT_TRUE(DataArchiveAvailable());
  EXPECT_EQ(RarEntryCount("KOVA.DAT"), 5);

  EXPECT_EQ(ReadAll("kova.cfg"), "[main]\r\ntitle=title.jpg\r\n");
  const Bytes article = Article();
  EXPECT_EQ(ReadAll("ARTICLES/intro.AUA"), std::string(article.begin(), article.end()));
  EXPECT_EQ(ReadAll("pics\\title.jpg"), "not really a picture");
  EXPECT_EQ(ReadAll("free.txt"), "no password");
  // The base-name retry reaches an entry stored without a folder.
  EXPECT_EQ(ReadAll("save\\free.txt"), "no password");
  EXPECT_EQ(ReadAll("missing.txt"), "<null>");
  EXPECT_EQ(ReadAll("BROKEN.TXT"), "<null>");
  // A loose file wins over the archive entry.
  folder.Write("data/free.txt", Text("loose"));
  EXPECT_EQ(ReadAll("free.txt"), "loose");

  // The entry handle behaves like every other: size, the zero end value, eof.
  VirtualFile* f = vfopen("pics\\title.jpg", "rb");
  ASSERT_NE(f, nullptr);
  char first[4] = {};
  EXPECT_EQ(vfread(first, 1, 3, f), 3u);
  EXPECT_STREQ(first, "not");
  vfseek(f, 0, 2);
  EXPECT_EQ(vftell(f), 20);
  EXPECT_EQ(vfgetc(f), 0);
  EXPECT_NE(vfeof(f), 0);
  vfclose(f);
}

TEST(RarDataArchive, WrongPasswordFailsEachEncryptedOpenOnly) {
  RarIssueFolder folder("nicht-geheim");
  folder.Write("data/KOVA.DAT", IssueArchive());
  OpenDataArchive("data\\kova.dat");
  EXPECT_TRUE(DataArchiveAvailable());
  EXPECT_EQ(ReadAll("kova.cfg"), "<null>");
  EXPECT_EQ(ReadAll("articles\\intro.aua"), "<null>");
  EXPECT_EQ(ReadAll("free.txt"), "no password");
}

TEST(RarDataArchive, NoRarNoEntries) {
  RarIssueFolder folder("geheim");
  folder.Write("kova.dat", Text("neither CRDATA00 nor RAR"));
  OpenDataArchive("kova.dat");
  EXPECT_FALSE(DataArchiveAvailable());
  EXPECT_EQ(ReadAll("free.txt"), "<null>");
  folder.Write("empty.dat", testing::ArchiveStart());
  OpenDataArchive("empty.dat");
  EXPECT_FALSE(DataArchiveAvailable());  // a RAR archive without entries lists none
}

Bytes ReadHostFile(const std::filesystem::path& path) {
  Bytes b;
  platform::ReadHostFile(path.string(), size_t(1) << 30, &b);
  return b;
}

// The demo issue's every file, packed into a RAR kova.dat (pictures and sounds LZ or in the
// multimedia mode, text encrypted, the big ones stored), read back through vfopen.
TEST(RarDataArchive, TheDemoIssueIsServedWholeFromARarKovaDat) {
  const std::filesystem::path content = std::filesystem::path(KOVA_BINARY_DIR) / "demo" / "content";
  if (!std::filesystem::is_directory(content)) GTEST_SKIP() << "the demo issue is not built";
  std::vector<testing::WriterEntry> entries;
  for (const auto& file : std::filesystem::directory_iterator(content)) {
    if (!file.is_regular_file()) continue;
    testing::WriterEntry e;
    e.name = file.path().filename().string();
    e.data = ReadHostFile(file.path());
    const std::string ext = file.path().extension().string();
    e.pack.maxChain = 8;
    if (e.data.size() > 65536) {
      e.compress = false;
    } else if (ext == ".wav") {
      e.pack.audioChannels = 1;
    }
    if (ext == ".aua" || ext == ".cfg" || ext == ".txt") e.password = "geheim";
    entries.push_back(e);
  }
  ASSERT_GT(entries.size(), 10u);
  RarIssueFolder folder("geheim");
  folder.Write("data/kova.dat", testing::BuildArchive(entries));
  OpenDataArchive("data\\kova.dat");
  ASSERT_TRUE(DataArchiveAvailable());
  for (const testing::WriterEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(ReadAll(e.name.c_str()), std::string(e.data.begin(), e.data.end()));
  }
}

TEST(RarDataArchive, KovatoolCatReadsFromARarKovaDat) {
  const std::string tool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "kovatool is not built";
  RarIssueFolder folder("geheim");
  folder.Write("data/kova.dat", IssueArchive());
  // The password reaches the child through the environment, never on its command line.
  const std::string command = "'" + tool + "' cat 'articles\\intro.aua' > out.bin 2>err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadHostFile("out.bin"), Article());
  EXPECT_NE(std::system(("'" + tool + "' cat missing.txt > out.bin 2>err.txt").c_str()), 0);
}

}  // namespace
}  // namespace kova
