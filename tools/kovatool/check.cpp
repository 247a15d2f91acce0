// kovatool check: loads an issue the way the reader does and lists every problem it meets, on
// a working folder (loose files, data\, then kova.dat if there is one) or on an archive alone.
#include "commands.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/magazine.h"
#include "aua/layout.h"
#include "audio/audio_library.h"
#include "audio/music.h"
#include "audio/sound_effects.h"
#include "audio/wav.h"
#include "base/frame.h"
#include "base/report.h"
#include "check.h"
#include "config/config.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/menu.h"
#include "screens/viewer.h"
#include "session.h"
#include "text/glyph.h"
#include "text/text.h"
#include "ui/interface_pictures.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace kova::tool {

// ---------------------------------------------------------------- the list of problems

namespace {

// The cast to unsigned char matters because tolower is undefined for a negative char, which a byte
// above 0x7F is where char is signed.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

// Box and glyph reports carry their wording in text, the other kinds in message. A caller that
// needs a report's words asks here instead of choosing the field itself.
std::string Said(const ReportRecord& report) {
  return report.kind == ReportKind::Box || report.kind == ReportKind::Glyph ? report.text : report.message;
}

void Checker::Add(const std::string& file, int line, const std::string& message) {
  std::string text = file.empty() ? "kova.cfg" : file;
  if (line > 0 && explained_.count(text + ":" + std::to_string(line))) return;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": " + message;
  if (said_.insert(text).second) problems.push_back(text);
}

std::vector<ReportRecord> Checker::Capture(const std::function<void()>& fn) {
  const size_t before = ReportRecords().size();
  // The boxes' echo and later reports are the reader's words for a person; the records are
  // what check lists.
  platform::SetLogSink([](platform::LogCategory, platform::LogPriority, const char*, void*) {}, nullptr);
  fn();
  platform::SetLogSink(nullptr, nullptr);
  const std::vector<ReportRecord>& records = ReportRecords();
  return std::vector<ReportRecord>(records.begin() + static_cast<std::ptrdiff_t>(before), records.end());
}

// Marks a font as already dealt with, so that AddEngine stays quiet when the engine later fails to
// load the same file. The name is lowered because AddEngine looks it up that way.
void Checker::MissingFont(const std::string& fontFile) { fontsReported_.insert(Lower(fontFile)); }

void Checker::AddEngine(const std::string& file, int line, const ReportRecord& report,
                        const std::string& message) {
  if (report.kind == ReportKind::FontTable) return;
  if (report.kind == ReportKind::Font && !report.fontFile.empty()) {
    if (!fontsReported_.insert(Lower(report.fontFile)).second) return;
    Add(file, line, message + " (the font file " + report.fontFile + " is not in the issue)");
    return;
  }
  Add(file, line, message);
}

namespace {

// ---------------------------------------------------------------- kova.cfg

// Lines of kova.cfg: the line number of each table entry, found by reading the file again
// and pairing its non-blank lines with the entries in order.
std::vector<int> ConfigLines(const std::string& text) {
  // Starts with 0 for each entry, so an entry that finds no matching text line has "no line" in
  // the sense Add and LineOf use.
  std::vector<int> lines(static_cast<size_t>(ConfigEntryCount), 0);
  int entry = 0, line = 1;
  size_t i = 0;
  // Both limits are needed: the text may hold more non-blank lines than the table has entries, and
  // writing past ConfigEntryCount would leave the vector.
  while (i < text.size() && entry < ConfigEntryCount) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    bool blank = true;
    for (size_t k = i; k < end; ++k)
      if (!std::isspace(static_cast<unsigned char>(text[k]))) blank = false;
    if (!blank) lines[static_cast<size_t>(entry++)] = line;
    // Steps over the line break. For a last line without one, end is the text's size, so i passes
    // it and the loop ends.
    i = end + 1;
    ++line;
  }
  return lines;
}

struct ConfigView {
  std::vector<int> lines;
  // "section key" in lower case of a first line that a byte-order mark hid from the reader.
  std::string hiddenByMark;

