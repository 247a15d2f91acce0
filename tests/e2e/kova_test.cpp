// The kova program as a whole, headless: start-up messages and the script's own errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

// Runs the real program through the early stages of start-up and checks where it stops, by exit
// code and stderr. The cases go from a missing archive, a bad script and a refused backend to
// missing or damaged fonts. MakeArchive and MakeFonts supply just enough for a run to pass one
// stage and reach the next, so the message that appears also shows which checks have already
// succeeded.
TEST(Kova, WithoutADataFileStopsWithTheArchiveMessageOnly) {
  TempFolder issue;
  issue.Write("kova.cfg", "!splash pause 1\n");
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue.Path();
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "KOVA error: EXCEPTION: 'Datafile (kova.dat) not found!\nPlease reinstall KOVA.'\n\n");
}

TEST(Kova, ScriptLineThatDoesNotParseStopsTheRunNamingIt) {
  TempFolder issue;
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue.Path();
  run.script = "100 key Return\n200 clik 10 10\n";
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("line 2: unknown command 'clik': 200 clik 10 10"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Datafile"), std::string::npos) << "nothing else ran";
}

TEST(Kova, UnknownBackendIsRefused) {
  RunOptions run;
  run.program = KovaPath();
  run.env["KOVA_PLATFORM"] = "directx";
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("KOVA_PLATFORM must be sdl or headless"), std::string::npos) << r.err;
}

// An issue folder with a kova.dat packed by kovatool (in `data\` when `inData`).
void MakeArchive(const TempFolder& issue, bool inData) {
  // The packed content has a folder of its own, so the issue receives the archive and no loose
  // kova.cfg.
  TempFolder content;
  content.Write("kova.cfg", "!splash pause 1\n");
  std::string out = issue.Path(inData ? "data/kova.dat" : "kova.dat");
  if (inData) mkdir(issue.Path("data").c_str(), 0700);
  RunOptions pack;
  pack.program = BuildPath("tools/kovatool/kovatool");
  pack.args = {"pack", content.Path(), "-o", out};
  RunResult r = RunProgram(pack);
  // ASSERT_EQ returns from the function it stands in, so this helper must return void, and a
  // failure here does not by itself end the calling test.
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// A Windows folder whose fonts/ holds the build's stand-in fonts, all but `missing`.
void MakeFonts(const TempFolder& windows, const std::string& missing) {
  // The result is ignored because a second call on the same folder finds it already there.
  mkdir(windows.Path("fonts").c_str(), 0700);
  for (const char* f : {"cour.ttf", "verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"})
    if (f != missing)
      if (access(windows.Path(std::string("fonts/") + f).c_str(), F_OK) != 0)
        ASSERT_EQ(symlink(BuildPath(std::string("fonts/") + f).c_str(),
                          windows.Path(std::string("fonts/") + f).c_str()),
                  0);
}

// The text stops at the arrow, so the tests do not depend on the address that follows it.
const char* const kFontsBox =
    "KOVA error - Fonts not found: Couldn't find all needed Truetype fonts.\n"
    "Plese download the KOVA fontpack from\n\n--> ";

TEST(Kova, ArchiveInTheWorkingFolderOrInDataGoesOnToTheFonts) {
  // Reaching the fonts box is the proof that the archive was found in either place.
  for (bool inData : {false, true}) {
    TempFolder issue, windows;
    MakeArchive(issue, inData);
    RunOptions run;
    run.program = KovaPath();
    run.workDir = issue.Path();
    run.env["KOVA_WINDIR"] = windows.Path();  // no fonts there
    RunResult r = RunProgram(run);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("Datafile"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind(kFontsBox, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" <--\n\nand copy its content to windows\\fonts or the KOVA directory.\n"),
              std::string::npos)
        << r.err;
  }
}

TEST(Kova, OneMissingFontStopsWithOneBox) {
  TempFolder issue, windows;
  MakeArchive(issue, false);
  MakeFonts(windows, "verdanab.ttf");
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue.Path();
  run.env["KOVA_WINDIR"] = windows.Path();
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind(kFontsBox, 0), 0u) << r.err;
  // The first box starts at 0, so a search from 1 can only find a second one.
  EXPECT_EQ(r.err.find(kFontsBox, 1), std::string::npos) << "the box appears once";
  MakeFonts(windows, "");      // the missing one joins the others
  run.script = "100 close\n";  // start-up goes on to the setup dialog; closing it cancels
  r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.find("Fonts not found"), std::string::npos) << r.err;
}

TEST(Kova, ADamagedFontStopsStartUpWithOneBoxNamingIt) {
  TempFolder issue, windows;
  MakeArchive(issue, false);
  MakeFonts(windows, "verdanab.ttf");
  // The file opens, but is cut to its first 1000 bytes.
  std::string font = ReadAll(BuildPath("fonts/verdanab.ttf"));
  // MakeFonts left this name free, so a plain file is created here. Through a link, the write
  // would land in the build's own font.
  windows.Write("fonts/verdanab.ttf", font.substr(0, 1000));
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue.Path();
  run.env["KOVA_WINDIR"] = windows.Path();
  // Closing the dialog gives exit code 0, so a run that got past the font would fail the check for
  // 1 instead of waiting for the timeout.
  run.script = "100 close\n";  // were start-up to go on, the dialog would close
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind(kFontsBox, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("directory.\n\nDamaged font file: verdanab.ttf\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("KOVA error", 1), std::string::npos) << "one box and nothing after it: " << r.err;
}

}  // namespace
}  // namespace kova::e2e
