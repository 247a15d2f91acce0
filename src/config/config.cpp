// Reading kova.cfg into the configuration table and applying the playlist and the key table.
#include "config/config.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova {

using platform::EqualNoCase;

// Everything read from the file passes through this table: ReadConfigFile fills it, GetConfigValue
// scans it, and ApplyConfig copies the results into Config and Tracks. Static storage starts it
// zeroed, which ClearTable counts on.
ConfigEntry ConfigTable[kConfigEntryCapacity];
int ConfigEntryCount = 0;
// The extra slot holds the empty terminator, so with all 8 tracks present Tracks[8] still marks
// the end.
Track Tracks[kMaxTracks + 1];
int TrackCount = 0;

namespace {

ConfigValues Defaults() {
  ConfigValues v;
  // Zeroing first makes each text setting empty and each flag 0, so only the defaults that need
  // another value have to be set below.
  std::memset(&v, 0, sizeof v);
  v.splashPause = 5;
  v.titleFade = 2.0f;
  v.titlePause = 5;
  v.outroPause = 5;
  v.outroFade = 2.0f;
  v.menuColor = 0x14283C;
  v.selColor = 0x3C4650;
  v.menuX = 320;
  v.menuY = 240;
  v.articleMenuX = 325;
  v.articleMenuY = 455;
  v.outroBack = 0;
  v.outroSpeed = 100;
  v.outroBorder = 60;
  v.clockX = 611;
  v.clockY = 427;
  v.backDarkColor = 0x1E1E1E;
  v.xfadeTime = 0.5f;
  v.helpOverlayFade = 50;
  return v;
}

}  // namespace

ConfigValues Config = Defaults();

// ApplyPlaylist picks these forms by literal index 0 to 5, so reordering them means changing its
// calls too. Form 4 with n = 3 gives "reverb3mix".
const char* const kTrackKeyForms[kTrackKeyCount] = {"file%i",   "title%i",     "dur%i",
                                                    "reverb%i", "reverb%imix", "reverb%itime"};

using namespace config_keys;
// A new setting needs a field in ConfigValues and a row here. A non-zero default in Defaults lasts
// through ApplyConfig only for numbers and colours, because String and Flag rows are overwritten
// even when their key is missing.
const ConfigKey kConfigKeys[] = {
    Text<&ConfigValues::soundArticle>("!sound", "article"),
    Text<&ConfigValues::soundPage>("!sound", "page"),
    Text<&ConfigValues::soundBack>("!sound", "back"),
    Integer("!splash", "pause", &ConfigValues::splashPause),
    Text<&ConfigValues::splashShape>("!splash", "shape"),
    Float("!titlepic", "fade", &ConfigValues::titleFade),
    Integer("!titlepic", "pause", &ConfigValues::titlePause),
    Text<&ConfigValues::titleFile>("!titlepic", "file"),
    Integer("!outro", "pause", &ConfigValues::outroPause),
    Float("!outro", "fade", &ConfigValues::outroFade),
    Colour("!menu", "menucolor", &ConfigValues::menuColor),
    Colour("!menu", "selcolor", &ConfigValues::selColor),
    Integer("!menu", "x", &ConfigValues::menuX),
    Integer("!menu", "y", &ConfigValues::menuY),
    Integer("!articlemenu", "x", &ConfigValues::articleMenuX),
    Integer("!articlemenu", "y", &ConfigValues::articleMenuY),
    Flag("!articlemenu", "bar", &ConfigValues::articleMenuBar),
    Text<&ConfigValues::outroPic>("!outro", "pic"),
    Text<&ConfigValues::outro3ds>("!outro", "3ds"),
    Text<&ConfigValues::outro3vs>("!outro", "3vs"),
    ColourOrNone("!outro", "back", &ConfigValues::outroBack),
    MinimumOne("!outro", "speed", &ConfigValues::outroSpeed),
    Integer("!outro", "border", &ConfigValues::outroBorder),
    Flag("!outro", "blur", &ConfigValues::outroBlur),
    Flag("!dev", "space", &ConfigValues::devSpace),
    Text<&ConfigValues::splashFile>("!splash", "file"),
    Integer("!clock", "x", &ConfigValues::clockX),
    Integer("!clock", "y", &ConfigValues::clockY),
    Colour("!backdark", "color", &ConfigValues::backDarkColor),
    Flag("!articlebox", "enable", &ConfigValues::articleBoxEnable),
    Float("!xfade", "time", &ConfigValues::xfadeTime),
    Flag("!outro", "lowq", &ConfigValues::outroLowQ),
    Text<&ConfigValues::outroScroller>("!outro", "scroller"),
    Text<&ConfigValues::hiddenTune>("!hidden", "tune"),
    Float("!music", "loudness", &ConfigValues::musicLoudness),
    Flag("!aua", "overflmsg", &ConfigValues::auaOverflowMsg),
    Text<&ConfigValues::helpArticle>("!help", "article"),
    Integer("!helpoverlay", "fade", &ConfigValues::helpOverlayFade),
};
const int kConfigKeyCount = int(sizeof kConfigKeys / sizeof kConfigKeys[0]);

