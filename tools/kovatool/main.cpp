// kovatool: the issue maker's tool; dispatches to the subcommands of the table below.
#include <cstdio>
#include <cstring>
#include <new>

#include "commands.h"

namespace kova::tool {
namespace {

// Add a subcommand here (and its function in commands.h).
const Command kCommands[] = {
    {"new", "DIR",
     "write a complete small issue into the new folder DIR: kova.cfg with remarks, interface\n"
     "      pictures, clock digits, title and outro pictures, an AUA article, a text screen, a help\n"
     "      article, a module, the sound effects and the fonts, packed into DIR/kova.dat too, so that\n"
     "      check passes it and the reader opens it at once",
     New},
    {"pack", "DIR -o FILE [--from-utf8]",
     "write the files below DIR into the data archive FILE and print what went in and what stayed\n"
     "      out: kova.dat files, save/, dot files, editor backups (~, .swp, .bak) and what DIR's\n"
     "      .kovaignore names (one glob a line) stay out; two files that would be one entry name (names\n"
     "      ignore case) are refused; --from-utf8 converts UTF-8 articles (.aua) and kova.cfg to\n"
     "      ISO 8859-1, refusing characters outside it",
     Pack},
    {"unpack", "ARCHIVE -o DIR",
     "write every entry of the data archive ARCHIVE (CRDATA00, or RAR 2.x) as a file into the new\n"
     "      or empty folder DIR (names with \\ become folders), byte for byte as cat gives it; names\n"
     "      that would leave DIR are refused",
     Unpack},
    {"list", "FILE",
     "list the entries of a data archive (CRDATA00, or RAR 2.x): name, type, stored length, size", List},
    {"cat", "NAME", "write the file NAME as the reader finds it in the current folder to stdout", Cat},
    {"scene", "FILE.3ds [--frame F]",
     "what the engine reads from a 3DS scene and where its keyframes put it at frame F (0)", Scene},
    {"check", "[DIR] | --archive FILE",
     "load the issue in DIR (default: the current folder) as the reader does (loose files, data\\,\n"
     "      then kova.dat if there is one), or the data archive FILE alone, and list every problem as\n"
     "      \"file:line: message\", warnings for what works on this machine only; exit 1 if any",
     Check},
    {"render", "ARTICLE [--page N] [-o FILE.png]",
     "compose page N (default 1) of ARTICLE, in the current folder's issue, exactly as the article\n"
     "      viewer shows it (backdrop, top bar, page counter, article menu, clock at KOVA_LOCALTIME,\n"
     "      default 12:34) and write it as PNG (default: ARTICLE's name and the page, e.g. intro-1.png)",
     Render},
    {"play", "FILE [--seconds S] [--reverb TIME MIX] [--volume V] -o OUT.wav",
     "play the music file FILE (found as the reader finds it: loose file or archive entry of the\n"
     "      current folder; .mp3 stream, .mt2 through the plug-in, else tracker module) through the\n"
     "      engine's player and mixer, offline, for S seconds (default 10), into a 44100 Hz 16-bit\n"
     "      stereo WAV; --reverb TIME MIX (milliseconds, dB; clamped as in kova.cfg) turns the reverb\n"
     "      on, --volume V (0-100, default 100) sets the music volume",
     Play},
    {"export", "[DIR] -o SITE",
     "write the issue in DIR (default: the current folder) as a static web site into SITE:\n"
     "      index.html with the topics and articles in menu order, every AUA article through the\n"
     "      same HTML export as the viewer's S key (with its pictures), text-screen articles as\n"
     "      HTML pages in their colours",
     Export},
};

// The caller picks the stream: main passes stdout when help was asked for, so it can be piped, and
// stderr when the command line was wrong, so the text stays out of redirected output.
void Usage(FILE* out) {
  std::fprintf(out, "usage: kovatool COMMAND [ARGS]\n\ncommands:\n");
  // Only the first line of a summary gets its six-space indent from this format. Summaries that
  // run over several lines carry the same six spaces after each \n in the table, so a change of
  // indent here has to be made there too.
  for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace
}  // namespace kova::tool

// The exit status is 0 for requested help, 2 for a missing or unknown command, 1 when memory runs
// out, and otherwise whatever the chosen command returns.
int main(int argc, char** argv) {
  using namespace kova::tool;
  // This has to come first, because the comparisons below read argv[1], which is a null pointer
  // when argc is 1.
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  // Help is recognised only as the first word and before the table is searched, so a table entry
  // named "help" would never run. In "kovatool pack --help" the option goes to Pack, which counts
  // it as a stray argument and returns 2.
  if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    // The match is exact and minds case: "Pack" or "pac" finds nothing.
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // Whatever a command loads or writes, running out of memory is a message, not an abort.
    try {
      // The shift makes the command's own name its argv[0]. "kovatool list kova.dat" arrives with
      // argc 3, so List sees argc 2 and the file in argv[1], which is why the commands read their
      // arguments from index 1.
      return c.run(argc - 1, argv + 1);
    } catch (const std::bad_alloc&) {
      // The text comes from the table's literal, so no string has to be allocated just after
      // memory ran out.
      std::fprintf(stderr, "kovatool %s: out of memory\n", c.name);
      return 1;
    }
  }
  // Reached only when no name matched, since a match returns from the try or its handler.
  std::fprintf(stderr, "kovatool: unknown command \"%s\"\n", argv[1]);
  Usage(stderr);
  return 2;
}
