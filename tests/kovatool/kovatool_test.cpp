// kovatool pack, unpack, list and cat run as a program: round trips of a mixed folder, what pack
// leaves out and refuses, UTF-8 conversion, names unpack refuses, listing, errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>
#include <string>
#include <vector>

#include "../vfs/temp_folder.h"
#include "vfs/archive_writer.h"

namespace kova {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

// Runs the built kovatool binary through the shell and judges it by exit status, captured stdout
// and stderr, and the files it leaves. A test first makes a TempFolder and then works with
// relative paths: it writes sources under issue/, packs them, and looks at the archive through
// list, cat or unpack. Since cat takes no archive argument and looks for kova.dat by itself, tests
// rename an archive to that name before reading entries back. The expected statuses are 0 for
// success, 1 for input that is refused or cannot be read, and 2 for a wrong command line.
const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";

// One finished run. The status is the exit code, or -1 if the shell did not exit normally, which
// matches no status the tests expect.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs kovatool with `args` (already quoted as needed) in the current folder.
ToolRun Tool(const std::string& args) {
  // The arguments reach the shell as they are, so an entry name with a backslash needs single
  // quotes from the caller. Both capture files land in the current folder, beside issue/ and not
  // in it, so pack does not pick them up.
  std::string cmd = kTool + " " + args + " >tool.out 2>tool.err";
  int raw = std::system(cmd.c_str());
  // The braces evaluate left to right and the files are read here, before the removal below. Every
  // run uses the same two names, so runs must not overlap.
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.out"), ReadText("tool.err")};
  std::remove("tool.out");
  std::remove("tool.err");
  return r;
}

// Bytes without a pattern, which pack is expected to store and not compress. The standard fixes
// the output of mt19937 for a given seed, so each run of the tests sees the same data.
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
  // The pattern repeats every 1920 bytes, that is 640 groups of three. At i = 1919 the sum is 639
  // / 4 + 2 * 40 + 0..2 = 159 + 80 + 0..2, at most 241, so the cast never wraps and the gradient
  // stays smooth.
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<unsigned char>(((i / 3) % 640) / 4 + (i % 3) * 40 + rng() % 3);
  return b;
}