namespace {

// Must stay equal to the width written in ReadWord's "%1023s"; the buffer there adds one byte for
// the terminator.
constexpr int kScanWord = 1023;  // the widest word one formatted read takes

// `capacity` must be at least 1, since capacity - 1 is unsigned and would wrap at 0. A
// 70-character text copied into 64 bytes keeps 63 characters and the terminator.
void CopyCut(char* dest, const char* src, size_t capacity) {
  size_t n = std::strlen(src);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(dest, src, n);
  dest[n] = 0;
}

bool IsScanSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One white-space-delimited word into `dest` (kConfigWordCapacity bytes). A word
// too long for the formatted read has the rest dropped; the character that ended
// it is returned then, so the caller can treat it as the one just read.
int ReadWord(VirtualFile* file, char* dest) {
  // Zeroed so that a read that finds no word yields an empty one.
  char word[kScanWord + 1] = {};
  vfscanf(file, "%1023s", word);
  CopyCut(dest, word, kConfigWordCapacity);
  // A shorter word was read whole, and the blank returned makes ReadLine go on to fetch the next
  // character itself.
  if (std::strlen(word) < size_t(kScanWord)) return ' ';
  for (;;) {
    if (vfeof(file)) return ' ';
    int c = vfgetc(file);
    if (c == EOF || c == 0 || IsScanSpace(c)) return c == EOF || c == 0 ? ' ' : c;
  }
}

void ReadLine(VirtualFile* file, ConfigEntry* entry) {
  ReadWord(file, entry->section);
  int c = ReadWord(file, entry->key);
  // Skip blanks and tabs, starting as if one had just been read.
  while (c == ' ' || c == '\t') {
    if (vfeof(file)) break;
    c = vfgetc(file);
  }
  int n = 0;
  // A CR right after the key means an empty value. The LF that follows a CR stays unread here and
  // is skipped as leading white space by the next line's first ReadWord.
  if (c != 13) {
    for (;;) {
      if (c == 10) break;
      if (vfeof(file)) break;
      // Characters past the capacity are still read, only not stored, so the next entry starts on
      // the next line.
      if (n < kConfigValueCapacity - 1) entry->value[n++] = static_cast<char>(c);
      c = vfgetc(file);
      if (c == 13) break;
    }
  }
  entry->value[n] = 0;
}

// When nothing parses, sscanf leaves `*out` alone, which is how the caller's earlier value
// survives. "0x10" gives 16, "010" gives 8 and "12abc" gives 12.
bool ParseInt(const char* s, int* out) { return std::sscanf(s, "%i", out) == 1; }
bool ParseFloat(const char* s, float* out) { return std::sscanf(s, "%f", out) == 1; }
bool ParseColour(const char* s, uint32_t* out) {
  unsigned v = 0;
  if (std::sscanf(s, "%X", &v) != 1) return false;
  *out = v;
  return true;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ApplyPlaylist() {
  // Full value size, because GetConfigValue copies without knowing how large its destination is.
  char file[kConfigValueCapacity], title[kConfigValueCapacity], dur[kConfigValueCapacity];
  char key[32], value[kConfigValueCapacity];
  auto lookUp = [&](int form, int n, char* destination) {
    std::snprintf(key, sizeof key, kTrackKeyForms[form], n);
    return GetConfigValue(destination, "!music", key) != 0;
  };
  TrackCount = 0;
  for (int n = 1; n <= kMaxTracks; ++n) {
    bool haveFile = lookUp(0, n, file);
    bool haveTitle = lookUp(1, n, title);
    bool haveDur = lookUp(2, n, dur);
    // A gap ends the list: with tracks 1, 2 and 4 in the file, TrackCount becomes 2 and track 4 is
    // ignored. A key with an empty value still counts as present.
    if (!haveFile || !haveTitle || !haveDur) break;
    Track& t = Tracks[n - 1];
    CopyCut(t.file, file, sizeof t.file);
    CopyCut(t.title, title, sizeof t.title);
    // Set before parsing because the slot may hold values from an earlier run; an unreadable
    // duration leaves 0 and the track stays in the list.
    t.playTime = 0.0f;
    ParseFloat(dur, &t.playTime);
    t.reverbOn = 0;
    t.reverbTime = 1000.0f;
    t.reverbMix = 0.0f;
    if (lookUp(3, n, value) && EqualNoCase(value, "on")) t.reverbOn = 1;
    if (lookUp(4, n, value)) ParseFloat(value, &t.reverbMix);
    // A mix of "6" becomes 0 and "-120" becomes -96.
    t.reverbMix = Clamp(t.reverbMix, -96.0f, 0.0f);
    if (lookUp(5, n, value)) ParseFloat(value, &t.reverbTime);
    t.reverbTime = Clamp(t.reverbTime, 0.001f, 3000.0f);
    TrackCount = n;
  }
  Tracks[TrackCount].file[0] = 0;
  Tracks[TrackCount].title[0] = 0;
}

}  // namespace

namespace {

// Empties the entries in use; the ones past them are empty already.
void ClearTable() {
  // One entry takes 64 + 64 + 2048 = 2176 bytes, so clearing just the used ones avoids touching
  // over a megabyte. The count must be reset only after it has sized the memset.
  if (ConfigEntryCount > 0) std::memset(ConfigTable, 0, sizeof(ConfigEntry) * size_t(ConfigEntryCount));
  ConfigEntryCount = 0;
}

}  // namespace

void ReadConfigFile(VirtualFile* file) {
  ClearTable();
  // Lines past the table's capacity are not read.
  while (!vfeof(file) && ConfigEntryCount < kConfigEntryCapacity) {
    ReadLine(file, &ConfigTable[ConfigEntryCount]);
    ++ConfigEntryCount;
  }
}

bool LoadConfig() {
  VirtualFile* file = vfopen("kova.cfg", "rb");
  // Returning here leaves the table, playlist and settings as they were.
  if (!file) return false;
  ReadConfigFile(file);
  vfclose(file);
  ApplyConfig();
  return true;
}

bool GetConfigValue(char* destination, const char* section, const char* key) {
  destination[0] = 0;
  // The first match wins, so a repeated key later in the file has no effect. The return value
  // tells an empty value from a missing key.
  for (int i = 0; i < ConfigEntryCount; ++i) {
    const ConfigEntry& e = ConfigTable[i];
    if (EqualNoCase(e.section, section) && EqualNoCase(e.key, key)) {
      std::memcpy(destination, e.value, std::strlen(e.value) + 1);
      return true;
    }
  }
  return false;
}

// A missing or unparsable number or colour keeps what Config already holds, which is the built-in
// default only on a first run or after ResetConfig.
void ApplyConfig() {
  ApplyPlaylist();
  char value[kConfigValueCapacity];
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    bool found = GetConfigValue(value, k.section, k.key);
    switch (k.type) {
      // Needs no `found` test, since GetConfigValue has already emptied `value` when the key is
      // missing.
      case ConfigType::String: CopyCut(k.text(Config), value, size_t(k.capacity)); break;
      case ConfigType::Integer:
        if (found) ParseInt(value, &(Config.*k.whole));
        break;
      case ConfigType::MinimumOne: {
        int* v = &(Config.*k.whole);
        if (found) ParseInt(value, v);
        // Applied whether or not the key was found, so "0" and "-5" both end up as 1.
        if (*v < 1) *v = 1;
        break;
      }
      case ConfigType::Float:
        if (found) ParseFloat(value, &(Config.*k.real));
        break;
      case ConfigType::Colour:
        if (found) ParseColour(value, &(Config.*k.colour));
        break;
      case ConfigType::ColourOrNone: {
        uint32_t* v = &(Config.*k.colour);
        // Tested before parsing because "none" is not hexadecimal and would leave the old colour
        // in place.
        if (found && EqualNoCase(value, "none"))
          *v = kOutroBackNone;
        else if (found)
          ParseColour(value, v);
        break;
      }
      // Values such as "1" or "yes" count as off.
      case ConfigType::Flag: Config.*k.whole = (found && EqualNoCase(value, "true")) ? 1 : 0; break;
    }
  }
}

void ResetConfig() {
  ClearTable();
  // Clears the terminator slot as well, so Tracks[0] reads as the end of an empty playlist.
  std::memset(Tracks, 0, sizeof Tracks);
  TrackCount = 0;
  Config = Defaults();
}

}  // namespace kova
