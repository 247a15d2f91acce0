// kovatool export: the whole issue as a static web site, each AUA article through the same
// HTML export as the viewer's S key, text-screen articles as coloured HTML pages.
#include <iconv.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "aua/article.h"
#include "aua/export.h"
#include "base/report.h"
#include "commands.h"
#include "config/config.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "session.h"
#include "text/glyph.h"
#include "text/textscreen.h"
#include "vfs/archive.h"

namespace kova::tool {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: kovatool export [DIR] -o SITE/\n");
  return 2;
}

// One file of the site, written whole or not at all.
bool WriteFile(const std::string& site, const std::string& name, const std::string& text) {
  return platform::WriteWholeFile(site.c_str(), name.c_str(), text);
}

std::string Hex(uint32_t rgb) {
  char b[8];
  std::snprintf(b, sizeof b, "#%06X", rgb & 0xFFFFFF);
  return b;
}

// One character of the DOS code page as UTF-8 (controls and unknowns become a blank).
std::string DosChar(uint8_t code) {
  if (code >= 32 && code < 127) return EscapeHtml(std::string(1, static_cast<char>(code)));
  static iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1) || code < 32 || code == 127) return " ";
  char in[1] = {static_cast<char>(code)}, out[8];
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return " ";
  return std::string(out, static_cast<size_t>(op - out));
}

// Text of the issue (ISO 8859-1, as kova.cfg and the articles hold it) for a UTF-8 page.
std::string Text(const std::string& latin1) { return EscapeHtml(Latin1ToUtf8(latin1)); }

// A text-screen article as pages of 80 x 25 cells in their colours; colour 0 behind a cell
// shows the page beneath, as on screen.
std::string TextScreensHtml(const TextScreenDocument& doc, const std::string& title) {
  std::string h =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + Text(title) +
      "</title>\n<style>body{background:#192B4F;color:#FFFFFF}"
      "pre{font-family:monospace;line-height:1.15;display:inline-block;background:#000000}</style>\n"
      "</head>\n<body>\n";
  const int cellsPerPage = doc.columns * doc.rows;
  for (int p = 0; p < doc.pageCount; ++p) {
    h += "<pre>";
    for (int r = 0; r < doc.rows; ++r) {
      int fg = -1, bg = -1;
      bool open = false;
      for (int c = 0; c < doc.columns; ++c) {
        const TextCell& cell = doc.cells[static_cast<size_t>(p * cellsPerPage + r * doc.columns + c)];
        if (cell.foreground != fg || cell.background != bg) {
          if (open) h += "</span>";
          fg = cell.foreground;
          bg = cell.background;
          h += "<span style=\"color:" + Hex(kTextScreenPalette[fg]) +
               (bg ? ";background:" + Hex(kTextScreenPalette[bg]) : std::string()) + "\">";
          open = true;
        }
        h += DosChar(cell.code);
      }
      if (open) h += "</span>";
      h += "\n";
    }
    h += "</pre>\n<br>\n";
  }
  return h + "</body>\n</html>\n";
}

// The site's real path (links resolved), so that its writes refuse any link below it; "" on failure.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

struct Exporter {
  std::string site;  // absolute
  std::string index;
  std::set<std::string> names;
  int failures = 0;
  size_t pageWritten = 0;

  std::map<std::string, std::string> pageOf;  // article file -> its page

  // A page name from the article's file: its base name with ".htm", unique in the site. The
  // names are handed out before any page is written, so links may lead to later pages too.
  std::string PageName(const char* file) {
    auto known = pageOf.find(file);
    if (known != pageOf.end()) return known->second;
    std::string base = PictureBaseName(file);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string name = SaveBaseName(base.c_str());
    std::string unique = name + ".htm";
    for (int n = 2; !names.insert(unique).second; ++n) unique = name + "-" + std::to_string(n) + ".htm";
    pageOf[file] = unique;
    SitePages.push_back(unique);
    return unique;
  }