TEST(Kovatool, PackThenCatGivesTheSameBytes) {
  TempFolder tmp;
  std::string text;
  // Only 17 different lines occur among the 400, so the text repeats itself heavily and compresses
  // well.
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
  // The 50000 noise bytes are stored whole, so the saving has to come from the text and the two
  // pictures.
  EXPECT_LT(std::filesystem::file_size("kova.dat"), total) << "compressible data shrinks";

  ToolRun list = Tool("list kova.dat");
  ASSERT_EQ(list.status, 0) << list.err;
  // The columns of list are name, method, packed size and full size, parted by tabs. For the
  // picture further down the check stops after the method, so the test does not depend on how well
  // the compressor does.
  EXPECT_NE(list.out.find("empty.txt\tstored\t0\t0\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("noise.bin\tstored\t50000\t50000\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("pics\\deep\\menu.bmp\tlzrw3\t"), std::string::npos) << list.out;

  for (const auto& [name, bytes] : files) {
    // Entries are named with backslashes whatever the folder used: pics/deep/menu.bmp is asked for
    // as pics\deep\menu.bmp.
    std::string entry = name;
    for (char& c : entry)
      if (c == '/') c = '\\';
    ToolRun cat = Tool("cat '" + entry + "'");
    EXPECT_EQ(cat.status, 0) << entry << ": " << cat.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 700000 bytes, as EXPECT_EQ
    // would.
    EXPECT_TRUE(cat.out == std::string(bytes.begin(), bytes.end())) << entry << " differs";
  }
  // A loose file beside the archive wins, and data\kova.dat is found before kova.dat.
  WriteText("kova.cfg", "loose");
  // The different case also shows that a loose file is found without regard to case.
  EXPECT_EQ(Tool("cat KOVA.CFG").out, "loose");
  std::filesystem::create_directory("data");
  std::filesystem::rename("kova.dat", "data/kova.dat");
  // After the move there is neither a loose noise.bin nor a kova.dat in this folder, so success
  // here means that data/kova.dat was opened.
  EXPECT_EQ(Tool("cat noise.bin").status, 0);
}

// RAR 2.x archives made by real archivers, which the reader also takes as its data archive.
TEST(Kovatool, ListsRarArchives) {
  // The whole output is compared, so the order of the entries counts as well as their sizes.
  // Encrypted and unreadable entries still list with status 0, because listing does not unpack
  // them.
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

// The entry names of an archive as list gives them, one a line.
std::string EntryNames(const std::string& archive) {
  // The status is not checked here: a failed list that prints nothing gives an empty string, which
  // the callers' comparisons then report.
  ToolRun list = Tool("list " + archive);
  std::string names;
  for (size_t at = 0; at < list.out.size();) {
    size_t end = list.out.find('\n', at);
    // Keeps the text before the first tab, so "a.txt\tstored\t1\t1\n" gives "a.txt\n". The order
    // of list is kept, and the next line starts just after the newline, which each line of list
    // has to end with.
    names += list.out.substr(at, list.out.find('\t', at) - at) + "\n";
    at = end + 1;
  }
  return names;
}

TEST(Kovatool, PackLeavesOutWhatIsNoContentAndSaysWhy) {
  TempFolder tmp;
  // Files of data/ are entries by their names below it, as the reader looks them up.
  for (const char* name :
       {"kova.cfg", "intro.aua", "pics/title.jpg", "notes/keep.txt", "data/tune.mod", "Data/fx/a.wav"})
    WriteText(std::string("issue/") + name, name);
  // The columns are the file written, the path pack reports and the reason it gives. Where a whole
  // folder is left out, the report names the folder with a trailing slash and not the file in it.
  const struct {
    const char* file;
    const char* shown;
    const char* reason;
  } leftOut[] = {
      {"kova.dat", "kova.dat", "a data archive"},
      {"old/KOVA.DAT", "old/KOVA.DAT", "a data archive"},
      {"save/intro.html", "save/", "the reader's saved articles"},
      {".git/config", ".git/", "a dot folder"},
      {"pics/.DS_Store", "pics/.DS_Store", "a dot file"},
      {".kovaignore", ".kovaignore", "a dot file"},
      {"intro.aua~", "intro.aua~", "an editor backup"},
      {"pics/.title.jpg.swp", "pics/.title.jpg.swp", "a dot file"},
      {"kova.cfg.swp", "kova.cfg.swp", "an editor backup"},
      {"intro.BAK", "intro.BAK", "an editor backup"},
      {"intro-1.png", "intro-1.png", "\"*-[0-9].png\" in .kovaignore, line 2"},
      {"pics/Shot-2.PNG", "pics/Shot-2.PNG", "\"*-[0-9].png\" in .kovaignore, line 2"},
      {"site/index.html", "site/", "\"site/\" in .kovaignore, line 4"},
      {"notes/draft.txt", "notes/draft.txt", "\"notes\\draft.txt\" in .kovaignore, line 5"},
  };
  // The content is just "x" even for kova.dat, so these rules go by name and place, not by what a
  // file holds. The loop also writes a dummy .kovaignore, so the real one has to be written after
  // it.
  for (const auto& l : leftOut) WriteText(std::string("issue/") + l.file, "x");
  // A folder only glob leaves a file of that name in; a name glob reaches any depth.
  WriteText("issue/pics/site", "a file called site");
  WriteText("issue/.kovaignore", "# render output\r\n*-[0-9].png\n\n  site/  \nnotes\\draft.txt\n");
  ToolRun pack = Tool("pack issue -o out.dat");
  ASSERT_EQ(pack.status, 0) << pack.err;
  // Six content files and pics/site make seven entries. Both data/ and Data/ are dropped from the
  // front of a name, so Data/fx/a.wav becomes fx\a.wav.
  EXPECT_EQ(EntryNames("out.dat"),
            "fx\\a.wav\nintro.aua\nkova.cfg\nnotes\\keep.txt\npics\\site\npics\\title.jpg\ntune.mod\n");
  EXPECT_NE(pack.out.find("out.dat: 7 entries"), std::string::npos) << pack.out;
  EXPECT_NE(
      pack.out.find(" bytes of files in " + std::to_string(std::filesystem::file_size("out.dat")) + " bytes"),
      std::string::npos)
      << pack.out;
  for (const auto& l : leftOut)
    EXPECT_NE(pack.out.find(std::string("  ") + l.shown + "  (" + l.reason + ")\n"), std::string::npos)
        << l.file << "\n"
        << pack.out;
  // The archive named as the output, inside the folder, is never packed into itself.
  ToolRun again = Tool("pack issue -o issue/data.bin");
  // No rule tested above covers the name data.bin, so equal lists show that the output file itself
  // was kept out.
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(EntryNames("issue/data.bin"), EntryNames("out.dat"));
}

// The pairs clash in four ways: by the case of a file name, by the case of a folder, by a
// backslash that is part of a file name, and by the dropped data/ folder. They need a file system
// that tells case apart, or the first two pairs would be a single file.
TEST(Kovatool, PackRefusesTwoFilesForOneEntryNameNamingBoth) {
  const struct {
    const char* first;
    const char* second;
    const char* entry;
  } cases[] = {
      {"Intro.aua", "intro.aua", "intro.aua"},
      {"pics/Title.jpg", "PICS/title.jpg", "pics\\Title.jpg"},
      {"a/b.txt", "a\\b.txt", "a\\b.txt"},
      {"intro.aua", "data/intro.aua", "intro.aua"},
  };
  for (const auto& c : cases) {
    // A new folder for each pair, since files left from an earlier pair would add clashes of their
    // own.
    TempFolder tmp;
    WriteText(std::string("issue/") + c.first, "1");
    WriteText(std::string("issue/") + c.second, "2");
    ToolRun pack = Tool("pack issue -o out.dat");
    EXPECT_EQ(pack.status, 1) << c.first;
    EXPECT_NE(pack.err.find(c.first), std::string::npos) << pack.err;
    EXPECT_NE(pack.err.find(c.second), std::string::npos) << pack.err;
    EXPECT_NE(pack.err.find(std::string("both become the entry")), std::string::npos) << pack.err;
    EXPECT_FALSE(std::filesystem::exists("out.dat")) << c.first;
  }
}

TEST(Kovatool, PackFromUtf8ConvertsArticlesAndConfigToLatin1) {
  TempFolder tmp;
  // The three leading bytes are the UTF-8 byte order mark. They must be gone after the conversion,
  // as the cat below shows.
  WriteText("issue/kova.cfg", "\xEF\xBB\xBFtopic news Caf\xC3\xA9 news\r\n");
  WriteText("issue/news.aua",
            "Stra\xC3\x9F"
            "e <b>\xC3\xA0</b> \xC2\xA9\n");
  // E9 opens a three-byte UTF-8 sequence, but the j after it is no continuation byte. The file is
  // therefore not valid UTF-8 and passes through unchanged, without being reported as converted.
  WriteText("issue/latin.aua", "d\xE9j\xE0 vu\n");  // already ISO 8859-1: stays
  WriteText("issue/notes.txt", "caf\xC3\xA9");      // neither an article nor kova.cfg
  // Packed from the same sources without the option, to be read back at the end as the counterpart
  // of the converted archive.
  ToolRun plain = Tool("pack issue -o plain.dat");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ToolRun pack = Tool("pack issue -o out.dat --from-utf8");
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("converted from UTF-8 to ISO 8859-1: kova.cfg\n"), std::string::npos) << pack.out;
  EXPECT_NE(pack.out.find("converted from UTF-8 to ISO 8859-1: news.aua\n"), std::string::npos) << pack.out;
  EXPECT_EQ(pack.out.find("latin.aua"), std::string::npos) << pack.out;
  std::filesystem::rename("out.dat", "kova.dat");
  EXPECT_EQ(Tool("cat kova.cfg").out, "topic news Caf\xE9 news\r\n");
  // C3 9F becomes DF: the low five bits of C3 are 3, and 3 * 64 + 31 = 223. The literals are split
  // because an e right after \xDF would be read as part of the hex escape.
  EXPECT_EQ(Tool("cat news.aua").out,
            "Stra\xDF"
            "e <b>\xE0</b> \xA9\n");
  EXPECT_EQ(Tool("cat latin.aua").out, "d\xE9j\xE0 vu\n");
  EXPECT_EQ(Tool("cat notes.txt").out, "caf\xC3\xA9");
  // Replaces the converted kova.dat, so the next cat reads the archive packed without the option.
  std::filesystem::rename("plain.dat", "kova.dat");
  EXPECT_EQ(Tool("cat news.aua").out,
            "Stra\xC3\x9F"
            "e <b>\xC3\xA0</b> \xC2\xA9\n")
      << "only on request";

  // Characters outside Latin-1 are named at their line, and nothing is written.
  WriteText("issue/news.aua", "one\ntwo \xE2\x80\x9Cquoted\xE2\x80\x9D\n\xE2\x82\xAC 5\n");
  ToolRun outside = Tool("pack issue -o bad.dat --from-utf8");
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("news.aua:2: U+201C is not in ISO 8859-1"), std::string::npos) << outside.err;
  EXPECT_NE(outside.err.find("news.aua:2: U+201D"), std::string::npos) << outside.err;
  EXPECT_NE(outside.err.find("news.aua:3: U+20AC"), std::string::npos) << outside.err;
  EXPECT_FALSE(std::filesystem::exists("bad.dat"));
}