  // The line of the first entry of section/key, or 0.
  int LineOf(const char* section, const char* key) const {
    for (int i = 0; i < ConfigEntryCount; ++i)
      if (platform::EqualNoCase(ConfigTable[i].section, section) &&
          platform::EqualNoCase(ConfigTable[i].key, key))
        return lines[static_cast<size_t>(i)];
    return 0;
  }
  bool Has(const char* section, const char* key) const {
    char value[kConfigValueCapacity];
    return GetConfigValue(value, section, key) != 0;
  }
  // The setting is missing because the mark hid it (already reported).
  bool Hidden(const char* section, const char* key) const {
    return hiddenByMark == Lower(std::string(section) + " " + key);
  }
};

// The form of kTrackKeyForms that key is (for some track 1 to 8), or -1.
int MusicKeyForm(const char* key) {
  for (int n = 1; n <= kMaxTracks; ++n)
    for (int form = 0; form < kTrackKeyCount; ++form) {
      char name[32];
      std::snprintf(name, sizeof name, kTrackKeyForms[form], n);
      if (platform::EqualNoCase(name, key)) return form;
    }
  return -1;
}

// The words are made to follow "must be" in CheckValue's message. A type added to ConfigType needs
// its own case here, or the message has a gap where the empty string lands.
const char* TypeName(ConfigType type) {
  switch (type) {
    case ConfigType::Integer:
    case ConfigType::MinimumOne: return "a whole number";
    case ConfigType::Float: return "a number";
    case ConfigType::Colour: return "a hexadecimal colour RRGGBB";
    case ConfigType::ColourOrNone: return "a hexadecimal colour RRGGBB or none";
    case ConfigType::Flag: return "true or false";
    case ConfigType::String: return "text";
  }
  return "";
}

// Whether the value is wholly of its type (trailing blanks aside, which have their own
// message); otherwise what the reader makes of it.
bool ParsesWholly(ConfigType type, const std::string& raw, std::string* readerTakes) {
  std::string value = raw;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
    value.pop_back();
  const char* v = value.c_str();
  int used = 0, i = 0;
  unsigned u = 0;
  float f = 0;
  auto result = [&](int got, const std::string& as) {
    if (got == 1 && used == static_cast<int>(value.size())) return true;
    *readerTakes = got == 1 ? "the reader reads it as " + as : "the default is kept";
    return false;
  };
  switch (type) {
    case ConfigType::Integer:
    case ConfigType::MinimumOne: {
      int got = std::sscanf(v, "%i%n", &i, &used);
      return result(got, std::to_string(i));
    }
    case ConfigType::Float: {
      int got = std::sscanf(v, "%f%n", &f, &used);
      char text[32];
      std::snprintf(text, sizeof text, "%g", f);
      bool ok = result(got, text);
      if (!ok && value.find(',') != std::string::npos) *readerTakes += "; write a decimal point, not a comma";
      return ok;
    }
    case ConfigType::ColourOrNone:
      if (platform::EqualNoCase(v, "none")) return true;
      [[fallthrough]];
    case ConfigType::Colour: {
      int got = std::sscanf(v, "%X%n", &u, &used);
      char text[16];
      std::snprintf(text, sizeof text, "%06X", u);
      return result(got, text);
    }
    case ConfigType::Flag:
      if (platform::EqualNoCase(v, "true") || platform::EqualNoCase(v, "false")) return true;
      *readerTakes = "the reader takes it as false";
      return false;
    case ConfigType::String: return true;
  }
  return true;
}

void CheckValue(Checker& c, int line, const ConfigEntry& e, ConfigType type, int capacity) {
  const std::string name = std::string(e.section) + " " + e.key;
  std::string takes;
  if (!ParsesWholly(type, e.value, &takes))
    c.Add("kova.cfg", line,
          "'" + name + "' must be " + TypeName(type) + ", not '" + e.value + "' (" + takes + ")");
  if (type == ConfigType::String && capacity > 0 && std::strlen(e.value) >= static_cast<size_t>(capacity))
    c.Add("kova.cfg", line,
          "'" + name + "' is longer than " + std::to_string(capacity - 1) + " characters and is cut");
}

// What the section holds, as the expected part of a message about an unknown setting.
std::string KeysOfSection(const std::string& section) {
  // The section is compared exactly, so the caller must pass it in lower case. The !music keys are
  // numbered forms matched by MusicKeyForm, which is why their list is written out by hand.
  std::string keys;
  for (int k = 0; k < kConfigKeyCount; ++k)
    if (section == kConfigKeys[k].section) keys += std::string(keys.empty() ? "" : ", ") + kConfigKeys[k].key;
  if (section == "!music") keys = "fileN, titleN, durN, reverbN, reverbNmix, reverbNtime (N from 1 to 8)";
  if (keys.empty()) return "no setting has the section '" + section + "' (see kova-issue(5))";
  return "expected one of " + section + " " + keys;
}

void CheckConfigLines(Checker& c, ConfigView& cfg, bool byteOrderMark) {
  std::set<std::string> topics;
  for (int i = 0; i < ConfigEntryCount; ++i)
    if (platform::EqualNoCase(ConfigTable[i].section, "topic")) topics.insert(Lower(ConfigTable[i].key));
  std::set<std::string> seen;
  for (int i = 0; i < ConfigEntryCount; ++i) {
    const ConfigEntry& e = ConfigTable[i];
    const int line = cfg.lines[static_cast<size_t>(i)];
    if (!e.section[0] && !e.key[0]) continue;  // the empty entry after a final line break
    if (e.section[0] == '#') continue;         // a remark: no setting or topic has that name
    const std::string section = Lower(e.section), key = Lower(e.key);
    if (i == 0 && byteOrderMark) {
      // Reported with the mark: note what it hid, so its absence is not reported again.
      cfg.hiddenByMark = section.substr(std::min<size_t>(3, section.size())) + " " + key;
      continue;
    }
    if (section == "topic") {
      if (!e.value[0]) c.Add("kova.cfg", line, "topic '" + std::string(e.key) + "' has no menu text");
      if (!CountEntries(e.key)) c.Add("kova.cfg", line, "topic '" + std::string(e.key) + "' has no articles");
      continue;
    }
    if (topics.count(section)) continue;  // an article line, checked with its article
    const ConfigKey* known = nullptr;
    for (int k = 0; k < kConfigKeyCount; ++k)
      if (platform::EqualNoCase(kConfigKeys[k].section, e.section) &&
          platform::EqualNoCase(kConfigKeys[k].key, e.key))
        known = &kConfigKeys[k];
    const int musicForm = section == "!music" ? MusicKeyForm(e.key) : -1;
    if (!known && musicForm < 0) {
      if (section[0] == '!')
        c.Add("kova.cfg", line,
              "unknown setting '" + std::string(e.section) + " " + e.key + "' (the reader ignores it); " +
                  KeysOfSection(section));
      else
        c.Add("kova.cfg", line,
              "'" + std::string(e.section) +
                  "' is neither a setting nor a topic (the reader ignores the line)");
      continue;
    }
    if (!seen.insert(section + " " + key).second) {
      c.Add("kova.cfg", line,
            "'" + std::string(e.section) + " " + e.key + "' appears again; the first one wins");
      continue;
    }
    if (known) {
      CheckValue(c, line, e, known->type, known->capacity);
    } else if (musicForm <= 1) {
      CheckValue(c, line, e, ConfigType::String, kTrackNameCapacity);
    } else if (musicForm == 3) {
      if (!platform::EqualNoCase(e.value, "on") && !platform::EqualNoCase(e.value, "off"))
        c.Add("kova.cfg", line,
              "'" + std::string(e.section) + " " + e.key + "' must be on or off, not '" + e.value +
                  "' (the reader takes it as off)");
    } else {
      CheckValue(c, line, e, ConfigType::Float, 0);
    }
    size_t n = std::strlen(e.value);
    if (n && (e.value[n - 1] == ' ' || e.value[n - 1] == '\t' || e.value[n - 1] == '\r')) {
      // A file name with blanks behind it is not found: this is why, so nothing more is said.
      c.Add("kova.cfg", line,
            "'" + std::string(e.section) + " " + e.key + "' ends in blanks, which belong to the value" +
                (known && known->type == ConfigType::String ? " (a file of that name is not found)" : ""));
      c.Explain("kova.cfg", line);
    }
  }
  // The playlist ends before the first track that lacks any of its three keys.
  for (int n = 1; n <= kMaxTracks; ++n) {
    char file[16], title[16], dur[16];
    std::snprintf(file, sizeof file, "file%i", n);
    std::snprintf(title, sizeof title, "title%i", n);
    std::snprintf(dur, sizeof dur, "dur%i", n);
    bool f = cfg.Has("!music", file), t = cfg.Has("!music", title), d = cfg.Has("!music", dur);
    if (f && t && d) continue;
    if ((f || t || d) && !cfg.Hidden("!music", file) && !cfg.Hidden("!music", title) &&
        !cfg.Hidden("!music", dur)) {
      int line = cfg.LineOf("!music", f ? file : t ? title : dur);
      c.Add("kova.cfg", line,
            "track " + std::to_string(n) + " needs file" + std::to_string(n) + ", title" + std::to_string(n) +
                " and dur" + std::to_string(n) + ": the playlist ends before it");
    }
    break;
  }
  if (TrackCount == 0 && cfg.hiddenByMark.rfind("!music ", 0) != 0)
    c.Add("kova.cfg", 0,
          "the playlist (!music file1, title1, dur1) is empty: with sound on the reader stops with "
          "\"Couldn't load module\"");
}

// ---------------------------------------------------------------- fonts

// Where the reader finds a font file: in the issue (data\ or the name itself), in the
// machine's fonts folder (*path then says where), or nowhere.
enum class FontPlace { Issue, Machine, Nowhere };
// Tries the places in order and closes the file again at once. The path is written only when
// neither issue name opens, so it is of use only with Machine; there its backslashes are turned
// into slashes, after the open that needed them.
FontPlace FindFont(const char* name, std::string* path) {
  VirtualFile* f = nullptr;
  for (std::string candidate : {std::string("DATA\\") + name, std::string(name)})
    if ((f = OpenFontFile(candidate.c_str()))) {
      vfclose(f);
      return FontPlace::Issue;
    }
  *path = WindowsFolderPath + "\\fonts\\" + name;
  if ((f = OpenFontFile(path->c_str()))) {
    vfclose(f);
    std::replace(path->begin(), path->end(), '\\', '/');
    return FontPlace::Machine;
  }
  return FontPlace::Nowhere;
}

void CheckRequiredFonts(Checker& c) {
  for (const char* font : kRequiredFonts) {
    std::string path;
    if (CheckFontFile(font) == kFontDamaged) {
      c.MissingFont(font);
      c.Add(font, 0,
            "font file damaged (FreeType cannot load it): the reader stops with \"Couldn't find all needed "
            "Truetype fonts.\" naming it");
      continue;
    }
    switch (FindFont(font, &path)) {
      case FontPlace::Issue: break;
      case FontPlace::Machine:
        c.Add(font, 0,
              "warning: taken from this machine's fonts folder (" + path +
                  "), not from the issue: where it is missing the reader stops with \"Couldn't find all "
                  "needed Truetype fonts.\"; expected it in the issue (or data\\)");
        break;
      case FontPlace::Nowhere:
        c.MissingFont(font);
        c.Add(font, 0,
              "font file not found (as data\\" + std::string(font) + ", " + font +
                  " or in the fonts folder): the reader stops with \"Couldn't find all needed Truetype "
                  "fonts.\"");
        break;
    }
  }
}

// Fonts the articles loaded that only this machine has.
void CheckArticleFonts(Checker& c) {
  for (int i = 0; i < LoadedFontCount(); ++i) {
    const std::string file = LoadedFontName(i);
    bool required = false;
    for (const char* font : kRequiredFonts) required |= platform::EqualNoCase(font, file.c_str());
    std::string path;
    if (required || FindFont(file.c_str(), &path) != FontPlace::Machine) continue;
    auto use = c.fontFirstUse.find(Lower(file));
    std::string where = use == c.fontFirstUse.end() ? file : use->second.first;
    int line = use == c.fontFirstUse.end() ? 0 : use->second.second;
    c.Add(where, line,
          "warning: the font " + file + " is taken from this machine's fonts folder (" + path +
              "), not from the issue: elsewhere the reader stops with \"can't load font\"; expected it in "
              "the issue (or data\\)");
  }
}

// ---------------------------------------------------------------- pictures

// The picture loads; when `exact` it must also be 640 x 480 (the message then is the screen's).
void CheckPicture(Checker& c, const char* name, int line, const char* sizeMessage) {
  CheckNameIsPortable(c, "kova.cfg", line, name);
  Picture p = LoadPicture(name);
  if (!p.pixels) {
    const std::string problem = PictureProblem(name);
    c.Add("kova.cfg", line,
          std::string("picture '") + name + "' cannot be read" +
              (problem.empty() ? "" : ": it is not a picture KOVA can read (" + problem + ")"));
    return;
  }
  if (sizeMessage && (p.width != kFrameWidth || p.height != kFrameHeight))
    c.Add("kova.cfg", line,
          std::string(sizeMessage) + " ('" + name + "' is " + std::to_string(p.width) + " x " +
              std::to_string(p.height) + ", must be 640 x 480)");
  FreePicture(p);
}

void CheckInterfacePictures(Checker& c) {
  for (const InterfacePictureFile& f : kInterfacePictureFiles) {
    Picture p = LoadPicture(f.file);
    if (!p.pixels)
      c.Add(f.file, 0, f.missingMessage);
    else if (p.width != f.width || p.height != f.height)
      c.Add(f.file, 0,
            "is " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", expected " +
                std::to_string(f.width) + " x " + std::to_string(f.height) +
                ": the screens draw it at that size, so the layout breaks");
    FreePicture(p);
  }
}

// The digit strip, and whether the clock it makes fits where kova.cfg puts it.
void CheckClock(Checker& c, const ConfigView& cfg) {
  if (!LoadClockFont()) {
    Picture p = LoadPicture("_clkfont.bmp");
    c.Add("_clkfont.bmp", 0,
          p.pixels
              ? "- error loading clock-font! (the digit strip must be a BMP; this is another kind of picture)"
              : "- error loading clock-font!");
    FreePicture(p);
    return;
  }
  const int dw = ClockFont.digitWidth, dh = ClockFont.digitHeight;
  FreeClockFont();
  const int x = Config.clockX, y = Config.clockY, width = 4 * dw + 5;
  const int lineX = cfg.LineOf("!clock", "x"), lineY = cfg.LineOf("!clock", "y");
  if (x >= 0 && y >= 0 && int64_t{x} + width < kFrameWidth && int64_t{y} + dh + 1 < kFrameHeight) {
    // Article pages restore the clock's ground from the help bar before each drawing; above
    // the bar nothing does, and the digits are added onto themselves until they are white.
    if (y < kFrameHeight - 80)
      c.Add("kova.cfg", lineY ? lineY : lineX,
            "the clock at y " + std::to_string(y) +
                " stands above the help bar (rows 400 to 479): on article pages "
                "its digits are added onto themselves each frame and turn white; expected y from 400 to " +
                std::to_string(kFrameHeight - dh - 2));
    return;
  }
  const bool xWrong = x < 0 || int64_t{x} + width >= kFrameWidth;
  const int line = xWrong ? (lineX ? lineX : lineY) : (lineY ? lineY : lineX);
  const std::string what =
      "the clock (digits of " + std::to_string(dw) + " x " + std::to_string(dh) + " from _clkfont.bmp, " +
      std::to_string(width) + " pixels wide) does not fit at " + std::to_string(x) + ", " +
      std::to_string(y) + " and is not drawn; expected x from 0 to " +
      std::to_string(kFrameWidth - width - 1) + " and y from 0 to " + std::to_string(kFrameHeight - dh - 2);
  if (line)
    c.Add("kova.cfg", line, what);
  else
    c.Add("_clkfont.bmp", 0, what + " (set !clock x and y in kova.cfg, or use narrower digits)");
}

// ---------------------------------------------------------------- menus

void CheckMenus(Checker& c, const ConfigView& cfg, const Frame& page) {
  MeasureTopics(page);
  // The box's place comes from two keys: point at the one written first.
  auto firstOf = [&](const char* section) {
    int x = cfg.LineOf(section, "x"), y = cfg.LineOf(section, "y");
    return x && y ? std::min(x, y) : x ? x : y;
  };
  if (TopicIndex.topicCount == 0)
    c.Add("kova.cfg", 0,
          "no topic lines: the main menu is empty and Enter stops the reader with \"menu-index not found!\"");
  // A box that leaves the frame is the area check's report; anything else (a font) is its own.
  auto report = [&](const std::vector<ReportRecord>& reports, int line, const char* box) {
    bool boxReported = false;
    for (const ReportRecord& r : reports) {
      if (r.kind == ReportKind::Area) {
        if (!boxReported) c.Add("kova.cfg", line, std::string(box) + " leaves the frame: " + r.message);
        boxReported = true;
      } else {
        c.AddEngine("kova.cfg", 0, r);
      }
    }
    return boxReported;
  };
  report(c.Capture([&] { DrawMainMenu(page, 0); }), firstOf("!menu"), "the main menu box");
  const int boxLine = firstOf("!articlemenu");
  bool boxReported = false;
  for (int t = 0; t < ConfigEntryCount && !boxReported; ++t) {
    if (!platform::EqualNoCase(ConfigTable[t].section, "topic")) continue;
    const char* topic = ConfigTable[t].key;
    int count = CountEntries(topic);
    for (int sel = 0; sel < count && !boxReported; ++sel)
      boxReported =
          report(c.Capture([&] { DrawArticleMenu(page, sel, topic); }), boxLine, "the article menu box");
  }
}

// ---------------------------------------------------------------- music and sounds

// Why a sound effect does not load, in the words of the WAV reader.
std::string EffectReason(const char* file) {
  // Called only after LoadEffect has failed. It repeats the steps one at a time, finding the file
  // and then parsing it; if both succeed, the refusal must have come from the audio layer.
  std::string bytes;
  if (!ReadIssueFile(file, &bytes)) return "not found";
  WavSound sound;
  std::string error;
  if (!ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &sound, &error))
    return error.empty() ? "not a WAV file" : error;
  return "the audio layer refuses it";
}

