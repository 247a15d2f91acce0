// kovatool new: writes a complete small issue into a new folder, the start of an author's own.
//
// The pictures and sounds are drawn in code by the same pieces that make the demo issue; the
// fonts are the build's, carried inside the program. It packs them into the folder's kova.dat too,
// so the reader opens the issue at once, and check passes it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "art.h"
#include "carried.h"
#include "commands.h"
#include "modgen.h"
#include "platform/platform.h"

namespace kova::tool {
namespace fs = std::filesystem;

namespace {

// kova.cfg has no remark syntax of its own: a line whose first word is "#" is one entry that no
// setting or topic is named after, so the reader passes it by (check does too). Each remark
// keeps a word after the "#", since a lone "#" would take the next line's first word as its key.
const char kConfig[] =
    "# kova.cfg: one setting a line, \"section key value\"; the value runs to the end of the line.\n"
    "# Lines that start with \"# \" are remarks. Text is ISO 8859-1 (Latin-1), like the articles.\n"
    "# The splash, shown while the issue loads (400 x 240 here); the shape is its window's outline.\n"
    "!splash file splash.jpg\n"
    "!splash pause 2\n"
    "!splash shape 20,0,380,0,400,20,400,220,380,240,20,240,0,220,0,20,-1,0\n"
    "# The title picture (640 x 480): fade and pause in seconds; pause 0 skips it.\n"
    "!titlepic file title.jpg\n"
    "!titlepic fade 1.0\n"
    "!titlepic pause 4\n"
    "# The outro picture (640 x 480), shown when the reader leaves the main menu.\n"
    "!outro pic outro.jpg\n"
    "!outro pause 3\n"
    "!outro fade 1.0\n"
    "# The main menu box (its centre) and the article menu under the pages; colours are RRGGBB.\n"
    "!menu menucolor 14283C\n"
    "!menu selcolor 3C4650\n"
    "!menu x 320\n"
    "!menu y 220\n"
    "!articlemenu x 325\n"
    "!articlemenu y 455\n"
    "!articlemenu bar true\n"
    "!articlebox enable true\n"
    "# The clock: the ten digits of _clkfont.bmp, drawn with their top left corner at x, y.\n"
    "!clock x 598\n"
    "!clock y 446\n"
    "# How much the backdrop behind article pages is darkened, and the page fade in seconds.\n"
    "!backdark color 1E1E1E\n"
    "!xfade time 0.5\n"
    "!aua overflmsg true\n"
    "# F1 shows the help article; the help overlay (_help_ov.jpg) is blended in at this strength.\n"
    "!help article help.aua\n"
    "!helpoverlay fade 60\n"
    "# While you write: Space reloads the article shown from its file. Turn it off to ship.\n"
    "!dev space true\n"
    "# Sound effects: WAV, 8 or 16 bits, mono or stereo.\n"
    "!sound article article.wav\n"
    "!sound page page.wav\n"
    "!sound back back.wav\n"
    "# The playlist: file, title and dur (minutes) of each track, numbered from 1 up to 8.\n"
    "# Every track is brought to this loudness (LUFS); without the line each plays as it is.\n"
    "!music loudness -16\n"
    "!music file1 tune.mod\n"
    "!music title1 First tune\n"
    "!music dur1 1.0\n"
    "# The main menu: \"topic NAME text\" a topic, \"NAME FILE text\" an article of it (~ splits the text).\n"
    "topic start Start here\n"
    "start welcome.aua Welcome ~ your new issue\n"
    "start screens.txt A text screen ~ 80 x 25\n";

const char kWelcome[] =
    "<rem The first article: what this issue is made of. Replace it with your own.>\n"
    "<size 20><b><color FF9E2E>Your new issue</b><size 10><color 255 255 255><br><br>\n"
    "<aj>This issue was written by <font cour>kovatool new<font verdana>. Every file in its folder\n"
    "is yours to change: this article is <b>welcome.aua</b>, the menu and every setting are in\n"
    "<b>kova.cfg</b>, and the pictures around the page are the interface pictures that start with\n"
    "an underscore.<br><br>\n"
    "<b>While you write.</b> Open the issue with the reader in its folder, go to your article and\n"
    "press <i>Space</i> after each change to the file: the page is read again. A mistake in the\n"
    "markup is shown on the page with its line, and the last good version stays.<br><br>\n"
    "<b>Before you ship.</b> Run <font cour>kovatool check<font verdana> in the folder: it lists every\n"
    "problem as file, line and message. Then <font cour>kovatool pack . -o kova.dat<font verdana>\n"
    "puts the issue into one archive.<br><br>\n"
    "<center><color AACCFF>Turn the page for the markup used here.<color FFFFFF><left>\n"
    "<newpage>\n"
    "<size 16><b>The markup on one page</b><size 10><br><br>\n"
    "<aj>A tag stands between angle brackets, its name first, then its values. The words below\n"
    "use the tags named beside them; a tag with a slash ends what its name began.<br><br>\n"
    "<left><tab 40><b>bold</b><tab 220><font cour>b  /b<font verdana><br>\n"
    "<tab 40><i>italic</i><tab 220><font cour>i  /i<font verdana><br>\n"
    "<tab 40><ul>underlined</ul><tab 220><font cour>ul  /ul<font verdana><br>\n"
    "<tab 40><color 80FF80>in colour<color FFFFFF><tab 220><font cour>color RRGGBB, color R G B<font "
    "verdana><br>\n"
    "<tab 40><size 14>bigger<size 10><tab 220><font cour>size 14<font verdana><br>\n"
    "<tab 40><font cour>fixed width<font verdana><tab 220><font cour>font cour, font verdana<font "
    "verdana><br>\n"
    "<tab 40>a line break<tab 220><font cour>br<font verdana><br>\n"
    "<tab 40>a new page<tab 220><font cour>newpage<font verdana><br>\n"
    "<tab 40>alignment<tab 220><font cour>left, right, center, aj<font verdana><br><br>\n"
    "<aj>Articles are ISO 8859-1 text: save them as Latin-1, not UTF-8.<br><br>\n"
    "<right><i>good luck with your issue</i>\n";

const char kIgnore[] =
    "# Files pack leaves out of kova.dat, one glob a line (a trailing / matches folders only).\n"
    "# kova.dat files, save/, dot files and editor backups (~ .swp .bak) stay out anyway.\n"
    "# Pages written by kovatool render (ARTICLE-N.png), a site written by kovatool export:\n"
    "*-[0-9].png\n"
    "*-[0-9][0-9].png\n"
    "site/\n";

bool WriteFile(const fs::path& path, const void* bytes, size_t size) {
  std::string error;
  const bool ok = platform::WriteHostFile(path.string(), bytes, size, platform::ToolOutputRules(), &error);
  if (!ok) std::fprintf(stderr, "kovatool new: %s\n", error.c_str());
  return ok;
}

bool WriteText(const fs::path& path, const char* text) { return WriteFile(path, text, std::strlen(text)); }

const CarriedFile* Carried(const char* name) {
  for (int i = 0; i < kCarriedFileCount; ++i)
    if (!std::strcmp(kCarriedFiles[i].name, name)) return &kCarriedFiles[i];
  return nullptr;
}

// The module of the playlist, made from the carried score.
bool WriteTune(const fs::path& path) {
  const CarriedFile* score = Carried("tune.score");
  modgen::Song song;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!score || !modgen::ParseScore(std::string(score->begin, score->end), &song, &error) ||
      !modgen::WriteMod(song, &bytes, &error)) {
    std::fprintf(stderr, "kovatool new: the tune cannot be made: %s\n", error.c_str());
    return false;
  }
  return WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace

int New(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: kovatool new DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  // Nothing already there is overwritten: DIR is new or empty.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    std::fprintf(stderr, "kovatool new: %s exists and is not an empty folder: name a new one\n", argv[1]);
    return 1;
  }
  if (!fs::create_directories(dir, ec) && ec) {
    std::fprintf(stderr, "kovatool new: cannot make %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  bool ok = true;
  // The fonts first: the pictures are drawn with them.
  for (int i = 0; i < kCarriedFileCount && ok; ++i) {
    const CarriedFile& f = kCarriedFiles[i];
    if (std::strcmp(f.name, "tune.score") && std::strcmp(f.name, "help.aua"))
      ok = WriteFile(dir / f.name, f.begin, size_t(f.end - f.begin));
  }
  if (const CarriedFile* help = Carried("help.aua"); ok && help)
    ok = WriteFile(dir / "help.aua", help->begin, size_t(help->end - help->begin));
  ok = ok && demoart::IssuePictures(dir.string(), dir.string()) && demoart::EffectSounds(dir.string()) &&
       demoart::TextScreenArticle((dir / "screens.txt").string()) && WriteTune(dir / "tune.mod") &&
       WriteText(dir / "kova.cfg", kConfig) && WriteText(dir / "welcome.aua", kWelcome) &&
       WriteText(dir / ".kovaignore", kIgnore);
  // The reader opens no issue without a data archive; the loose files beside it win over its
  // entries, so what the author changes shows at once, and pack makes it new for shipping.
  if (!ok || PackFolder(dir.c_str(), (dir / "kova.dat").c_str(), false, false) != 0) return 1;
  std::printf(
      "%s: a new issue. Next:\n"
      "  kova %s              read it (Space reloads the article you edit)\n"
      "  kovatool check %s    list what is wrong, as file:line: message\n"
      "  kovatool pack %s -o %s/kova.dat   pack it again for shipping\n",
      argv[1], argv[1], argv[1], argv[1], argv[1]);
  return 0;
}

}  // namespace kova::tool