TEST(Kovatool, UnpackThenPackGivesTheSameArchive) {
  TempFolder tmp;
  WriteBytes("issue/pics/deep/Menu.bmp", Picture(100000, 4));
  WriteBytes("issue/noise.bin", Random(3000, 5));
  WriteText("issue/kova.cfg", "topic a A\n");
  WriteText("issue/empty.txt", "");
  // Both archives are packed without options, so the later comparison covers pack and unpack
  // alone.
  ASSERT_EQ(Tool("pack issue -o first.dat").status, 0);
  ToolRun unpack = Tool("unpack first.dat -o out");
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_NE(unpack.out.find("4 entries written into out"), std::string::npos) << unpack.out;
  EXPECT_TRUE(ReadText("out/pics/deep/Menu.bmp") == ReadText("issue/pics/deep/Menu.bmp"));
  EXPECT_EQ(ReadText("out/empty.txt"), "");
  ASSERT_EQ(Tool("pack out -o second.dat").status, 0);
  // Equal bytes need the same entry order, the same spelling of names, such as Menu.bmp, and the
  // same compression result on both runs.
  EXPECT_TRUE(ReadText("first.dat") == ReadText("second.dat")) << "the archives differ";
  // A folder that already holds something is left alone.
  ToolRun full = Tool("unpack first.dat -o issue");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("not an empty folder"), std::string::npos) << full.err;
  EXPECT_EQ(Tool("unpack kova.cfg -o elsewhere").status, 1);
  // A missing -o is a wrong command line and gives 2, while an archive that cannot be opened gives
  // 1.
  EXPECT_EQ(Tool("unpack first.dat").status, 2);
}

