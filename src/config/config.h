// kova.cfg: the configuration table, its lookup, the playlist and every setting read from it.
//
// The file is read once at start-up through the virtual file layer (a loose
// "kova.cfg" wins over the archive entry). Each line is one ConfigEntry:
//
//     section key value...
//
// section and key are white-space-delimited words; the value is the rest of the
// line from its first character that is not a blank or tab, blanks inside and
// at the end included. Lines end in CR LF or LF. There is no comment syntax.
//
// Limits, all cut and never written past: the table holds the first 512 lines
// (later lines are not read); a section or key word keeps its first 63
// characters and the rest of the word is dropped; a value keeps its first 2047
// characters and the rest of the line is dropped; a string setting keeps as
// much of its value as its capacity allows (capacity - 1 characters).
//
// Besides the settings in `Config` and the playlist in `Tracks`, the table
// carries the menus: lines of section "topic" are main-menu entries (key: the
// topic's name, value: its text), lines whose section is a topic's name are its
// articles (key: the file, value: the menu text). Menu code walks ConfigTable[0]
// to ConfigTable[ConfigEntryCount - 1] and uses the position as the entry's index.
//
// Main thread only; read-only once LoadConfig has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kova {

struct VirtualFile;

constexpr int kConfigEntryCapacity = 512;
constexpr int kConfigWordCapacity = 64;     // section and key, terminator included
constexpr int kConfigValueCapacity = 2048;  // value, terminator included

struct ConfigEntry {
  char section[kConfigWordCapacity];
  char key[kConfigWordCapacity];
  char value[kConfigValueCapacity];
};

// The lines of kova.cfg in file order; entries past ConfigEntryCount are empty.
extern ConfigEntry ConfigTable[kConfigEntryCapacity];
// Number of entries LoadConfig read.
extern int ConfigEntryCount;

// ---------------------------------------------------------------- the playlist ("!music")

constexpr int kMaxTracks = 8;
constexpr int kTrackNameCapacity = 64;

struct Track {
  char file[kTrackNameCapacity];   // "file%i": the music file
  char title[kTrackNameCapacity];  // "title%i": the text of the "Now playing:" notice
  float playTime;                  // "dur%i": minutes
  int reverbOn;                    // "reverb%i" equal to "on" (any case)
  float reverbTime;                // "reverb%itime": milliseconds, 0.001 to 3000, default 1000
  float reverbMix;                 // "reverb%imix": decibels, -96 to 0, default 0
};

// The keys of track n in "!music", as formats of n, in the order ApplyPlaylist reads them:
// file, title and dur (all three needed), then reverb ("on"), reverb mix and reverb time.
constexpr int kTrackKeyCount = 6;
extern const char* const kTrackKeyForms[kTrackKeyCount];

// Tracks 0 to TrackCount - 1 of the playlist; Tracks[TrackCount] has an empty file and title.
extern Track Tracks[kMaxTracks + 1];
// Number of tracks read: the playlist ends before the first n whose file, title or dur is missing.
extern int TrackCount;

// ---------------------------------------------------------------- the settings

// "!outro" "back" with the value "none": no fill before each 3D-outro frame.
constexpr uint32_t kOutroBackNone = 0xFFFFFFFFu;

// Every setting of kova.cfg besides the playlist, with its built-in default.
// Times are in seconds (a pause of p lasts p x 50 ticks); colours are 0x00RRGGBB.
struct ConfigValues {
  char soundArticle[64];     // "!sound" "article": played when an article opens
  char soundPage[64];        // "!sound" "page": page turn
  char soundBack[64];        // "!sound" "back": going back
  int splashPause;           // "!splash" "pause" (5): least time the splash stays up
  char splashShape[2048];    // "!splash" "shape": splash window outline; empty = rectangle
  float titleFade;           // "!titlepic" "fade" (2.0)
  int titlePause;            // "!titlepic" "pause" (5); 0 skips the title
  char titleFile[1024];      // "!titlepic" "file"; empty skips the title
  int outroPause;            // "!outro" "pause" (5); 0 skips the outro picture
  float outroFade;           // "!outro" "fade" (2.0)
  uint32_t menuColor;        // "!menu" "menucolor" (0x14283C): main menu and article box
  uint32_t selColor;         // "!menu" "selcolor" (0x3C4650): added to the selected line
  int menuX;                 // "!menu" "x" (320): centre of the main menu box
  int menuY;                 // "!menu" "y" (240)
  int articleMenuX;          // "!articlemenu" "x" (325): centre of the article menu
  int articleMenuY;          // "!articlemenu" "y" (455): its centre line
  int articleMenuBar;        // "!articlemenu" "bar" flag: draw the selection bar
  char outroPic[1024];       // "!outro" "pic": outro picture; empty = none
  char outro3ds[1024];       // "!outro" "3ds": 3D-outro scene; empty = no 3D outro
  char outro3vs[1024];       // "!outro" "3vs": 3VS object, loaded only with a 3DS scene
  uint32_t outroBack;        // "!outro" "back" (0): band fill colour, or kOutroBackNone
  int outroSpeed;            // "!outro" "speed" (100): percent, at least 1
  int outroBorder;           // "!outro" "border" (60): rows of the black bars
  int outroBlur;             // "!outro" "blur" flag: motion blur
  int devSpace;              // "!dev" "space" flag: space key active in the viewer
  char splashFile[64];       // "!splash" "file": splash picture; empty is fatal
  int clockX;                // "!clock" "x" (611): left edge of the clock
  int clockY;                // "!clock" "y" (427): top edge
  uint32_t backDarkColor;    // "!backdark" "color" (0x1E1E1E): backdrop darkening; 0 = none
  int articleBoxEnable;      // "!articlebox" "enable" flag: box behind the article menu
  float xfadeTime;           // "!xfade" "time" (0.5): page cross-fade
  int outroLowQ;             // "!outro" "lowq" flag: noise effects and sounds of the 3D outro
  char outroScroller[1024];  // "!outro" "scroller": scroller text file; empty = none
  char hiddenTune[1024];     // "!hidden" "tune": music of the hidden mode
  float musicLoudness;       // "!music" "loudness" (0 = off): LUFS every track is brought to
  int auaOverflowMsg;        // "!aua" "overflmsg" flag: "PAGE OVERFLOWED" on overfull pages
  char helpArticle[256];     // "!help" "article": the help article
  int helpOverlayFade;       // "!helpoverlay" "fade" (50): help overlay strength, percent
};