// A music file that does not open: missing, or what it is not.
std::string MusicFailure(const char* file) {
  const std::string problem = MusicProblem(file);
  return problem.empty() ? std::string("music '") + file + "' cannot be opened" : problem;
}

void CheckMusic(Checker& c, const ConfigView& cfg) {
  if (!AudioStarted() && !StartOfflineAudio()) {
    c.Add("", 0, "the audio layer cannot start offline: music and sounds not checked");
    return;
  }
  for (int t = 0; t < TrackCount; ++t) {
    char key[16];
    std::snprintf(key, sizeof key, "file%i", t + 1);
    const int line = cfg.LineOf("!music", key);
    CheckNameIsPortable(c, "kova.cfg", line, Tracks[t].file);
    MusicHandle m = OpenMusic(Tracks[t].file, 0, 1000.0f, 0.0f);
    if (m.kind == MusicKind::None)
      c.Add("kova.cfg", line, MusicFailure(Tracks[t].file));
    else
      CloseMusic(m);
  }
  if (Config.hiddenTune[0]) {
    const int line = cfg.LineOf("!hidden", "tune");
    CheckNameIsPortable(c, "kova.cfg", line, Config.hiddenTune);
    MusicHandle m = OpenMusic(Config.hiddenTune, 0, 1000.0f, 0.0f);
    if (m.kind == MusicKind::None)
      c.Add("kova.cfg", line, MusicFailure(Config.hiddenTune));
    else
      CloseMusic(m);
  }
  for (const SoundEffectSlot& e : kSoundEffects) {
    const char* file = Config.*e.file;
    const int line = cfg.LineOf("!sound", e.key);
    CheckNameIsPortable(c, "kova.cfg", line, file);
    SoundEffect effect;
    if (!LoadEffect(&effect, file) && !cfg.Hidden("!sound", e.key))
      c.Add("kova.cfg", line,
            EffectLoadMessage(e.key) + (file[0] ? std::string(" ('") + file + "': " + EffectReason(file) + ")"
                                                : " (no file named)"));
    FreeEffect(&effect);
  }
}