// A RAR 2.x data archive unpacks too: each entry as cat gives it from that archive.
TEST(Kovatool, UnpackWritesRarEntriesAsCatGivesThem) {
  TempFolder tmp;
  const std::string rar = std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/rar/Rar2.rar";
  ToolRun unpack = Tool("unpack '" + rar + "' -o out");
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  // cat finds its archive by name, so the RAR file is copied to kova.dat.
  WriteText("kova.dat", ReadText(rar));
  for (const char* name : {"exe\\test.exe", "jpg\\test.jpg"}) {
    std::string path = std::string("out/") + name;
    // Replaces the first backslash only, which is enough because these names have one folder
    // level.
    path[path.find('\\')] = '/';
    ToolRun cat = Tool(std::string("cat '") + name + "'");
    ASSERT_EQ(cat.status, 0) << name << ": " << cat.err;
    // Keeps two empty strings from passing as equal in the next check.
    EXPECT_FALSE(cat.out.empty());
    EXPECT_TRUE(ReadText(path) == cat.out) << name << " differs";
  }
  // An entry the reader cannot unpack is named, and the run fails.
  ToolRun other = Tool(std::string("unpack '") + KOVA_SOURCE_DIR +
                       "/tests/fixtures/rar/rar4-password-junrar.rar' -o rar4");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("\"file1.txt\" cannot be read"), std::string::npos) << other.err;
}

