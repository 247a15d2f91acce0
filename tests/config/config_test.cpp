// kova.cfg: the line format from loose files and archive entries, lookup, the key table, the playlist,
// limits.
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "../vfs/temp_folder.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"
#include "vfs/vfs.h"

namespace kova {
namespace {

using test::Bytes;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

// Feeds kova.cfg text to the reader as a loose file, as an archive entry and from memory, then
// checks the raw table, the settings in Config and the playlist in Tracks. These are globals, so
// ReadBoth and Apply call ResetConfig before each read; otherwise entries of an earlier case could
// show up in the next. Reading fills ConfigTable with section, key and value, and applying turns
// those rows into typed settings. Dump prints the rows as [section|key|value], which makes an
// empty row visible as [||].
std::string Dump() {
  std::string s;
  for (int i = 0; i < ConfigEntryCount; ++i)
    s += std::string("[") + ConfigTable[i].section + "|" + ConfigTable[i].key + "|" + ConfigTable[i].value +
         "]";
  return s;
}

// The table read from `text` as a loose kova.cfg and as an archive entry.
struct Both {
  // Kept apart because the two sources treat the end of the text differently, so one expected
  // string would not fit both.
  std::string loose, entry;
};
Both ReadBoth(const std::string& text) {
  Both out;
  {
    // Each block has its own TempFolder, so the loose kova.cfg written here is not in the folder
    // where the archive is read.
    TempFolder tmp;
    ResetConfig();
    WriteText("kova.cfg", text);
    EXPECT_EQ(LoadConfig(), 1);
    out.loose = Dump();
  }
  {
    TempFolder tmp;
    ResetConfig();
    std::vector<unsigned char> archive;
    std::string error;
    EXPECT_TRUE(BuildArchive({{"KOVA.CFG", Bytes(text)}}, &archive, &error));
    WriteBytes("kova.dat", archive);
    // The archive has to be open before LoadConfig, since this folder holds no loose kova.cfg to
    // fall back on.
    OpenDataArchive("kova.dat");
    EXPECT_EQ(LoadConfig(), 1);
    out.entry = Dump();
  }
  return out;
}

TEST(ConfigReading, LineFormat) {
  struct Case {
    const char* what;
    std::string text, loose, entry;
  };
  // The two columns differ only at the end of the text. A loose file that ends in a line break
  // gives one more empty row, while an archive entry gives it only after CR LF. Without a final
  // line break the entry's last character does not reach the table: "d e fg" gives the value "fg"
  // from the loose file and "f" from the archive.
  const Case cases[] = {
      {"CR LF lines", "!menu x 100\r\ntopic news The News\r\n", "[!menu|x|100][topic|news|The News][||]",
       "[!menu|x|100][topic|news|The News][||]"},  // the LF after the last CR is one more line
      {"LF lines", "a b c\nd e f\n", "[a|b|c][d|e|f][||]", "[a|b|c][d|e|f]"},
      {"last line without a line break", "a b c\nd e fg", "[a|b|c][d|e|fg]", "[a|b|c][d|e|f]"},
      {"blanks inside and behind the value stay", "a b  x  y \t\r\n", "[a|b|x  y \t][||]",
       "[a|b|x  y \t][||]"},
      {"tabs before the value", "a\tb\t\t v\n", "[a|b|v][||]", "[a|b|v]"},
      {"two words give an empty value", "a b\r\nc d\n", "[a|b|][c|d|][||]", "[a|b|][c|d|]"},
      {"two words and LF", "a b\nc d e\n", "[a|b|][c|d|e][||]", "[a|b|][c|d|e]"},
      {"blank lines are skipped by the word read", "\r\n\r\n  a b c\r\n", "[a|b|c][||]", "[a|b|c][||]"},
      {"empty file", "", "[||]", ""},
  };
  for (const Case& c : cases) {
    Both got = ReadBoth(c.text);
    EXPECT_EQ(got.loose, c.loose) << c.what << " (loose file)";
    EXPECT_EQ(got.entry, c.entry) << c.what << " (archive entry)";
  }
}

TEST(ConfigReading, MissingFileFailsAndEmptyKeepsDefaults) {
  TempFolder tmp;
  ResetConfig();
  EXPECT_EQ(LoadConfig(), 0);
  WriteText("kova.cfg", "");
  // An empty file counts as loaded; 0 is the result for a file that is not there.
  EXPECT_EQ(LoadConfig(), 1);
  EXPECT_EQ(Config.menuX, 320);
  EXPECT_EQ(Config.splashFile[0], 0);
}

// Reads `text` from memory and applies it.
void Apply(const std::string& text) {
  ResetConfig();
  VirtualFile* f = OpenMemoryFile(text.data(), int32_t(text.size()), "kova.cfg");
  ReadConfigFile(f);
  vfclose(f);
  // Works from the table alone, so the file can be closed first.
  ApplyConfig();
}

TEST(ConfigLookup, IgnoresCaseAndTakesTheFirst) {
  Apply("!menu x 100\n!MENU X 200\n!Splash File splash.jpg\n");
  // Filled beforehand so that the failed lookup below can be seen to clear it.
  char value[kConfigValueCapacity] = "junk";
  EXPECT_EQ(GetConfigValue(value, "!menu", "x"), 1);
  EXPECT_STREQ(value, "100");
  EXPECT_EQ(GetConfigValue(value, "!menu", "nothing"), 0);
  EXPECT_STREQ(value, "") << "the destination is cleared";
  EXPECT_EQ(Config.menuX, 100);
  EXPECT_STREQ(Config.splashFile, "splash.jpg");
}

TEST(ConfigApply, ValueForms) {
  struct Case {
    std::string line;
    // A lambda without captures converts to this plain function pointer. The 64-bit result holds
    // both -7 and the unsigned colour 0xFFFFFFFF without a change of value.
    int64_t (*get)();
    int64_t expected;
  };
  // Integers take their base from the prefix, so 0x20 is 32 and 010 is 8, while colours are read
  // as hex with or without 0x. Text that is no number leaves the default, as "many" leaves 240. A
  // speed below 1 becomes 1, and the unknown key nospeed leaves speed at 100. A flag is on only
  // for the exact word true in any case, so the blank in "true " turns it off. Fractions are
  // multiplied by 100 to compare as whole numbers.
  const Case cases[] = {
      {"!MENU X 100", [] { return int64_t(Config.menuX); }, 100},
      {"!menu menucolor 0xFF0000", [] { return int64_t(Config.menuColor); }, 0xFF0000},
      {"!menu menucolor ff0000", [] { return int64_t(Config.menuColor); }, 0xFF0000},
      {"!menu menucolor green", [] { return int64_t(Config.menuColor); }, 0x14283C},
      {"!menu y 0x20", [] { return int64_t(Config.menuY); }, 32},
      {"!menu y 010", [] { return int64_t(Config.menuY); }, 8},
      {"!menu y -7", [] { return int64_t(Config.menuY); }, -7},
      {"!menu y many", [] { return int64_t(Config.menuY); }, 240},
      {"!outro back NONE", [] { return int64_t(Config.outroBack); }, 0xFFFFFFFF},
      {"!outro back 000000", [] { return int64_t(Config.outroBack); }, 0},
      {"!outro back 0x123456", [] { return int64_t(Config.outroBack); }, 0x123456},
      {"!outro speed 0", [] { return int64_t(Config.outroSpeed); }, 1},
      {"!outro speed -5", [] { return int64_t(Config.outroSpeed); }, 1},
      {"!outro speed 250", [] { return int64_t(Config.outroSpeed); }, 250},
      {"!outro nospeed 0", [] { return int64_t(Config.outroSpeed); }, 100},
      {"!aua overflmsg TRUE", [] { return int64_t(Config.auaOverflowMsg); }, 1},
      {"!aua overflmsg yes", [] { return int64_t(Config.auaOverflowMsg); }, 0},
      {"!aua overflmsg true ", [] { return int64_t(Config.auaOverflowMsg); }, 0},
      {"!articlemenu bar True", [] { return int64_t(Config.articleMenuBar); }, 1},
      {"!xfade time 1.25", [] { return int64_t(Config.xfadeTime * 100); }, 125},
      {"!titlepic fade x", [] { return int64_t(Config.titleFade * 100); }, 200},
      {"!helpoverlay fade 75", [] { return int64_t(Config.helpOverlayFade); }, 75},
      {"!clock x 12", [] { return int64_t(Config.clockX); }, 12},
  };
  for (const Case& c : cases) {
    Apply(c.line + "\r\n");
    EXPECT_EQ(c.get(), c.expected) << c.line;
  }
  Apply("!titlepic file  pic.jpg  \r\n");
  EXPECT_STREQ(Config.titleFile, "pic.jpg  ") << "trailing blanks stay, so the picture is not found";
}

TEST(ConfigApply, EveryKeyOfTheTableIsRead) {
  // Each key once, with a value different from its default.
  std::string text;
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    // "7" reads the same as decimal, hex and float, so one text serves all the numeric kinds,
    // colours included.
    const char* v = k.type == ConfigType::String ? "name.x" : k.type == ConfigType::Flag ? "true" : "7";
    text += std::string(k.section) + " " + k.key + " " + v + "\r\n";
  }
  Apply(text);
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    SCOPED_TRACE(std::string(k.section) + " " + k.key);
    switch (k.type) {
      case ConfigType::String: EXPECT_STREQ(k.text(Config), "name.x"); break;
      case ConfigType::Flag: EXPECT_EQ(Config.*k.whole, 1); break;
      case ConfigType::Float: EXPECT_FLOAT_EQ(Config.*k.real, 7.0f); break;
      case ConfigType::Colour:
      case ConfigType::ColourOrNone: EXPECT_EQ(Config.*k.colour, 7u); break;
      // Integer and MinimumOne end up here; 7 is above the minimum, so both keep it unchanged.
      default: EXPECT_EQ(Config.*k.whole, 7); break;
    }
  }
}