// The 3D outro's scene and 3VS object, loaded as start-up loads them, on an engine of their own.
void CheckOutroScene(Checker& c, const ConfigView& cfg) {
  const int line = cfg.LineOf("!outro", "3ds"), vsLine = cfg.LineOf("!outro", "3vs");
  std::string bytes;
  if (!ReadIssueFile(Config.outro3ds, &bytes)) {
    c.Add("kova.cfg", line, std::string("- 3ds-file not found! ('") + Config.outro3ds + "')");
    return;
  }
  CheckNameIsPortable(c, "kova.cfg", line, Config.outro3ds);
  CheckNameIsPortable(c, "kova.cfg", vsLine, Config.outro3vs);
  tz3Dsoftware engine(kFrameWidth, kFrameHeight, 1);
  tzTextureManager* textures = engine.CreateTextureManager();
  std::vector<unsigned char> work(kWorkBlockSize);
  int loaded = 0;
  for (const ReportRecord& r : c.Capture([&] {
         if (textures && CreateOutroScene(&engine, textures, work.data()))
           loaded = LoadOutroScene(bytes.data(), bytes.size(), Config.outro3ds);
       }))
    c.AddEngine("kova.cfg", line, r);
  if (!loaded && OutroScene.reader && OutroScene.reader->lastError)
    c.Add("kova.cfg", line,
          std::string("'") + Config.outro3ds + "': " + Error3DSText(OutroScene.reader->lastError));
  if (loaded && Config.outro3vs[0])
    for (const ReportRecord& r : c.Capture([&] { LoadOutroSettings(Config.outro3vs); }))
      c.AddEngine("kova.cfg", vsLine, r);
  FreeOutroScene();
  if (textures) engine.DestroyTextureManager(textures);
}

