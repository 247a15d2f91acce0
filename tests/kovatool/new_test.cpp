// kovatool new: the issue it writes passes check with nothing from the machine's font folder,
// the reader opens it and shows its article as render composes it, and its kova.dat holds every
// file; unpack and pack of the demo issue's archive give the same archive back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace kova {
namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempFolder;

RunResult Tool(const std::vector<std::string>& args, const std::string& workDir, const std::string& noFonts) {
  RunOptions run;
  run.program = e2e::BuildPath("tools/kovatool/kovatool");
  run.args = args;
  run.workDir = workDir;
  run.env["KOVA_WINDIR"] = noFonts;  // the issue must carry its own fonts
  return e2e::RunProgram(run);
}

TEST(New, WritesAnIssueThatCheckPassesAndTheReaderShows) {
  TempFolder dir;
  const std::string issue = dir.Path("issue"), noFonts = dir.Path("windows");
  RunResult made = Tool({"new", issue}, dir.Path(), noFonts);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find("a new issue"), std::string::npos) << made.out;

  RunResult check = Tool({"check", issue}, dir.Path(), noFonts);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("no problems found"), std::string::npos) << check.out;

  // Its archive holds every file but the dot file, so the issue ships as it is.
  RunResult list = Tool({"list", issue + "/kova.dat"}, dir.Path(), noFonts);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  for (const char* name :
       {"kova.cfg",     "welcome.aua",  "help.aua",     "screens.txt",  "tune.mod",     "_full.jpg",
        "_topbar.jpg",  "_help1.jpg",   "_help2.jpg",   "_help_ov.jpg", "_clkfont.bmp", "title.jpg",
        "outro.jpg",    "splash.jpg",   "article.wav",  "page.wav",     "back.wav",     "verdana.ttf",
        "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf", "cour.ttf",     "dos.fnt"})
    EXPECT_NE(list.out.find(std::string(name) + "\t"), std::string::npos) << name << "\n" << list.out;
  EXPECT_EQ(list.out.find(".kovaignore"), std::string::npos);

  // The reader: setup dialog, splash, title, main menu, the first topic's first article.
  RunOptions run;
  run.program = e2e::KovaPath();
  run.workDir = issue;
  run.env["KOVA_WINDIR"] = noFonts;
  run.env["KOVA_LOCALTIME"] = "12:34";
  run.script = "300 key Return\n12000 key Return\n16000 snap " + dir.Path("page.png") +
               "\n16500 key escape\n17500 key escape\n30000 close\n";
  RunResult shown = e2e::RunProgram(run);
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err.find("KOVA error"), std::string::npos) << shown.err;
  RunResult render = Tool({"render", "welcome.aua", "-o", dir.Path("render.png")}, issue, noFonts);
  ASSERT_EQ(render.exitCode, 0) << render.err;
  e2e::Image page, composed;
  ASSERT_TRUE(e2e::ReadPng(dir.Path("page.png"), &page));
  ASSERT_TRUE(e2e::ReadPng(dir.Path("render.png"), &composed));
  EXPECT_EQ(e2e::CompareImages(page, composed, 0), "");

  // Its .kovaignore keeps render's pages out of the archive.
  ASSERT_EQ(Tool({"render", "welcome.aua", "--page", "2"}, issue, noFonts).exitCode, 0);
  RunResult pack = Tool({"pack", issue, "-o", dir.Path("shipped.dat")}, dir.Path(), noFonts);
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_NE(pack.out.find("  welcome-2.png  (\"*-[0-9].png\" in .kovaignore, line 4)"), std::string::npos)
      << pack.out;
  EXPECT_NE(pack.out.find("  kova.dat  (a data archive)"), std::string::npos) << pack.out;

  // new writes into a new or empty folder only.
  RunResult again = Tool({"new", issue}, dir.Path(), noFonts);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("not an empty folder"), std::string::npos) << again.err;
}

TEST(Unpack, TheDemoArchivePacksBackToTheSameBytes) {
  TempFolder dir;
  const std::string demo = KOVA_BINARY_DIR "/demo/issue/kova.dat";
  RunResult unpack = Tool({"unpack", demo, "-o", dir.Path("demo")}, dir.Path(), dir.Path("windows"));
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  RunResult pack =
      Tool({"pack", dir.Path("demo"), "-o", dir.Path("again.dat")}, dir.Path(), dir.Path("windows"));
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.out.find("left out"), std::string::npos) << pack.out;
  const std::string before = e2e::ReadAll(demo), after = e2e::ReadAll(dir.Path("again.dat"));
  EXPECT_FALSE(before.empty());
  EXPECT_TRUE(before == after) << "the archive differs (" << before.size() << " and " << after.size()
                               << " bytes)";
}

}  // namespace
}  // namespace kova