// The key table is checked by the compiler: each kind takes only a field of its own type.
using IntField = int ConfigValues::*;
using FloatField = float ConfigValues::*;
using ColourField = uint32_t ConfigValues::*;
// is_invocable_v asks whether such a call would compile without making it, so a wrong pairing of
// kind and field can be tested without breaking the build.
static_assert(!std::is_invocable_v<decltype(&config_keys::Integer), const char*, const char*, FloatField>);
static_assert(!std::is_invocable_v<decltype(&config_keys::Flag), const char*, const char*, ColourField>);
static_assert(!std::is_invocable_v<decltype(&config_keys::Float), const char*, const char*, IntField>);
static_assert(!std::is_invocable_v<decltype(&config_keys::Colour), const char*, const char*, IntField>);
// The positive case: a maker given the field type it wants is accepted.
static_assert(std::is_invocable_v<decltype(&config_keys::MinimumOne), const char*, const char*, IntField>);

// Every key reaches exactly the one member its kind reads, and a string key knows its field's size.
TEST(ConfigApply, EachKeyNamesOneFieldOfItsKind) {
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    // Each comparison counts as 0 or 1, so a sum of 1 means exactly one accessor is set.
    const int set = (k.text != nullptr) + (k.whole != nullptr) + (k.real != nullptr) + (k.colour != nullptr);
    EXPECT_EQ(set, 1) << k.section << " " << k.key;
    switch (k.type) {
      case ConfigType::String:
        EXPECT_NE(k.text, nullptr) << k.key;
        // More than 1 leaves room for at least one character beside the terminating zero.
        EXPECT_GT(k.capacity, 1) << k.key;
        break;
      case ConfigType::Integer:
      case ConfigType::MinimumOne:
      case ConfigType::Flag: EXPECT_NE(k.whole, nullptr) << k.key; break;
      case ConfigType::Float: EXPECT_NE(k.real, nullptr) << k.key; break;
      case ConfigType::Colour:
      case ConfigType::ColourOrNone: EXPECT_NE(k.colour, nullptr) << k.key; break;
    }
  }
  // The index depends on the order of the key table; the check of the name below fails first if a
  // key is inserted ahead of it.
  const ConfigKey& shape = kConfigKeys[4];
  EXPECT_STREQ(shape.key, "shape");
  EXPECT_EQ(shape.capacity, int(sizeof Config.splashShape));
  // Compares addresses, not text: the accessor has to return the field inside Config itself,
  // because values are written through it.
  EXPECT_EQ(shape.text(Config), Config.splashShape);
}