// Entries of the archive that the reader cannot tell apart (names meet without regard to case,
// with "/" as "\\" and "a\\.." folded): it finds only the first. One pass over a hash table, so a
// 1e6-entry archive is checked in moments. Names that climb above the issue are never found.
void CheckArchiveNames(Checker& c, const std::string& archive) {
  std::unordered_map<std::string, size_t> first;
  first.reserve(Archive.directory.size());
  for (size_t i = 0; i < Archive.directory.size(); ++i) {
    const std::string name = Archive.directory[i].name;
    const std::string key = EntryKey(name.c_str());
    if (key.empty()) {
      c.Add(archive, 0,
            "entry '" + name +
                "' is absolute, has a drive letter or climbs above the issue with '..': "
                "the reader never finds it");
      continue;
    }
    auto [at, fresh] = first.emplace(key, i);
    if (fresh) continue;
    const std::string earlier = Archive.directory[at->second].name;
    c.Add(archive, 0,
          "entries '" + earlier + "' and '" + name + "' " +
              (platform::EqualNoCase(earlier.c_str(), name.c_str()) ? "differ only in case"
                                                                    : "are one name to the reader") +
              ": the reader finds only the first");
  }
}

// Links in the issue folder that lead out of it, and files that are no regular files: the reader
// treats them as missing and pack leaves them out. A font linked into the system's font folders
// is read (issues made on a desktop often do that).
void CheckLinks(Checker& c) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string root = platform::AbsolutePath(".");
  const std::string base = root == "/" ? "/" : root + "/";
  for (auto it = fs::recursive_directory_iterator(".", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code kind;
    const std::string name = it->path().lexically_relative(".").generic_string();
    if (it->is_symlink(kind)) {
      const std::string real = platform::AbsolutePath(it->path().string());
      const bool inside = real.compare(0, base.size(), base) == 0;
      const std::string lower = Lower(name);
      const bool font = lower.size() > 4 && (lower.compare(lower.size() - 4, 4, ".ttf") == 0 ||
                                             lower.compare(lower.size() - 4, 4, ".ttc") == 0 ||
                                             lower.compare(lower.size() - 4, 4, ".otf") == 0);
      if (!inside && !(font && platform::InSystemFontFolder(real)))
        c.Add(name, 0, "warning: " + name + " is a link out of the issue: it will not be shown or packed");
      continue;
    }
    if (it->is_directory(kind) || it->is_regular_file(kind)) continue;
    c.Add(
        name, 0,
        "warning: " + name + " is no regular file (a FIFO, device or socket): it will not be read or packed");
  }
}

