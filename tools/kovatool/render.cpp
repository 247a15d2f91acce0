// kovatool render: one article page composed exactly as the article viewer shows it, as a PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/magazine.h"
#include "aua/article.h"
#include "aua/layout.h"
#include "audio/music.h"
#include "base/frame.h"
#include "base/report.h"
#include "commands.h"
#include "config/config.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/viewer.h"
#include "session.h"
#include "vfs/archive.h"

namespace kova::tool {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: kovatool render ARTICLE [--page N] [-o FILE.png]\n");
  return 2;
}

// The topic line and the article's place in it; false when no topic lists the article.
bool FindArticle(const char* file, int* topicLine, int* index) {
  for (int t = 0; t < ConfigEntryCount; ++t) {
    if (!platform::EqualNoCase(ConfigTable[t].section, "topic")) continue;
    // The topic line's key names the section that holds its articles, so each topic needs another
    // pass over the whole table. Only lines of that section are counted, which makes the index
    // zero-based: an article on the section's third line gives 2. The first topic that lists the
    // file wins.
    int n = 0;
    for (int i = 0; i < ConfigEntryCount; ++i) {
      if (!platform::EqualNoCase(ConfigTable[i].section, ConfigTable[t].key)) continue;
      if (platform::EqualNoCase(ConfigTable[i].key, file)) {
        *topicLine = t;
        *index = n;
        return true;
      }
      ++n;
    }
  }
  return false;
}

int RenderPage(const char* name, int pageNumber, const std::string& out) {
  OpenIssueArchive();
  if (!LoadConfig()) {
    std::fprintf(stderr, "kovatool render: - config not loaded! (no kova.cfg here)\n");
    return 1;
  }
  PageOverflowNotice = Config.auaOverflowMsg;
  SoundOn = 0;
  // Taken after the configuration is loaded, so only reports raised from here on count against the
  // page.
  const int reports = ReportCount();
  int status = 1;
  // Declared ahead of all the branches because FreeArticle below runs on every path from here,
  // even when nothing was loaded.
  Article article;
  if (InitMagazine()) {
    int topicLine = -1, index = -1;
    // The help article needs no topic. Its topicLine stays -1, so the table must not be indexed
    // with it below; it is composed with an empty topic and index -1.
    const bool help = platform::EqualNoCase(name, Config.helpArticle);
    if (!help && !FindArticle(name, &topicLine, &index)) {
      std::fprintf(stderr, "kovatool render: no topic of kova.cfg lists '%s' (kovatool check finds why)\n",
                   name);
    } else if (!LoadArticle(name, &article)) {
      std::fprintf(stderr, "kovatool render: '%s' cannot be loaded (kovatool check finds why)\n", name);
    } else if (pageNumber < 1 || pageNumber > article.pageCount) {
      std::fprintf(stderr, "kovatool render: '%s' has pages 1 to %d, not %d\n", name, article.pageCount,
                   pageNumber);
    } else {
      // Pages count from 1 on the command line and from 0 in the article: --page 2 sets 1.
      article.currentPage = pageNumber - 1;
      const char* topic = help ? "" : ConfigTable[topicLine].key;
      ComposeArticlePage(Magazine.pages.article, &article, help ? -1 : index, topic);
      std::string error;
      // A page that raised a report is not written, so a file already at the output path stays as
      // it was.
      if (ReportCount() != reports) {
        // the report went to stderr already
      } else if (!platform::WritePngFile(out, Magazine.pages.article.pixels, kFrameWidth, kFrameHeight, false,
                                         platform::ToolOutputRules(), &error)) {
        std::fprintf(stderr, "kovatool render: %s\n", error.c_str());
      } else {
        status = 0;
      }
    }
  }
  // Tested again so that a report raised during the write also turns the status to 1.
  if (ReportCount() != reports) status = 1;
  FreeArticle(&article);
  FreeMagazine();
  return status;
}

}  // namespace

int Render(int argc, char** argv) {
  const char* name = nullptr;
  int page = 1;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      // Trailing characters, as in "2x", fail on *end, and an empty argument fails because it
      // reads as 0. The limit of 1000 is only coarse; RenderPage checks the article's real page
      // count.
      if (!end || *end || v < 1 || v > 1000) return Usage();
      page = static_cast<int>(v);
    } else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-' || name) {
      return Usage();
    } else {
      name = argv[i];
    }
  }
  if (!name) return Usage();
  if (out.empty()) {
    // "intro.aua" page 2 becomes "intro-2.png".
    std::string base = name;
    size_t cut = base.find_last_of("\\/");
    if (cut != std::string::npos) base = base.substr(cut + 1);
    // The name is cut at its first dot, not its last: "part.one.aua" page 1 becomes "part-1.png".
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    out = base + "-" + std::to_string(page) + ".png";
  }
  // Relative output paths stay relative to where the command was started.
  if (!EnterIssue(".", "render")) return 1;
  int status = RenderPage(name, page, out);
  LeaveIssue();
  return status;
}

}  // namespace kova::tool