TEST(ConfigPlaylist, TracksAndClamps) {
  Apply(
      "!music file1 one.mod\r\n!music title1 First\r\n!music dur1 2.5\r\n"
      "!music reverb1 ON\r\n!music reverb1mix 5\r\n!music reverb1time 0\r\n"
      "!music file2 two.mp3\r\n!music dur2 1\r\n"
      "!music file3 three.mod\r\n!music title3 Third\r\n!music dur3 1\r\n");
  ASSERT_EQ(TrackCount, 1) << "no title2: the playlist ends before track 2";
  EXPECT_STREQ(Tracks[0].file, "one.mod");
  EXPECT_STREQ(Tracks[0].title, "First");
  EXPECT_FLOAT_EQ(Tracks[0].playTime, 2.5f);
  EXPECT_EQ(Tracks[0].reverbOn, 1);
  // The mix of 5 is brought down to the upper limit 0, and the time of 0 is raised to 0.001.
  EXPECT_FLOAT_EQ(Tracks[0].reverbMix, 0.0f);
  EXPECT_FLOAT_EQ(Tracks[0].reverbTime, 0.001f);
  // file2 was given, but a track without a title is not stored, and the complete track 3 behind it
  // is not reached either.
  EXPECT_STREQ(Tracks[1].file, "");

  struct Clamp {
    const char* mix;
    const char* time;
    float wantMix, wantTime;
  };
  // The first row lies outside both ranges and lands on the limits -96 and 3000; the second lies
  // inside and passes unchanged.
  const Clamp clamps[] = {{"-200", "5000", -96.0f, 3000.0f}, {"-12.5", "250", -12.5f, 250.0f}};
  for (const Clamp& c : clamps) {
    Apply(std::string(
              "!music file1 a\n!music title1 b\n!music dur1 1\n!music reverb1 off\n!music reverb1mix ") +
          c.mix + "\n!music reverb1time " + c.time + "\n");
    EXPECT_EQ(Tracks[0].reverbOn, 0);
    EXPECT_FLOAT_EQ(Tracks[0].reverbMix, c.wantMix);
    EXPECT_FLOAT_EQ(Tracks[0].reverbTime, c.wantTime);
  }

  std::string nine;
  // Nine complete tracks, one more than the playlist takes, so the count stops at 8 because of the
  // limit and not because of a missing key.
  for (int n = 1; n <= 9; ++n)
    nine += "!music file" + std::to_string(n) + " f" + std::to_string(n) + "\n!music title" +
            std::to_string(n) + " t\n!music dur" + std::to_string(n) + " 1\n";
  Apply(nine);
  EXPECT_EQ(TrackCount, 8);
  EXPECT_STREQ(Tracks[7].file, "f8");
  EXPECT_STREQ(Tracks[8].file, "") << "file9 is never looked at";
  // These tracks have no reverb lines, so this is the default time.
  EXPECT_FLOAT_EQ(Tracks[7].reverbTime, 1000.0f);
}