// ---------------------------------------------------------------- the whole issue

void RunCheck(Checker& c, const std::string& archiveName) {
  CheckArchiveNames(c, archiveName);
  CheckLinks(c);
  CheckRequiredFonts(c);

  std::string cfgText;
  if (!ReadIssueFile("kova.cfg", &cfgText) || !LoadConfig()) {
    c.Add("kova.cfg", 0, "- config not loaded!");
    return;
  }
  PageOverflowNotice = 0;
  ConfigView cfg;
  cfg.lines = ConfigLines(cfgText);
  const bool mark = ExamineEncoding(cfgText).byteOrderMark;
  CheckConfigLines(c, cfg, mark);
  if (mark) {
    std::string first =
        ConfigEntryCount > 0 ? std::string(ConfigTable[0].section + 3) + " " + ConfigTable[0].key : "";
    c.Add("kova.cfg", 1,
          "the file starts with a UTF-8 byte-order mark (the invisible bytes EF BB BF), which the "
          "reader takes as part of the first word, so it does not see '" +
              first +
              "'; kova.cfg is "
              "ISO 8859-1 (Latin-1): save it as ISO 8859-1 without the mark");
  } else {
    CheckEncoding(c, "kova.cfg", cfgText, "kova.cfg and the articles");
  }

  // The splash.
  {
    const int line = cfg.LineOf("!splash", "file");
    CheckNameIsPortable(c, "kova.cfg", line, Config.splashFile);
    Picture splash = Config.splashFile[0] ? LoadPicture(Config.splashFile) : Picture{};
    if (!splash.pixels && !cfg.Hidden("!splash", "file"))
      c.Add("kova.cfg", line, "No splash pic defined in kova.cfg or file not found!");
    FreePicture(splash);
  }

  // What the magazine loads under the splash.
  FramePage page;  // the menus are drawn into it as the reader draws them
  if (!page.Allocate()) {
    c.Add("", 0, "- error allocating screen page!");
    return;
  }
  CheckInterfacePictures(c);
  InterfacePictures.full = LoadPicture("_full.jpg");
  InterfacePictures.help1 = LoadPicture("_help1.jpg");
  InterfacePictures.help2 = LoadPicture("_help2.jpg");
  InterfacePictures.topbar = LoadPicture("_topbar.jpg");
  InterfacePictures.helpOverlay = LoadPicture("_help_ov.jpg");
  CheckClock(c, cfg);
  InitGlyphRenderer();

  if (Config.outro3ds[0]) CheckOutroScene(c, cfg);
  if (Config.outroScroller[0]) {
    const int line = cfg.LineOf("!outro", "scroller");
    std::string scroller;
    if (!ReadIssueFile(Config.outroScroller, &scroller))
      c.Add("kova.cfg", line, std::string("scroller text '") + Config.outroScroller + "' not found");
    else {
      CheckNameIsPortable(c, "kova.cfg", line, Config.outroScroller);
      CheckEncoding(c, Config.outroScroller, scroller, "texts");
    }
  }

  if (Config.titleFile[0] && Config.titlePause != 0)
    CheckPicture(c, Config.titleFile, cfg.LineOf("!titlepic", "file"), "Illegal width/height in titlepic!");
  if (Config.outroPic[0] && Config.outroPause != 0)
    CheckPicture(c, Config.outroPic, cfg.LineOf("!outro", "pic"), "Illegal width/height in outropic!");

  CheckMenus(c, cfg, page.frame());
  CheckMusic(c, cfg);

  // Every article of every topic, then the help article.
  for (int t = 0; t < ConfigEntryCount; ++t) {
    if (!platform::EqualNoCase(ConfigTable[t].section, "topic")) continue;
    for (int i = 0; i < ConfigEntryCount; ++i)
      if (platform::EqualNoCase(ConfigTable[i].section, ConfigTable[t].key))
        CheckArticle(c, ConfigTable[i].key, cfg.lines[static_cast<size_t>(i)], "Can't load text!");
  }
  if (!Config.helpArticle[0]) {
    if (!cfg.Hidden("!help", "article"))
      c.Add("kova.cfg", 0,
            "no help article (!help article): F1 stops the reader with \"Can't load help text!\"");
  } else {
    CheckArticle(c, Config.helpArticle, cfg.LineOf("!help", "article"), "Can't load help text!");
  }
  CheckArticleFonts(c);

  FreeInterfacePictures();
  DoneGlyphRenderer();
  if (AudioStarted()) StopAudio();
}

