// Font file names, the three-place search, the font table and the current text state.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/platform.h"
#include "text/text.h"
#include "text/textscreen.h"
#include "text_fixture.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace kova::test {
namespace {

TEST(FontFilename, StyleLetterAndLength) {
  struct Case {
    const char* face;
    int bold, italic;
    const char* want;
  } cases[] = {
      {"verdana", 0, 0, "verdana.TTF"},  {"verdana", 1, 0, "verdanaB.TTF"}, {"verdana", 0, 1, "verdanaI.TTF"},
      {"verdana", 1, 1, "verdanaZ.TTF"}, {"cour", 0, 0, "cour.TTF"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetFontFilename(c.face, c.bold, c.italic), c.want);

  // The limit counts the face alone: 256 characters pass and give a name of 261 with "Z.TTF",
  // while 257 are refused with a report and a null result.
  std::string face256(256, 'f'), face257(257, 'f');
  EXPECT_EQ(std::string(GetFontFilename(face256.c_str(), 1, 1)), face256 + "Z.TTF");
  // Starts non-null, so the null below can only come from the call.
  const char* result = "";
  std::string shown = Reported([&] { result = GetFontFilename(face257.c_str(), 0, 0); });
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(shown.find("*** AUA Exception: 'font name too long in GetFontFilename'"), std::string::npos)
      << shown;
}

// Adds nothing to TextTest; it gives these tests a suite name of their own.
class FontTableTest : public TextTest {};

TEST_F(FontTableTest, RequiredFilesAreFoundAndMissingOnesFailSilently) {
  for (const char* name : {"cour.ttf", "verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"})
    EXPECT_EQ(CheckFontFile(name), 1) << name;
  // Starts at 1 so that the 0 below proves the call ran. The empty string from Reported means the
  // missing file raised no message.
  int result = 1;
  EXPECT_EQ(Reported([&] { result = CheckFontFile("nosuchfont.ttf"); }), "");
  EXPECT_EQ(result, 0);
}

// A copy of a build-tree font changed by `damage` (which gets the bytes and the offset and
// length of the named table), at `to` below the working folder.
void WriteDamagedFont(const fs::path& to, const char* table,
                      const std::function<void(std::vector<unsigned char>&, size_t, size_t)>& damage) {
  std::vector<unsigned char> f;
  // An ASSERT returns from this helper only, and the calling test goes on. It also needs the
  // helper to return void.
  ASSERT_EQ(platform::ReadHostFile((FontsDir() / "verdanab.ttf").string(), size_t(1) << 30, &f),
            platform::HostRead::Ok);
  // TrueType numbers are big-endian. Widening the top byte to size_t before the shift by 24 keeps
  // it from running into an int's sign bit.
  auto u32 = [&](size_t p) {
    return size_t{f[p]} << 24 | size_t{f[p + 1]} << 16 | size_t{f[p + 2]} << 8 | f[p + 3];
  };
  // The table count is at bytes 4 and 5, and the directory starts at byte 12 with 16 bytes per
  // table: tag, checksum, offset, length. Table 2, for example, has its record at 44, its offset
  // at 52 and its length at 56.
  size_t offset = 0, length = 0;
  for (size_t t = 0, n = size_t{f[4]} << 8 | f[5]; t < n; ++t)
    if (std::memcmp(&f[12 + 16 * t], table, 4) == 0)
      offset = u32(12 + 16 * t + 8), length = u32(12 + 16 * t + 12);
  // A length still at zero means that the tag was not in the directory, so there is nothing for
  // `damage` to work on.
  ASSERT_GT(length, 0u) << table;
  damage(f, offset, length);
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

TEST_F(FontTableTest, TheCheckLoadsTheFileAndTellsDamagedFromMissing) {
  // Pointed away from the build tree, whose fonts would otherwise be found and hide both the
  // missing and the damaged results.
  WindowsFolderPath = (dir_ / "windows").string();  // an empty Windows folder
  EXPECT_EQ(CheckFontFile("verdanab.ttf"), kFontMissing);
  CopyFont("verdanab.ttf", "DATA/verdanab.ttf");
  EXPECT_EQ(CheckFontFile("verdanab.ttf"), kFontUsable);
  struct Case {
    const char* what;
    const char* table;
    std::function<void(std::vector<unsigned char>&, size_t, size_t)> damage;
  } cases[] = {
      {"cut to 1000 bytes", "head", [](std::vector<unsigned char>& f, size_t, size_t) { f.resize(1000); }},
      {"glyph outlines overwritten", "glyf",
       [](std::vector<unsigned char>& f, size_t at, size_t n) {
         // The table directory stays intact and only the outlines are ruined: the first glyph's
         // contour count reads 0x7F7F = 32639. A check that looked at the headers alone would pass
         // this file.
         std::fill(f.begin() + at, f.begin() + at + n, 0x7F);
       }},
      {"no Unicode map", "cmap",
       [](std::vector<unsigned char>& f, size_t at, size_t) {
         // Encoding records follow the 4-byte cmap header, 8 bytes each, and byte 3 is the low
         // half of the encoding number. A (3,1) record becomes (3,7), so its map is no longer
         // marked as Unicode.
         for (size_t m = 0, count = size_t{f[at + 2]} << 8 | f[at + 3]; m < count; ++m)
           f[at + 4 + 8 * m + 3] = 7;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts again from the build-tree font and overwrites the last file, so the
    // damages do not add up.
    WriteDamagedFont(dir_ / "DATA/verdanab.ttf", c.table, c.damage);
    // Damage is told by the return value alone; the check itself must report nothing.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(CheckFontFile("verdanab.ttf"), kFontDamaged); }), "");
  }
  // A sound copy in a later place is the one that counts.
  WindowsFolderPath = KOVA_BINARY_DIR;
  // The damaged file of the last case is still in DATA, so the search has to go on past it.
  EXPECT_EQ(CheckFontFile("verdanab.ttf"), kFontUsable);
}

TEST_F(FontTableTest, NameTooLongForTheWindowsFolder) {
  // The folder alone makes the joined path too long, although the file name itself is short.
  WindowsFolderPath = std::string(1000, 'w');
  // Both start at 1, so the zeros below show that both calls ran and failed.
  int check = 1, load = 1;
  FontEntry entry;
  std::string shown = Reported([&] {
    check = CheckFontFile("verdana.ttf");
    load = LoadFont(&entry, "verdana.ttf");
  });
  EXPECT_EQ(check, 0);
  EXPECT_EQ(load, 0);
  EXPECT_NE(shown.find("'font name too long!'"), std::string::npos) << shown;
  // The refused load must not leave a half-filled entry in the table.
  EXPECT_EQ(LoadedFontCount(), 0);
}

// The table matches file names without regard to case, so the three spellings below share the
// entry made first. The name kept is the one built at the first selection.
TEST_F(FontTableTest, BoldItalicFindsTheLowerCaseFileOnceWhateverTheFaceCase) {
  ASSERT_EQ(SelectFont("verdana", 1, 1, 0), 1);
  ASSERT_EQ(LoadedFontCount(), 1);
  EXPECT_STREQ(LoadedFontName(0), "verdanaZ.TTF");
  EXPECT_NE(CurrentText.font.face, nullptr);
  for (const char* face : {"VERDANA", "Verdana", "verdana"}) EXPECT_EQ(SelectFont(face, 1, 1, 0), 1);
  EXPECT_EQ(LoadedFontCount(), 1);
  // A second file gets the next index. Underline is stored in the style and has no part in the
  // file name, hence plain "cour.TTF".
  ASSERT_EQ(SelectFont("cour", 0, 0, 1), 1);
  EXPECT_STREQ(LoadedFontName(1), "cour.TTF");
  EXPECT_STREQ(CurrentText.style.face, "cour");
  EXPECT_EQ(CurrentText.style.underline, 1);
}

// The same file name in the three places: DATA\ first, then the working folder, then the
// Windows folder's fonts\. A monospaced face under the proportional name tells which was taken.
TEST_F(FontTableTest, SearchOrderDataThenNameThenWindowsFolder) {
  // The two strings have equal widths only in a fixed-pitch face, so the result tells cour's
  // outlines from verdana's under the same file name.
  auto monospaced = [] {
    SetTextSize(20);
    return TextWidth("iiii") == TextWidth("WWWW");
  };
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  EXPECT_FALSE(monospaced()) << "the Windows folder's verdana.ttf is proportional";

  // The renderer is restarted before each new arrangement of files. With the old table entry in
  // place, "verdana.TTF" would select the font already loaded and no search would take place.
  DoneGlyphRenderer();
  InitGlyphRenderer();
  CopyFont("cour.ttf", "verdana.ttf");
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  EXPECT_TRUE(monospaced()) << "the working folder's copy comes before the Windows folder";

  DoneGlyphRenderer();
  InitGlyphRenderer();
  // The two places swap contents: the working folder now gets the proportional font and data the
  // monospaced one. If the fixed-pitch copy stayed in the working folder, the result could not
  // tell which place won.
  std::filesystem::remove(dir_ / "verdana.ttf");
  CopyFont("cour.ttf", "data/VERDANA.TTF");
  CopyFont("verdana.ttf", "verdana.ttf");
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  EXPECT_TRUE(monospaced()) << "DATA\\ comes first";
}

// Fonts and the bitmap font can be entries of the data archive.
TEST_F(FontTableTest, FontFilesFromTheDataArchive) {
  // Returns the whole file, or an empty vector when it cannot be read.
  auto bytes = [](const fs::path& p) {
    std::vector<unsigned char> f;
    platform::ReadHostFile(p.string(), size_t(1) << 30, &f);
    return f;
  };
  std::vector<unsigned char> archive;
  std::string error;
  // The entry is called Verdana.ttf but holds cour's bytes, so equal widths further down prove
  // that the archive was used.
  ASSERT_TRUE(BuildArchive(
      {{"Verdana.ttf", bytes(FontsDir() / "cour.ttf")}, {"dos.fnt", bytes(FontsDir() / "dos.fnt")}}, &archive,
      &error))
      << error;
  std::ofstream("kova.dat", std::ios::binary).write(reinterpret_cast<char*>(archive.data()), archive.size());
  OpenDataArchive("kova.dat");
  // Drops a bitmap font that is already loaded, so that LoadDosFont below has to fetch it again.
  ResetDosFont();
  EXPECT_EQ(CheckFontFile("verdana.ttf"), 1);
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  SetTextSize(20);
  EXPECT_EQ(TextWidth("iiii"), TextWidth("WWWW"))
      << "the archive's monospaced copy comes before the Windows folder";
  EXPECT_EQ(LoadDosFont(), 1);
  // The font and the archive are both let go here, so nothing from this archive reaches a later
  // test.
  ResetDosFont();
  ResetDataArchive();
}

TEST_F(FontTableTest, ThirtyTwoFilesLoadAndTheThirtyThirdIsRefused) {
  std::filesystem::create_directories(dir_ / "data");
  // Makes 33 files, f0 to f32, one more than the table holds.
  for (int i = 0; i <= 32; ++i)
    // Copies: a link out of the issue is not read (only fonts linked into the system's font folders).
    std::filesystem::copy_file(FontsDir() / "cour.ttf", dir_ / "data" / ("f" + std::to_string(i) + ".ttf"));
  // Entries go by file name and not by content, so 32 equal copies fill 32 places.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(SelectFont(("f" + std::to_string(i)).c_str(), 0, 0, 0), 1) << i;
  EXPECT_EQ(LoadedFontCount(), 32);
  int result = 1;
  // One failed selection gives two messages: the table's own reason, then the one that names face,
  // style and file.
  std::string shown = Reported([&] { result = SelectFont("f32", 0, 0, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(shown.find("'Too many fonts loaded!'"), std::string::npos) << shown;
  EXPECT_NE(shown.find("'can't load font 'f32' (bold=0, italic=0, file='f32.TTF')!'"), std::string::npos)
      << shown;
  // Files already in the table still select.
  EXPECT_EQ(SelectFont("F7", 0, 0, 0), 1);
}

TEST_F(FontTableTest, MissingOrBrokenFontFiles) {
  { std::ofstream("data_not_a_font.ttf") << "this is not a TrueType file"; }
  struct Case {
    const char* face;
    int bold;
    const char* file;
  } cases[] = {{"nosuch", 1, "nosuchB.TTF"}, {"data_not_a_font", 0, "data_not_a_font.TTF"}};
  // A second attempt gives the same messages (it is answered without searching again).
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both faces fail in the same way: one has no file at all, the other has a file that is no
    // font.
    for (const Case& c : cases) {
      int result = 1;
      // The list of records keeps growing over the cases, so this count marks where the two
      // records of this call begin.
      const size_t before = ReportRecords().size();
      std::string shown = Reported([&] { result = SelectFont(c.face, c.bold, 0, 0); });
      EXPECT_EQ(result, 0);
      EXPECT_NE(shown.find("'Couldn't load font'"), std::string::npos) << shown;
      std::string detail = std::string("can't load font '") + c.face + "' (bold=" + std::to_string(c.bold) +
                           ", italic=0, file='" + c.file + "')!";
      EXPECT_NE(shown.find(detail), std::string::npos) << shown;
      // The records name the file, so that nobody has to read it back out of the text.
      ASSERT_EQ(ReportRecords().size(), before + 2) << shown;
      // Order matters: the table's record comes first and the one with the full detail second.
      // Both carry the file name as built from the face, with its upper-case extension.
      const ReportRecord& table = ReportRecords()[before];
      const ReportRecord& named = ReportRecords()[before + 1];
      EXPECT_EQ(table.kind, ReportKind::FontTable);
      EXPECT_EQ(table.message, "Couldn't load font");
      EXPECT_EQ(table.file, c.file);
      EXPECT_EQ(named.kind, ReportKind::Font);
      EXPECT_EQ(named.message, detail);
      EXPECT_EQ(named.file, c.file);
      // The text is the message as shown, framed and ended by a newline, while `message` holds the
      // bare words.
      EXPECT_EQ(named.text, "*** AUA Exception: '" + detail + "'\n");
    }
  }
  // Failures are remembered, but they take no place in the table.
  EXPECT_EQ(LoadedFontCount(), 0);
  // Resetting the table forgets which files were missing.
  CopyFont("cour.ttf", "nosuchb.ttf");
  // The file exists by now, yet the remembered failure answers first. A font added while the
  // program runs is found only after ResetFontTable.
  EXPECT_EQ(SelectFont("nosuch", 1, 0, 0), 0) << "still known as missing";
  ResetFontTable();
  EXPECT_EQ(SelectFont("nosuch", 1, 0, 0), 1);
}

TEST_F(FontTableTest, ApplyStyleSetsSizeColourAndFace) {
  // Starts from the defaults, so the fields that are not set below still hold valid values.
  TextStyle style = DefaultTextStyle();
  std::strcpy(style.face, "verdana");
  style.size = 17;
  style.red = 1, style.green = 2, style.blue = 3;
  style.bold = 1;
  style.underline = 1;
  ASSERT_EQ(ApplyStyle(style), 1);
  EXPECT_EQ(CurrentText.style.size, 17);
  EXPECT_EQ(CurrentText.style.blue, 3);
  // The bold flag chose the B file. It is entry 0 because nothing was loaded before.
  EXPECT_STREQ(LoadedFontName(0), "verdanaB.TTF");
  // Applying the current style to itself keeps it.
  ASSERT_EQ(ApplyStyle(CurrentText.style), 1);
  EXPECT_STREQ(CurrentText.style.face, "verdana");
  EXPECT_EQ(CurrentText.style.bold, 1);
}

// Write returns the pen position after the text, so 256 dots end at 3 + width. One character more
// is refused as a whole and returns 0, not the starting x of 3.
TEST_F(FontTableTest, WriteTakesAtMost256Characters) {
  std::vector<uint32_t> frame = Filled(0);
  ResetText(Frame(frame.data(), 640, 480));
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  SetTextSize(2);
  std::string text256(256, '.'), text257(257, '.');
  const int width = TextWidth(text256.c_str());
  EXPECT_GT(width, 0);
  EXPECT_EQ(Write(text256.c_str(), 3, 100), 3 + width);
  // Starts at -1 so that 0 can only be Write's answer.
  int result = -1;
  std::string shown = Reported([&] { result = Write(text257.c_str(), 3, 100); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(shown.find("'word too long in Write'"), std::string::npos) << shown;
}

TEST_F(FontTableTest, EmptyTextHasWidthZeroAndWritesNothing) {
  // A background other than zero, with underline switched on below, would show even a stray pixel
  // of a line drawn for no text.
  std::vector<uint32_t> frame = Filled(0x123456);
  ResetText(Frame(frame.data(), 640, 480));
  ASSERT_EQ(SelectFont("verdana", 0, 0, 1), 1);
  EXPECT_EQ(TextWidth(""), 0);
  EXPECT_EQ(Write("", 40, 50), 40);
  EXPECT_EQ(frame, Filled(0x123456));
}

// ResetText resets the style but not the face: Write draws with the face selected last.
TEST_F(FontTableTest, WriteAfterResetTextUsesTheFaceSelectedLast) {
  std::vector<uint32_t> frame = Filled(0);
  ResetText(Frame(frame.data(), 640, 480));
  ASSERT_EQ(SelectFont("cour", 0, 0, 0), 1);
  // The same size that ResetText sets, so the widths before and after the reset can be compared.
  SetTextSize(10);
  const int monoWidth = TextWidth("i");
  ASSERT_EQ(SelectFont("verdana", 0, 0, 0), 1);
  ASSERT_NE(TextWidth("W"), monoWidth);  // "i" stays uncached under verdana
  ASSERT_EQ(SelectFont("cour", 0, 0, 0), 1);
  // From here the style names verdana while cour is still the selected face.
  ResetText(Frame(frame.data(), 640, 480));
  EXPECT_STREQ(CurrentText.style.face, "verdana");
  // The advance equals cour's, so neither the glyph nor its width was taken from the face named in
  // the style.
  EXPECT_EQ(Write("i", 0, 100), monoWidth);
}

TEST_F(FontTableTest, TextTargetDefaultsAndChanges) {
  ResetFontTable();
  EXPECT_TRUE(CurrentText.target.Empty());
  std::vector<uint32_t> frame = Filled(0, 100, 50);
  SetTextTarget(Frame(frame.data(), 100, 50));
  // Values unlike the defaults, so the reset further down has something to undo.
  SetTextColor(9, 8, 7);
  SetTextSize(33);
  EXPECT_EQ(CurrentText.target.pixels, frame.data());
  EXPECT_EQ(CurrentText.target.width, 100);
  // The pitch counts pixels, not bytes: 100 for a row of 100 pixels, which takes 400 bytes.
  EXPECT_EQ(CurrentText.target.pitch, 100);
  ResetText(Frame(frame.data(), 100, 50));
  EXPECT_EQ(CurrentText.style.size, 10);
  EXPECT_EQ(CurrentText.style.red, 255);
  EXPECT_STREQ(CurrentText.style.face, "verdana");
}

}  // namespace
}  // namespace kova::test
