// kovatool check: loads an issue the way the reader does and lists every problem it meets.
#include "commands.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/magazine.h"
#include "app/report.h"
#include "aua/article.h"
#include "aua/layout.h"
#include "aua/render.h"
#include "aua/viewer.h"
#include "audio/audio_library.h"
#include "audio/player.h"
#include "audio/sound_effects.h"
#include "display/framebuffer.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/clock.h"
#include "screens/menu.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/textscreen.h"
#include "session.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace kova::tool {
namespace {

// The text of a report without the frame ReportException or AUAException put around it.
std::string ReportMessage(const std::string& text) {
  size_t open = text.find('\'');
  size_t close = text.rfind('\'');
  if (open == std::string::npos || close <= open) return text;
  return text.substr(open + 1, close - open - 1);
}

// 1-based line of a byte offset in text.
int LineOf(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

bool FileOpens(const char* name) {
  if (!name || !name[0]) return false;
  VirtualFile* f = vfopen(name, "rb");
  if (!f) return false;
  vfclose(f);
  return true;
}

class Checker {
 public:
  std::vector<std::string> problems;
  std::string prefix;     // put before each captured message
  bool firstOnly = false; // keep only the first message of each capture

  void Add(const std::string& file, int line, const std::string& message) {
    std::string where = file.empty() ? "kova.cfg" : file;
    if (line > 0) where += ":" + std::to_string(line);
    // The engine reports some problems each time it meets them (a missing font on every word).
    std::string text = where + ": " + message;
    for (const std::string& p : problems)
      if (p == text) return;
    problems.push_back(text);
  }

  // Runs fn with the message boxes' echo on stderr muted; every report it makes becomes a
  // problem at file:line (line from `lineOf` applied to the message, when given).
  int Capture(const std::string& file, const std::function<void()>& fn,
              const std::function<int(const std::string&)>& lineOf) {
    const size_t before = ReportTexts().size();
    std::fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    fn();
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
    if (null >= 0) close(null);
    const std::vector<std::string>& texts = ReportTexts();
    for (size_t i = before; i < texts.size() && !(firstOnly && i > before); ++i) {
      std::string message = ReportMessage(texts[i]);
      Add(file, lineOf ? lineOf(message) : 0, prefix + message);
    }
    return static_cast<int>(texts.size() - before);
  }
  int Capture(const std::string& file, int line, const std::function<void()>& fn) {
    return Capture(file, fn, [line](const std::string&) { return line; });
  }
};

// Lines of kova.cfg: the line number of each table entry, found by reading the file again
// and pairing its non-blank lines with the entries in order.
std::vector<int> ConfigLines() {
  std::vector<int> lines(static_cast<size_t>(ConfigEntryCount), 0);
  VirtualFile* f = vfopen("kova.cfg", "rb");
  if (!f) return lines;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = vfread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  vfclose(f);
  int entry = 0, line = 1;
  size_t i = 0;
  while (i < text.size() && entry < ConfigEntryCount) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    bool blank = true;
    for (size_t k = i; k < end; ++k)
      if (!std::isspace(static_cast<unsigned char>(text[k]))) blank = false;
    if (!blank) lines[static_cast<size_t>(entry++)] = line;
    i = end + 1;
    ++line;
  }
  return lines;
}

struct ConfigView {
  std::vector<int> lines;
  // The line of the first entry of section/key, or 0.
  int LineOf(const char* section, const char* key) const {
    for (int i = 0; i < ConfigEntryCount; ++i)
      if (!strcasecmp(ConfigTable[i].section, section) && !strcasecmp(ConfigTable[i].key, key))
        return lines[static_cast<size_t>(i)];
    return 0;
  }
  bool Has(const char* section, const char* key) const {
    char value[kConfigValueCapacity];
    return GetConfigValue(value, section, key) != 0;
  }
};

bool IsMusicKey(const char* key) {
  static const char* const kForms[] = {"file%i", "title%i", "dur%i", "reverb%i", "reverb%imix", "reverb%itime"};
  for (int n = 1; n <= kMaxTracks; ++n)
    for (const char* form : kForms) {
      char name[32];
      std::snprintf(name, sizeof name, form, n);
      if (!strcasecmp(name, key)) return true;
    }
  return false;
}

bool ParsesAs(ConfigType type, const char* value) {
  int i;
  unsigned u;
  float f;
  switch (type) {
    case ConfigType::Integer:
    case ConfigType::MinimumOne: return std::sscanf(value, "%i", &i) == 1;
    case ConfigType::Float: return std::sscanf(value, "%f", &f) == 1;
    case ConfigType::Colour: return std::sscanf(value, "%X", &u) == 1;
    case ConfigType::ColourOrNone: return !strcasecmp(value, "none") || std::sscanf(value, "%X", &u) == 1;
    case ConfigType::Flag: return !strcasecmp(value, "true") || !strcasecmp(value, "false");
    case ConfigType::String: return true;
  }
  return true;
}

const char* TypeName(ConfigType type) {
  switch (type) {
    case ConfigType::Integer:
    case ConfigType::MinimumOne: return "a whole number";
    case ConfigType::Float: return "a number";
    case ConfigType::Colour: return "a hexadecimal colour";
    case ConfigType::ColourOrNone: return "a hexadecimal colour or none";
    case ConfigType::Flag: return "true or false";
    case ConfigType::String: return "text";
  }
  return "";
}

void CheckConfigLines(Checker& c, const ConfigView& cfg) {
  std::set<std::string> topics;
  for (int i = 0; i < ConfigEntryCount; ++i)
    if (!strcasecmp(ConfigTable[i].section, "topic")) {
      std::string name = ConfigTable[i].key;
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      topics.insert(name);
    }
  std::set<std::string> seen;
  for (int i = 0; i < ConfigEntryCount; ++i) {
    const ConfigEntry& e = ConfigTable[i];
    const int line = cfg.lines[static_cast<size_t>(i)];
    if (!e.section[0] && !e.key[0]) continue;  // the empty entry after a final line break
    if (e.section[0] == '#') continue;  // a remark: no setting or topic has that name
    std::string section = e.section, key = e.key;
    for (char& ch : section) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (section == "topic") {
      if (!e.value[0]) c.Add("kova.cfg", line, "topic '" + std::string(e.key) + "' has no menu text");
      if (!CountEntries(e.key)) c.Add("kova.cfg", line, "topic '" + std::string(e.key) + "' has no articles");
      continue;
    }
    if (topics.count(section)) continue;  // an article line, checked with its article
    const ConfigKey* known = nullptr;
    for (int k = 0; k < kConfigKeyCount; ++k)
      if (!strcasecmp(kConfigKeys[k].section, e.section) && !strcasecmp(kConfigKeys[k].key, e.key))
        known = &kConfigKeys[k];
    const bool music = section == "!music" && IsMusicKey(e.key);
    if (!known && !music) {
      if (section[0] == '!')
        c.Add("kova.cfg", line, "unknown setting '" + std::string(e.section) + " " + e.key + "' (the reader ignores it)");
      else
        c.Add("kova.cfg", line, "'" + std::string(e.section) + "' is neither a setting nor a topic (the reader ignores the line)");
      continue;
    }
    if (!seen.insert(section + " " + key).second) {
      c.Add("kova.cfg", line, "'" + std::string(e.section) + " " + e.key + "' appears again; the first one wins");
      continue;
    }
    if (known) {
      if (!ParsesAs(known->type, e.value))
        c.Add("kova.cfg", line, "'" + std::string(e.section) + " " + e.key + "' must be " + TypeName(known->type) +
                                    ", not '" + e.value + "' (the default is kept)");
      if (known->type == ConfigType::String && std::strlen(e.value) >= static_cast<size_t>(known->capacity))
        c.Add("kova.cfg", line, "'" + std::string(e.section) + " " + e.key + "' is longer than " +
                                    std::to_string(known->capacity - 1) + " characters and is cut");
    }
    size_t n = std::strlen(e.value);
    if (n && (e.value[n - 1] == ' ' || e.value[n - 1] == '\t' || e.value[n - 1] == '\r'))
      c.Add("kova.cfg", line, "'" + std::string(e.section) + " " + e.key +
                                  "' ends in blanks, which belong to the value");
  }
  // The playlist ends before the first track that lacks any of its three keys.
  for (int n = 1; n <= kMaxTracks; ++n) {
    char file[16], title[16], dur[16];
    std::snprintf(file, sizeof file, "file%i", n);
    std::snprintf(title, sizeof title, "title%i", n);
    std::snprintf(dur, sizeof dur, "dur%i", n);
    bool f = cfg.Has("!music", file), t = cfg.Has("!music", title), d = cfg.Has("!music", dur);
    if (f && t && d) continue;
    if (f || t || d) {
      int line = cfg.LineOf("!music", f ? file : t ? title : dur);
      c.Add("kova.cfg", line, "track " + std::to_string(n) + " needs file" + std::to_string(n) + ", title" +
                                  std::to_string(n) + " and dur" + std::to_string(n) +
                                  ": the playlist ends before it");
    }
    break;
  }
  if (TrackCount == 0)
    c.Add("kova.cfg", 0, "the playlist (!music file1, title1, dur1) is empty: with sound on the reader stops with \"Couldn't load module\"");
}

// The picture loads; when `exact` it must also be 640 x 480 (the message then is the screen's).
void CheckPicture(Checker& c, const char* name, const std::string& where, int line, const char* sizeMessage) {
  Picture p = LoadPicture(name);
  if (!p.pixels) {
    c.Add(where, line, std::string("picture '") + name + "' cannot be read");
    return;
  }
  if (sizeMessage && (p.width != kFrameWidth || p.height != kFrameHeight))
    c.Add(where, line, std::string(sizeMessage) + " ('" + name + "' is " + std::to_string(p.width) + " x " +
                           std::to_string(p.height) + ", must be 640 x 480)");
  FreePicture(p);
}

// Where in the page's text a quoted name from a message stands; the page's first line otherwise.
int LineInPage(const AuaDocument& doc, int page, const std::string& message) {
  size_t from = doc.pages[static_cast<size_t>(page)].textOffset;
  size_t to = page + 1 < doc.pageCount ? doc.pages[static_cast<size_t>(page) + 1].textOffset : doc.text.size();
  // Any quoted piece of the message that stands in the page's text (a file or face name).
  for (size_t open = message.find('\''); open != std::string::npos; open = message.find('\'', open + 1)) {
    size_t close = message.find('\'', open + 1);
    if (close == std::string::npos) break;
    if (close == open + 1) continue;
    size_t at = doc.text.find(message.substr(open + 1, close - open - 1), from);
    if (at != std::string::npos && at < to) return LineOf(doc.text, at);
  }
  return LineOf(doc.text, from);
}

// Loads the article as the viewer does and lays out every page.
void CheckArticle(Checker& c, const char* name, const std::string& cfgWhere, int cfgLine, const char* viewerMessage) {
  if (!name[0]) return;
  Article article;
  int loaded = 0;
  std::string text;
  int reports = c.Capture(
      name, [&] { loaded = LoadArticle(name, &article); },
      [&](const std::string&) {
        // The parser's text is gone after a failure: read the file again for the line.
        VirtualFile* f = vfopen(name, "rb");
        if (!f) return 0;
        char buffer[4096];
        size_t got;
        while ((got = vfread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
        vfclose(f);
        return LineOf(text, AuaErrorOffset);
      });
  if (!loaded) {
    if (!reports)
      c.Add(cfgWhere, cfgLine, std::string("article '") + name + "' cannot be loaded (the reader stops with \"" +
                                   viewerMessage + "\")");
    FreeArticle(&article);
    return;
  }
  if (article.kind == kArticleAua) {
    std::vector<uint32_t> pixels(kFramePixels);
    AuaDocument& doc = article.aua;
    for (int p = 0; p < doc.pageCount; ++p) {
      int drawn = 1;
      int n = c.Capture(
          name, [&] { drawn = RenderAUA(pixels.data(), kFrameWidth, kFrameHeight, &doc, p); },
          [&](const std::string& m) { return LineInPage(doc, p, m); });
      if (!n) n = c.Capture(name, LineInPage(doc, p, ""), [&] {
        int count = 0;
        GetLinks(&count, &doc, p);
      });
      if (!drawn && !n)
        c.Add(name, LineInPage(doc, p, ""), "page " + std::to_string(p + 1) + " of " +
                                                std::to_string(doc.pageCount) + " overflows: its text does not fit");
    }
  } else if (article.kind == kArticleTextScreens && article.pageCount < 1) {
    c.Add(name, 0, "text-screen article has no page (a page is 4000 bytes)");
  }
  FreeArticle(&article);
}

void CheckMenus(Checker& c, const ConfigView& cfg) {
  MeasureTopics(MenuPage);
  RegisterViewerScreenCalls();
  // The box's place comes from two keys: point at the one written first.
  auto firstOf = [&](const char* section) {
    int x = cfg.LineOf(section, "x"), y = cfg.LineOf(section, "y");
    return x && y ? std::min(x, y) : x ? x : y;
  };
  const int menuLine = firstOf("!menu");
  c.firstOnly = true;
  if (TopicIndex.topicCount == 0)
    c.Add("kova.cfg", 0, "no topic lines: the main menu is empty and Enter stops the reader with \"menu-index not found!\"");
  c.prefix = "the main menu box leaves the frame: ";
  c.Capture("kova.cfg", menuLine, [] { DrawMainMenu(MenuPage, 0); });
  c.prefix = "the article menu box leaves the frame: ";
  const int boxLine = firstOf("!articlemenu");
  bool boxReported = false;
  for (int t = 0; t < ConfigEntryCount && !boxReported; ++t) {
    if (strcasecmp(ConfigTable[t].section, "topic")) continue;
    const char* topic = ConfigTable[t].key;
    int count = CountEntries(topic);
    for (int sel = 0; sel < count && !boxReported; ++sel)
      if (c.Capture("kova.cfg", boxLine, [&] { DrawArticleMenu(MenuPage, sel, topic); })) boxReported = true;
  }
  c.prefix.clear();
  c.firstOnly = false;
}

void CheckMusic(Checker& c, const ConfigView& cfg) {
  if (!AudioStarted() && !StartOfflineAudio()) {
    c.Add("", 0, "the audio layer cannot start offline: music and sounds not checked");
    return;
  }
  for (int t = 0; t < TrackCount; ++t) {
    char key[16];
    std::snprintf(key, sizeof key, "file%i", t + 1);
    MusicHandle m = OpenMusic(Tracks[t].file, 0, 1000.0f, 0.0f);
    if (m.kind < 0)
      c.Add("kova.cfg", cfg.LineOf("!music", key), std::string("music '") + Tracks[t].file + "' cannot be opened");
    else
      CloseMusic(m);
  }
  if (Config.hiddenTune[0]) {
    MusicHandle m = OpenMusic(Config.hiddenTune, 0, 1000.0f, 0.0f);
    if (m.kind < 0)
      c.Add("kova.cfg", cfg.LineOf("!hidden", "tune"), std::string("music '") + Config.hiddenTune + "' cannot be opened");
    else
      CloseMusic(m);
  }
  const struct {
    const char* key;
    const char* file;
  } effects[] = {{"article", Config.soundArticle}, {"page", Config.soundPage}, {"back", Config.soundBack}};
  for (const auto& e : effects) {
    SoundEffect effect;
    if (!LoadEffect(&effect, e.file))
      c.Add("kova.cfg", cfg.LineOf("!sound", e.key),
            EffectLoadMessage(e.key) + (e.file[0] ? std::string(" ('") + e.file + "')" : " (no file named)"));
    FreeEffect(&effect);
  }
}

// The 3D outro's scene and 3VS object, loaded as start-up loads them, on an engine of their own.
void CheckOutroScene(Checker& c, const ConfigView& cfg) {
  const int line = cfg.LineOf("!outro", "3ds"), vsLine = cfg.LineOf("!outro", "3vs");
  std::string bytes;
  VirtualFile* f = vfopen(Config.outro3ds, "rb");
  if (!f) {
    c.Add("kova.cfg", line, std::string("- 3ds-file not found! ('") + Config.outro3ds + "')");
    return;
  }
  char buffer[4096];
  size_t got;
  while ((got = vfread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  vfclose(f);
  tz3Dsoftware engine(kFrameWidth, kFrameHeight, 1);
  tzTextureManager* textures = engine.CreateTextureManager();
  std::vector<unsigned char> work(kWorkBlockSize);
  int loaded = 0;
  c.Capture("kova.cfg", line, [&] {
    if (textures && CreateOutroScene(&engine, textures, work.data()))
      loaded = LoadOutroScene(bytes.data(), bytes.size(), Config.outro3ds);
  });
  if (!loaded && OutroScene.reader && OutroScene.reader->lastError)
    c.Add("kova.cfg", line, std::string("'") + Config.outro3ds + "': " + Error3DSText(OutroScene.reader->lastError));
  if (loaded && Config.outro3vs[0])
    c.Capture("kova.cfg", vsLine, [&] { LoadOutroSettings(Config.outro3vs); });
  FreeOutroScene();
  if (textures) engine.DestroyTextureManager(textures);
}

int RunCheck(Checker& c) {
  OpenDataArchive("data\\kova.dat");
  if (!DataArchiveAvailable()) {
    OpenDataArchive("kova.dat");
    if (!DataArchiveAvailable())
      c.Add("kova.dat", 0, "no data archive (data\\kova.dat or kova.dat): the reader stops with \"Datafile (kova.dat) not found!\"");
  }
  for (const char* font : kRequiredFonts) {
    const int found = CheckFontFile(font);
    if (found == kFontMissing)
      c.Add(font, 0, "font file not found (in DATA\\, the issue folder or the fonts folder): the reader stops with \"Couldn't find all needed Truetype fonts.\"");
    else if (found == kFontDamaged)
      c.Add(font, 0, "font file damaged (FreeType cannot load it): the reader stops with \"Couldn't find all needed Truetype fonts.\" naming it");
  }

  if (!LoadConfig()) {
    c.Add("kova.cfg", 0, "- config not loaded!");
    return 1;
  }
  PageOverflowNotice = 0;
  ConfigView cfg;
  cfg.lines = ConfigLines();
  CheckConfigLines(c, cfg);

  // The splash.
  {
    Picture splash = Config.splashFile[0] ? LoadPicture(Config.splashFile) : Picture{};
    if (!splash.pixels)
      c.Add("kova.cfg", cfg.LineOf("!splash", "file"), "No splash pic defined in kova.cfg or file not found!");
    FreePicture(splash);
  }

  // What the magazine loads under the splash.
  if (!AllocatePages()) {
    c.Add("", 0, "- error allocating screen page!");
    return 1;
  }
  const struct {
    const char* file;
    const char* message;
  } interfacePictures[] = {
      {"_full.jpg", "- bitmap 'full' not found!"},     {"_help1.jpg", "- bitmap 'help1' not found!"},
      {"_help2.jpg", "- bitmap 'help2' not found!"},   {"_topbar.jpg", "- bitmap 'topbar' not found!"},
      {"_help_ov.jpg", "- bitmap 'helpov' not found!"},
  };
  for (const auto& p : interfacePictures) {
    Picture picture = LoadPicture(p.file);
    if (!picture.pixels) c.Add(p.file, 0, p.message);
    FreePicture(picture);
  }
  InterfacePictures.full = LoadPicture("_full.jpg");
  InterfacePictures.help1 = LoadPicture("_help1.jpg");
  InterfacePictures.help2 = LoadPicture("_help2.jpg");
  InterfacePictures.topbar = LoadPicture("_topbar.jpg");
  InterfacePictures.helpOverlay = LoadPicture("_help_ov.jpg");
  if (!LoadClockFont())
    c.Add("_clkfont.bmp", 0, "- error loading clock-font!");
  else
    FreeClockFont();
  InitGlyphRenderer();

  if (Config.outro3ds[0]) CheckOutroScene(c, cfg);
  if (Config.outroScroller[0] && !FileOpens(Config.outroScroller))
    c.Add("kova.cfg", cfg.LineOf("!outro", "scroller"), std::string("scroller text '") + Config.outroScroller + "' not found");

  if (Config.titleFile[0] && Config.titlePause != 0)
    CheckPicture(c, Config.titleFile, "kova.cfg", cfg.LineOf("!titlepic", "file"), "Illegal width/height in titlepic!");
  if (Config.outroPic[0] && Config.outroPause != 0)
    CheckPicture(c, Config.outroPic, "kova.cfg", cfg.LineOf("!outro", "pic"), "Illegal width/height in outropic!");

  CheckMenus(c, cfg);
  CheckMusic(c, cfg);

  // Every article of every topic, then the help article.
  for (int t = 0; t < ConfigEntryCount; ++t) {
    if (strcasecmp(ConfigTable[t].section, "topic")) continue;
    for (int i = 0; i < ConfigEntryCount; ++i)
      if (!strcasecmp(ConfigTable[i].section, ConfigTable[t].key))
        CheckArticle(c, ConfigTable[i].key, "kova.cfg", cfg.lines[static_cast<size_t>(i)], "Can't load text!");
  }
  if (!Config.helpArticle[0])
    c.Add("kova.cfg", 0, "no help article (!help article): F1 stops the reader with \"Can't load help text!\"");
  else
    CheckArticle(c, Config.helpArticle, "kova.cfg", cfg.LineOf("!help", "article"), "Can't load help text!");

  FreeInterfacePictures();
  DoneGlyphRenderer();
  FreePages();
  if (AudioStarted()) StopAudio();
  return c.problems.empty() ? 0 : 1;
}

}  // namespace

int Check(int argc, char** argv) {
  const char* dir = ".";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "kovatool check: unknown option %s\nusage: kovatool check [DIR]\n", argv[i]);
      return 2;
    }
    dir = argv[i];
  }
  if (!EnterIssue(dir, "check")) return 1;
  Checker c;
  RunCheck(c);
  for (const std::string& p : c.problems) std::printf("%s\n", p.c_str());
  if (c.problems.empty()) std::printf("%s: no problems found\n", dir);
  std::fflush(stdout);
  LeaveIssue();
  return c.problems.empty() ? 0 : 1;
}

}  // namespace kova::tool