// An empty folder of our own to check an archive from, so that no loose file is found.
struct EmptyFolder {
  // Stays empty if the folder could not be made, which Check tests before it uses the folder.
  std::string path;
  EmptyFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kovatool-check-XXXXXX";
    // mkdtemp writes the final name over the six X letters, so it needs a writable buffer that
    // ends in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) path = name.data();
  }
  ~EmptyFolder() {
    // rmdir removes only an empty folder, so nothing that ended up inside would be deleted with
    // it.
    if (!path.empty()) rmdir(path.c_str());
  }
};

}  // namespace

int Check(int argc, char** argv) {
  const char* dir = nullptr;
  const char* archive = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--archive") && i + 1 < argc && !archive) {
      archive = argv[++i];
    } else if (argv[i][0] == '-' || dir) {
      std::fprintf(stderr,
                   "kovatool check: unknown argument %s\nusage: kovatool check [DIR] | --archive FILE\n",
                   argv[i]);
      return 2;
    } else {
      dir = argv[i];
    }
  }
  if (archive && dir) {
    std::fprintf(stderr, "kovatool check: give a folder or --archive FILE, not both\n");
    return 2;
  }
  std::string archivePath, archiveName;
  EmptyFolder empty;
  if (archive) {
    char resolved[PATH_MAX];
    if (!realpath(archive, resolved)) {
      std::fprintf(stderr, "kovatool check: cannot open %s: %s\n", archive, std::strerror(errno));
      return 1;
    }
    archivePath = resolved;
    archiveName = archive;
    if (empty.path.empty()) {
      std::fprintf(stderr, "kovatool check: cannot make a folder to check %s from\n", archive);
      return 1;
    }
    dir = empty.path.c_str();
  }
  if (!dir) dir = ".";
  if (!EnterIssue(dir, "check")) return 1;
  // As the reader: data\kova.dat, else kova.dat; without either the loose files are the issue.
  if (archive) {
    OpenDataArchive(archivePath.c_str());
    if (!DataArchiveAvailable()) {
      std::fprintf(stderr, "kovatool check: %s is no data archive\n", archive);
      LeaveIssue();
      return 1;
    }
  } else {
    const char* opened = OpenIssueArchive();
    archiveName = opened ? opened : kIssueArchiveNames[1];
  }
  const bool haveArchive = DataArchiveAvailable();
  Checker c;
  RunCheck(c, archiveName);
  // Names come from the issue: control characters are shown, never sent to the terminal.
  for (const std::string& p : c.problems) std::printf("%s\n", platform::PrintableName(p).c_str());
  const std::string what = archive ? std::string(archive) : std::string(dir);
  // Loose files are checked as they will ship; the reader itself still needs the archive.
  if (c.problems.empty())
    std::printf("%s: no problems found%s\n", what.c_str(),
                haveArchive ? "" : " (no kova.dat yet: the reader needs one, kovatool pack writes it)");
  std::fflush(stdout);
  LeaveIssue();
  return c.problems.empty() ? 0 : 1;
}

}  // namespace kova::tool
