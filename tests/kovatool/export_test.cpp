// kovatool export on the demo issue: the index in menu order, every page accepted by tidy,
// pictures copied byte for byte, text screens in their colours; and a missing issue.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace kova {
namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempFolder;

using e2e::ReadAll;

RunResult Exec(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir = "") {
  RunOptions run;
  run.program = program;
  run.args = args;
  run.workDir = workDir;
  return e2e::RunProgram(run);
}

const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
const std::string kDemo = KOVA_BINARY_DIR "/demo/issue";

TEST(Export, DemoIssueAsASite) {
  TempFolder dir;
  const std::string site = dir.Path("site");
  RunResult r = Exec(kTool, {"export", kDemo, "-o", site});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string index = ReadAll(site + "/index.html");
  // Topics and articles in the order of the menus (a few from kova.cfg, in order).
  const char* const order[] = {"Welcome",      "welcome.htm", "editors.htm", "Inside the engine", "files.htm",
                               "pictures.htm", "For authors", "markup.htm",  "screens.htm",       "Gallery",
                               "gallery.htm",  "sound.htm",   "help.htm"};
  size_t at = 0;
  for (const char* item : order) {
    size_t next = index.find(item, at);
    ASSERT_NE(next, std::string::npos) << item << " missing or out of order in\n" << index;
    at = next;
  }
  // Every page is HTML a real parser takes without an error (tidy: 0 clean, 1 warnings, 2 errors).
  for (const char* page :
       {"index.html", "welcome.htm", "editors.htm", "files.htm", "pictures.htm", "fonts.htm", "renderer.htm",
        "markup.htm", "config.htm", "screens.htm", "gallery.htm", "sound.htm", "help.htm"}) {
    RunResult t = Exec("/usr/bin/tidy", {"-q", "-e", site + "/" + page});
    EXPECT_LE(t.exitCode, 1) << page << "\n" << t.err;
    EXPECT_EQ(t.err.find("Error:"), std::string::npos) << page << "\n" << t.err;
  }
  // The AUA export: its frame, and its pictures copied as the reader finds them.
  const std::string pictures = ReadAll(site + "/pictures.htm");
  EXPECT_EQ(pictures.rfind(
                "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                "<title>Pictures </title>",
                0),
            0u)
      << pictures.substr(0, 120);
  EXPECT_NE(pictures.find("<img src=\"plasma.jpg\">"), std::string::npos);
  RunResult cat = Exec(kTool, {"cat", "plasma.jpg"}, kDemo);
  ASSERT_EQ(cat.exitCode, 0);
  EXPECT_EQ(ReadAll(site + "/plasma.jpg"), cat.out);
  // The text screens: each cell's colours (the demo's dump has a blue background).
  const std::string screens = ReadAll(site + "/screens.htm");
  EXPECT_NE(screens.find("<pre>"), std::string::npos);
  EXPECT_NE(screens.find("background:#00007F"), std::string::npos) << screens.substr(0, 600);
}

// The site is UTF-8 throughout, and its links lead to the web and to its own pages only.
TEST(Export, PagesAreUtf8AndLinkOnlyToTheWebAndTheSite) {
  TempFolder issue;
  issue.Write("kova.cfg", "topic t Caf\xe9s\nt one.aua Caf\xe9 cr\xe8me~Issue 3\nt two.aua Two\n");
  issue.Write("one.aua",
              "Caf\xe9 taken\nfrom <link two.htm>next</link> <link three.htm>none</link> "
              "<link file:///etc/passwd>file</link> <link http://x.org/>web</link> "
              "<image two.htm><image index.html>\n");
  issue.Write("two.aua", "Two\n");
  // Pictures named like the site's own pages keep apart from them.
  issue.Write("two.htm", "PICTURE");
  issue.Write("index.html", "INDEX PICTURE");
  TempFolder out;
  RunOptions run;
  run.program = kTool;
  run.args = {"export", issue.Path(), "-o", out.Path("site")};
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  RunResult r = e2e::RunProgram(run);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string index = ReadAll(out.Path("site/index.html"));
  EXPECT_NE(index.find("<h2>Caf\xc3\xa9s</h2>"), std::string::npos) << index;
  EXPECT_NE(index.find(">Caf\xc3\xa9 cr\xc3\xa8me</a> &mdash; Issue 3"), std::string::npos) << index;
  const std::string one = ReadAll(out.Path("site/one.htm"));
  EXPECT_NE(one.find("charset=utf-8"), std::string::npos);
  EXPECT_NE(one.find("Caf\xc3\xa9 taken from "), std::string::npos) << one;
  EXPECT_NE(one.find("<a href=\"two.htm\""), std::string::npos) << one;
  EXPECT_NE(one.find("<a href=\"http://x.org/\""), std::string::npos) << one;
  EXPECT_EQ(one.find("three.htm"), std::string::npos) << one;
  EXPECT_EQ(one.find("file:"), std::string::npos) << one;
  EXPECT_NE(one.find("<img src=\"two-2.htm\"><"), std::string::npos) << one;
  EXPECT_EQ(ReadAll(out.Path("site/two-2.htm")), "PICTURE");
  EXPECT_EQ(ReadAll(out.Path("site/index-2.html")), "INDEX PICTURE");
  EXPECT_NE(ReadAll(out.Path("site/two.htm")).find("Two"), std::string::npos);
}

TEST(Export, Failures) {
  TempFolder dir;
  RunResult r = Exec(kTool, {"export", dir.Path(), "-o", dir.Path("site")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("config not loaded"), std::string::npos) << r.err;
  EXPECT_EQ(Exec(kTool, {"export", dir.Path()}).exitCode, 2);  // no -o
}

}  // namespace
}  // namespace kova