TEST(ConfigLimits, OverlongInputIsCut) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "topic t" + std::to_string(i) + " line\n";
  Apply(text);
  EXPECT_EQ(ConfigEntryCount, kConfigEntryCapacity) << "lines past the 512th are not read";
  // Rows count from 0, so the 512th and last one holds t511.
  EXPECT_STREQ(ConfigTable[511].key, "t511");

  const std::string longWord(100, 's'), hugeWord(1500, 'h'), longValue(3000, 'v');
  // One line each for an over-long section, key and value, then a normal line that shows reading
  // picks up cleanly, then a value that fits the table but not its setting.
  Apply(longWord + " key value\n" + "sec " + hugeWord + " after\n" + "a b " + longValue + "\nlast k v\n" +
        "!splash file " + std::string(100, 'p') + "\n");
  // Exactly the five lines written: the cut-off tails do not turn into rows of their own.
  ASSERT_EQ(ConfigEntryCount, 5);
  EXPECT_EQ(std::string(ConfigTable[0].section), longWord.substr(0, 63));
  EXPECT_STREQ(ConfigTable[0].key, "key");
  EXPECT_STREQ(ConfigTable[0].value, "value");
  EXPECT_EQ(std::string(ConfigTable[1].key), hugeWord.substr(0, 63));
  EXPECT_STREQ(ConfigTable[1].value, "after") << "the rest of an over-long word is dropped";
  // Values have room for 2047 characters, against 63 for a section or key.
  EXPECT_EQ(std::string(ConfigTable[2].value), longValue.substr(0, 2047));
  EXPECT_STREQ(ConfigTable[3].section, "last") << "the rest of an over-long line is dropped";
  // The table still has room for all 100 characters; the cut to 63 comes when the value is copied
  // into Config.
  EXPECT_EQ(std::string(Config.splashFile), std::string(63, 'p')) << "cut to the setting's capacity";
}

}  // namespace
}  // namespace kova