// The settings, defaults until ApplyConfig runs.
extern ConfigValues Config;

// ---------------------------------------------------------------- the key table

enum class ConfigType {
  String,        // copied as is, cut to the capacity; missing = empty
  Integer,       // "%i" (decimal, 0x hexadecimal, leading 0 octal); missing or unparsable = default
  Float,         // "%f"
  Colour,        // "%X" (hexadecimal, optional 0x)
  Flag,          // 1 for "true" in any case, else 0
  ColourOrNone,  // "%X", or "none" in any case for kOutroBackNone
  MinimumOne,    // "%i", then at least 1
};

// One key that ApplyConfig reads, in the order it reads them (after the playlist). The setting
// is reached through the one member of its type that is set, so a key can only name a field
// of the type its kind parses into (made with the factories below; the others stay null).
struct ConfigKey {
  const char* section;
  const char* key;
  ConfigType type;
  int capacity = 0;                          // strings: bytes of the setting, terminator included
  char* (*text)(ConfigValues&) = nullptr;    // String
  int ConfigValues::*whole = nullptr;        // Integer, MinimumOne, Flag
  float ConfigValues::*real = nullptr;       // Float
  uint32_t ConfigValues::*colour = nullptr;  // Colour, ColourOrNone
};

namespace config_keys {
template <auto Field>
char* TextOf(ConfigValues& v) {
  return v.*Field;
}
// A String key for the char array `Field`; its capacity is the array's size.
template <auto Field>
constexpr ConfigKey Text(const char* section, const char* key) {
  using Array = std::remove_reference_t<decltype(std::declval<ConfigValues&>().*Field)>;
  static_assert(std::is_same_v<std::remove_extent_t<Array>, char> && std::rank_v<Array> == 1,
                "a String key names a char array");
  ConfigKey k{section, key, ConfigType::String};
  k.capacity = int(std::extent_v<Array>);
  k.text = &TextOf<Field>;
  return k;
}
constexpr ConfigKey WholeKey(const char* section, const char* key, ConfigType type,
                             int ConfigValues::*field) {
  ConfigKey k{section, key, type};
  k.whole = field;
  return k;
}
constexpr ConfigKey ColourKey(const char* section, const char* key, ConfigType type,
                              uint32_t ConfigValues::*field) {
  ConfigKey k{section, key, type};
  k.colour = field;
  return k;
}
// One factory per kind, each taking only a field of the type that kind parses into.
constexpr ConfigKey Integer(const char* section, const char* key, int ConfigValues::*field) {
  return WholeKey(section, key, ConfigType::Integer, field);
}
constexpr ConfigKey MinimumOne(const char* section, const char* key, int ConfigValues::*field) {
  return WholeKey(section, key, ConfigType::MinimumOne, field);
}
constexpr ConfigKey Flag(const char* section, const char* key, int ConfigValues::*field) {
  return WholeKey(section, key, ConfigType::Flag, field);
}
constexpr ConfigKey Float(const char* section, const char* key, float ConfigValues::*field) {
  ConfigKey k{section, key, ConfigType::Float};
  k.real = field;
  return k;
}
constexpr ConfigKey Colour(const char* section, const char* key, uint32_t ConfigValues::*field) {
  return ColourKey(section, key, ConfigType::Colour, field);
}
constexpr ConfigKey ColourOrNone(const char* section, const char* key, uint32_t ConfigValues::*field) {
  return ColourKey(section, key, ConfigType::ColourOrNone, field);
}
}  // namespace config_keys

extern const ConfigKey kConfigKeys[];
extern const int kConfigKeyCount;

// ---------------------------------------------------------------- operations

// Reads "kova.cfg" (mode "rb") into the table and runs ApplyConfig. true when the
// file opened (an empty file too), false when it did not; nothing is reported.
bool LoadConfig();
// Reads the lines of an open file into the table (what LoadConfig does between
// opening and closing); the caller keeps the file. Does not run ApplyConfig.
void ReadConfigFile(VirtualFile* file);
// Empties `destination` (which must hold kConfigValueCapacity bytes), then copies
// the value of the first entry whose section and key equal the given ones
// (ASCII case ignored). true if found, else false.
bool GetConfigValue(char* destination, const char* section, const char* key);
// Fills the playlist and every setting of kConfigKeys from the table.
void ApplyConfig();
// Empties the table and restores every default (for tests and tools).
void ResetConfig();

}  // namespace kova