  // Writes one article's page; the link for the index, or "" when it failed.
  std::string Article(const char* file, const char* menuText) {
    char left[kConfigValueCapacity], right[kConfigValueCapacity];
    SplitTitle(menuText, left, right);
    kova::Article article;
    const int reports = ReportCount();
    std::string page;
    if (!LoadArticle(file, &article) || ReportCount() != reports) {
      std::fprintf(stderr, "kovatool export: '%s' cannot be loaded (kovatool check finds why)\n", file);
    } else {
      page = PageName(file);
      bool ok = false;
      if (article.kind == ArticleKind::Aua)
        ok = ExportHTML(page.c_str(), left, right, article.aua) == 1;
      else
        ok = WriteFile(site, page, TextScreensHtml(article.screens, left));
      if (!ok) {
        std::fprintf(stderr, "kovatool export: cannot write %s/%s\n", site.c_str(), page.c_str());
        page.clear();
      }
    }
    FreeArticle(&article);
    if (page.empty()) {
      ++failures;
      return "";
    }
    ++pageWritten;
    std::string link = "<a href=\"" + EscapeHtml(page, HtmlContext::Attribute) + "\">" + Text(left) + "</a>";
    if (right[0]) link += " &mdash; " + Text(right);
    return link;
  }
};

int ExportIssue(const std::string& site) {
  OpenIssueArchive();
  if (!LoadConfig()) {
    std::fprintf(stderr, "kovatool export: - config not loaded! (no kova.cfg in the issue)\n");
    return 1;
  }
  // The articles measure character tabs in their fonts, as in the reader.
  InitGlyphRenderer();
  Exporter e;
  e.site = site;
  SaveFolder = site;
  SitePages.clear();
  for (int t = 0; t < ConfigEntryCount; ++t) {
    if (!platform::EqualNoCase(ConfigTable[t].section, "topic")) continue;
    for (int i = 0; i < ConfigEntryCount; ++i)
      if (platform::EqualNoCase(ConfigTable[i].section, ConfigTable[t].key)) e.PageName(ConfigTable[i].key);
  }
  if (Config.helpArticle[0]) e.PageName(Config.helpArticle);
  e.index =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Contents</title>\n"
      "<style>body{background:#192B4F;color:#FFFFFF;font-family:Verdana,sans-serif}"
      "a{color:#FFE0B0}</style>\n</head>\n<body>\n<h1>Contents</h1>\n";
  for (int t = 0; t < ConfigEntryCount; ++t) {
    if (!platform::EqualNoCase(ConfigTable[t].section, "topic")) continue;
    e.index += "<h2>" + Text(ConfigTable[t].value) + "</h2>\n<ul>\n";
    for (int i = 0; i < ConfigEntryCount; ++i) {
      if (!platform::EqualNoCase(ConfigTable[i].section, ConfigTable[t].key)) continue;
      std::string link = e.Article(ConfigTable[i].key, ConfigTable[i].value);
      if (!link.empty()) e.index += "<li>" + link + "</li>\n";
    }
    e.index += "</ul>\n";
  }
  if (Config.helpArticle[0]) {
    std::string link = e.Article(Config.helpArticle, "Help");
    if (!link.empty()) e.index += "<p>" + link + "</p>\n";
  }
  e.index += "</body>\n</html>\n";
  if (!WriteFile(site, "index.html", e.index)) {
    std::fprintf(stderr, "kovatool export: cannot write %s/index.html\n", site.c_str());
    ++e.failures;
  }
  DoneGlyphRenderer();
  SaveFolder = "save";
  SitePages.clear();
  std::printf("%s: %zu pages and index.html%s\n", site.c_str(), e.pageWritten,
              e.failures ? ", with failures (see above)" : "");
  return e.failures ? 1 : 0;
}

}  // namespace

int Export(int argc, char** argv) {
  const char* dir = ".";
  std::string out;
  bool haveDir = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-' || haveDir) {
      return Usage();
    } else {
      dir = argv[i];
      haveDir = true;
    }
  }
  if (out.empty()) return Usage();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // The site is never reached through a link: not the folder itself, nor one inside the issue or
  // the working folder on the way to it. Checked before the folder is made, and again after.
  const platform::OutputRules rules = platform::ToolOutputRules(dir);
  std::string problem = platform::OutputFolderProblem(out, rules);
  if (problem.empty() && mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "kovatool export: cannot make %s: %s\n", platform::PrintableName(out).c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (problem.empty()) problem = platform::OutputFolderProblem(out, rules);
  if (!problem.empty()) {
    std::fprintf(stderr, "kovatool export: %s\n", problem.c_str());
    return 1;
  }
  const std::string site = RealPath(out);
  if (site.empty()) {
    std::fprintf(stderr, "kovatool export: cannot use %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  if (!EnterIssue(dir, "export")) return 1;
  int status = ExportIssue(site);
  LeaveIssue();
  return status;
}

}  // namespace kova::tool