TEST(Kovatool, UnpackRefusesNamesThatLeaveTheFolder) {
  for (const char* bad : {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\evil.txt", "/tmp/evil.txt", "a\\\\b",
                          "a\\.\\b", "../evil.txt", "a\\"}) {
    TempFolder tmp;
    std::vector<unsigned char> archive;
    std::string error;
    // The archive is built directly because a packed folder could not yield such names. good.txt
    // comes first, so the missing out/in below shows that names are checked before the first entry
    // is written.
    ASSERT_TRUE(BuildArchive({{"good.txt", {'g'}}, {bad, {'x'}}}, &archive, &error)) << error;
    WriteBytes("bad.dat", archive);
    // out exists but out/in does not. From out/in, ..\evil.txt would land in out/evil.txt, which
    // is one of the places looked at below.
    std::filesystem::create_directory("out");
    ToolRun unpack = Tool("unpack bad.dat -o out/in");
    EXPECT_EQ(unpack.status, 1) << bad;
    EXPECT_NE(unpack.err.find(std::string("\"") + bad + "\" would be written outside"), std::string::npos)
        << unpack.err;
    EXPECT_FALSE(std::filesystem::exists("out/in")) << bad << ": nothing is written";
    EXPECT_FALSE(std::filesystem::exists("out/evil.txt")) << bad;
    EXPECT_FALSE(std::filesystem::exists("evil.txt")) << bad;
  }
  // Of two entries the reader cannot tell apart, the first is written, as the reader reads it.
  TempFolder tmp;
  std::vector<unsigned char> archive;
  std::string error;
  ASSERT_TRUE(BuildArchive({{"Pics\\A.jpg", {'1'}}, {"pics\\a.jpg", {'2'}}}, &archive, &error)) << error;
  WriteBytes("twice.dat", archive);
  ToolRun unpack = Tool("unpack twice.dat -o out");
  // A hidden entry is a warning on stderr, not a failure. pack refuses such a pair, so this
  // archive too is built directly.
  EXPECT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_NE(unpack.err.find("\"pics\\a.jpg\" is hidden by \"Pics\\A.jpg\""), std::string::npos) << unpack.err;
  EXPECT_EQ(ReadText("out/Pics/A.jpg"), "1");
  EXPECT_FALSE(std::filesystem::exists("out/pics"));
}

TEST(Kovatool, ErrorsAreClear) {
  TempFolder tmp;
  ToolRun missing = Tool("cat nothing.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.txt"), std::string::npos);
  EXPECT_EQ(missing.out, "");

  // The entry name is 60 + 1 + 8 = 69 characters with its separator, over the limit of 63.
  WriteText("issue/" + std::string(60, 'd') + "/name.txt", "x");
  ToolRun longName = Tool("pack issue -o out.dat");
  EXPECT_EQ(longName.status, 1);
  EXPECT_NE(longName.err.find("longer than 63"), std::string::npos) << longName.err;
  EXPECT_FALSE(std::filesystem::exists("out.dat"));

  WriteText("bogus.dat", "not an archive at all");
  EXPECT_EQ(Tool("list bogus.dat").status, 1);
  // An unknown command counts as a wrong command line, like the missing -o after it.
  EXPECT_EQ(Tool("frobnicate").status, 2);
  EXPECT_EQ(Tool("pack issue").status, 2);
}

}  // namespace
}  // namespace kova
