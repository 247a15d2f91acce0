// The kova program from start-up to shutdown on small test issues, headless: the start-up
// messages in their order, the splash wait, the screens one after the other, the settings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

const std::string kFontsBox =
    "KOVA error - Fonts not found: Couldn't find all needed Truetype fonts.\n"
    "Plese download the KOVA fontpack from\n\n--> " KOVA_FONTPACK_URL
    " <--\n\n"
    "and copy its content to windows\\fonts or the KOVA directory.\n";

std::string Box(const std::string& message) { return "KOVA error: EXCEPTION: '" + message + "'\n\n"; }

uint32_t PixelOf(const std::string& png, int x, int y) {
  Image image;
  if (!ReadPng(png, &image)) return 0xDEADBEEF;
  return image.At(x, y);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

TEST(Flow, StartUpStopsWithTheFirstMissingPieceAndItsMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> omit;
    std::string config;  // "" keeps the default
    std::string settings;
    std::string want;
  } cases[] = {
      {"no archive", {"kova.dat"}, "", "", Box("Datafile (kova.dat) not found!\nPlease reinstall KOVA.")},
      {"no kova.cfg", {"kova.cfg"}, "", "", Box("- config not loaded!")},
      {"empty kova.cfg", {}, "\n", "", Box("No splash pic defined in kova.cfg or file not found!")},
      {"no splash picture",
       {"splash.jpg"},
       "",
       "",
       Box("No splash pic defined in kova.cfg or file not found!")},
      {"no full, no help1", {"_full.jpg", "_help1.jpg"}, "", "", Box("- bitmap 'full' not found!")},
      {"no help2", {"_help2.jpg"}, "", "", Box("- bitmap 'help2' not found!")},
      {"no topbar", {"_topbar.jpg"}, "", "", Box("- bitmap 'topbar' not found!")},
      {"no help overlay", {"_help_ov.jpg"}, "", "", Box("- bitmap 'helpov' not found!")},
      {"no clock font", {"_clkfont.bmp"}, "", "", Box("- error loading clock-font!")},
      {"no 3ds file",
       {},
       "!splash file splash.jpg\n!outro 3ds missing.3ds\n",
       "",
       Box("- 3ds-file not found!")},
      {"a 3ds file that is not one",
       {},
       "!splash file splash.jpg\n!outro 3ds kova.cfg\n",
       "",
       Box("- load3ds failed!")},
      {"a 3vs file that is missing",
       {},
       "!splash file splash.jpg\n!outro 3ds scene.3ds\n!outro 3vs none.3vs\n",
       "",
       Box("- load3vs failed!")},
      {"sound on, no article sound",
       {},
       "!splash file splash.jpg\n!sound article none.wav\n",
       "Show setup=0\nsound=1\nsoundfx=1\n",
       Box("- error loading sfx(article)! (samples have to be PCM wav, 8 or 16 bit, mono or stereo)")},
      {"sound on, no playlist",
       {},
       "!splash file splash.jpg\n!splash pause 0\n!sound article a.wav\n"
       "!sound page a.wav\n!sound back a.wav\n",
       "Show setup=0\nsound=1\nsoundfx=1\n",
       "KOVA error: Couldn't load module\n"},
  };
  for (const Case& c : cases) {
    TestIssue issue;
    issue.omit = c.omit;
    if (!c.config.empty()) issue.config = c.config;
    if (!c.settings.empty()) issue.settings = c.settings;
    issue.Build();
    issue.Write("a.wav", Wav(64));
    issue.Write("scene.3ds", ReadAll(SourcePath("fuzz/corpus/outro3d_3ds_fuzz/small.3ds")));
    RunResult r = RunProgram(issue.Run(""));
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;  // a fatal message is no success
    EXPECT_EQ(Messages(r.err), c.want) << c.what;
  }
}

TEST(Flow, MissingFontsShowTheFontBoxOnceAndNothingElse) {
  for (const char* missing : {"cour.ttf", "verdanab.ttf", "verdanaz.ttf"}) {
    TestIssue issue;
    issue.settings = "Show setup=1\n";  // a dialog would wait for the reader: the run would hang
    issue.Build();
    TempFolder windows;
    mkdir(windows.Path("fonts").c_str(), 0755);
    for (const char* font : {"cour.ttf", "verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"})
      if (std::string(font) != missing)
        windows.Write("fonts/" + std::string(font), ReadAll(std::string(KOVA_BINARY_DIR) + "/fonts/" + font));
    RunOptions run = issue.Run("");
    run.env["KOVA_WINDIR"] = windows.Path();
    run.timeoutSeconds = 20;
    RunResult r = RunProgram(run);
    EXPECT_FALSE(r.timedOut) << missing;
    EXPECT_EQ(r.exitCode, 1) << missing;
    EXPECT_EQ(Messages(r.err), kFontsBox) << missing;
  }
}

// The whole magazine: splash, title, menu, a topic opened and left, outro, exit.
TEST(Flow, RunsThroughTitleMenuTopicAndOutro) {
  TestIssue issue;
  issue.archive = "data\\kova.dat";  // found first
  issue.Build();
  const std::string menu = issue.Path("menu.png"), article = issue.Path("article.png"),
                    back = issue.Path("back.png"), outro = issue.Path("outro.png"),
                    title = issue.Path("title.png");
  // Splash 1 s; title from 1 s: fade-in 0.5 s, held until 3 s, cross-fade until 3.5 s.
  RunOptions run =
      issue.Run("2000 snap " + title + "\n4000 snap " + menu + "\n4200 key Return\n6000 snap " + article +
                "\n6100 key Escape\n7500 snap " + back + "\n7600 key Escape\n8400 snap " + outro + "\n");
  run.env["KOVA_LOCALTIME"] = "09:05";
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  EXPECT_EQ(PixelOf(title, 10, 10), kTitle);
  // The menu as the title's last cross-fade frame left it (255/256 of the menu image).
  EXPECT_TRUE(Near(PixelOf(menu, 10, 10), kFull, 1)) << std::hex << PixelOf(menu, 10, 10);
  EXPECT_TRUE(Near(PixelOf(menu, 10, 450), kHelp1, 1));
  EXPECT_EQ(PixelOf(article, 5, 5), kTopBar);  // the article page's top bar
  EXPECT_EQ(PixelOf(article, 5, 450), kHelp2);
  EXPECT_EQ(PixelOf(back, 10, 450), kHelp1);  // the menu again
  // The clock at (600, 420) on the help bar: digits of 5 x 8, digit d adds 0x101010 x (d + 1).
  struct Digit {
    int x, d;
  } clock[] = {{600, 0}, {606, 9}, {613, 0}, {619, 5}};
  for (const Digit& c : clock) {
    const uint32_t add = 0x101010u * static_cast<uint32_t>(c.d + 1);
    const uint32_t g = std::min<uint32_t>(0xFF, 0x80 + ((add >> 8) & 0xFF));
    EXPECT_EQ(PixelOf(back, c.x + 2, 424), (add & 0xFF00FF) | (g << 8)) << "digit at " << c.x;
  }
  EXPECT_EQ(PixelOf(back, 611, 422), 0xFFFFFFu);  // the colon, rows 422 and 426
  EXPECT_EQ(PixelOf(back, 611, 426), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(outro, 10, 10), kOutro);
  // The menu box of two topics sits around the centre; its bevel top-left is bright.
  uint32_t inside = PixelOf(menu, 320, 222);
  EXPECT_NE(inside, kFull);
}

// With a 3DS scene the outro picture stays, hands over to the 3D outro, and the run ends.
TEST(Flow, The3DOutroFollowsTheOutroPicture) {
  TestIssue issue;
  const std::string noObject = "!outro 3vs scene.3vs\n";
  issue.config.replace(issue.config.find(noObject), noObject.size(), "!outro 3ds scene.3ds\n");
  issue.Build();
  issue.Write("scene.3ds", ReadAll(SourcePath("fuzz/corpus/outro3d_3ds_fuzz/small.3ds")));
  const std::string held = issue.Path("held.png");
  // Menu from 3.5 s; Escape at 4 s: the picture cross-fades in over 0.5 s and is held until 5 s.
  RunResult r = RunProgram(issue.Run("4000 key Escape\n4900 snap " + held + "\n60000 close\n"));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  EXPECT_EQ(PixelOf(held, 10, 10), kOutro);
}

TEST(Flow, SplashStaysItsPauseUnlessClicked) {
  TestIssue issue;
  issue.config =
      "!splash file splash.jpg\n!splash pause 5\n!titlepic file title.jpg\n!titlepic pause 1\n"
      "!titlepic fade 0.1\ntopic a A\n";
  issue.Build();
  const std::string early = issue.Path("early.png"), late = issue.Path("late.png");
  RunResult r = RunProgram(issue.Run("4800 snap " + early + "\n5300 snap " + late + "\n5400 close\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(PixelOf(early, 10, 10), 0u) << "nothing shown while the splash is up";
  EXPECT_EQ(PixelOf(late, 10, 10), kTitle);
  // A click on the splash: the title right after loading.
  r = RunProgram(issue.Run("200 click 20 20\n500 snap " + early + "\n600 close\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(PixelOf(early, 10, 10), kTitle);
}

TEST(Flow, ClosingTheWindowPassesThroughTheRemainingScreens) {
  TestIssue issue;
  // Long pauses: a screen that missed the quit would keep the run going for minutes.
  issue.config =
      "!splash file splash.jpg\n!splash pause 1\n!titlepic file title.jpg\n!titlepic pause 100\n"
      "!outro pic outro.jpg\n!outro pause 100\ntopic a A\n";
  issue.Build();
  RunOptions run = issue.Run("1200 close\n");
  run.env["KOVA_HEADLESS_STEP_MS"] = "1";  // real pace: a screen left running would take long
  run.timeoutSeconds = 30;
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
}

TEST(Flow, SetupChoicesAreStoredAndShowConfigOffSkipsTheDialog) {
  TestIssue issue;
  issue.settings = "";  // first start: no stored settings
  issue.Build();
  // Dialog pixels: "Show config at startup" (5,64 du), "In a window" (10,27), "Enable Sound"
  // (151,16), "Start" (172,60).
  RunResult r =
      RunProgram(issue.Run("100 click 20 112\n200 click 30 50\n300 click 240 32\n400 click 290 108\n"
                           "1500 close\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  std::string stored = ReadAll(issue.SettingsPath());
  for (const char* line : {"Show setup=0\n", "bpp=32\n", "windowed=1\n", "sound=0\n", "soundfx=1\n"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << " in\n" << stored;
  // Next start: no dialog, straight to the title.
  const std::string snap = issue.Path("title.png");
  r = RunProgram(issue.Run("1700 snap " + snap + "\n1800 close\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(PixelOf(snap, 10, 10), kTitle);
  // Any command line brings the dialog back; closing it cancels silently and stores nothing.
  RunOptions forced = issue.Run("100 close\n");
  forced.args = {" "};
  r = RunProgram(forced);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  EXPECT_EQ(ReadAll(issue.SettingsPath()), stored);
}

// An issue given by its path opens from any working folder, which then is the issue's folder
// (the pictures are loose files there), and the path alone brings no setup dialog back.
TEST(Flow, AnIssueOpensByItsPathFromAnyWorkingFolder) {
  struct Case {
    const char* what;
    std::string archive;  // where the issue keeps kova.dat
    std::string arg;      // below the issue's folder
    bool relative;        // given relative to "/" (the run's working folder)
  } cases[] = {
      {"the folder", "kova.dat", "", false},
      {"the folder with a trailing slash, relative", "kova.dat", "/", true},
      {"its kova.dat", "kova.dat", "/kova.dat", false},
      {"its data/kova.dat", "data\\kova.dat", "/data/kova.dat", false},
      {"its data/kova.dat, relative", "data\\kova.dat", "/data/kova.dat", true},
  };
  for (const Case& c : cases) {
    TestIssue issue;
    issue.archive = c.archive;
    issue.Build();
    TempFolder elsewhere;
    const std::string title = elsewhere.Path("title.png");
    RunOptions run = issue.Run("1700 snap " + title + "\n1800 close\n");
    run.workDir = c.relative ? "/" : elsewhere.Path();
    const std::string path = issue.Path() + c.arg;
    run.args = {c.relative ? path.substr(1) : path};
    RunResult r = RunProgram(run);
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(Messages(r.err), "") << c.what;
    EXPECT_EQ(PixelOf(title, 10, 10), kTitle) << c.what;
  }
}

TEST(Flow, APathThatHoldsNoIssueStopsWithTheArchiveMessageNamingTheFolder) {
  TestIssue issue;
  issue.omit = {"kova.dat"};
  issue.Build();
  TempFolder elsewhere;
  struct Case {
    std::string arg, folder;
  } cases[] = {
      {issue.Path(), issue.Path()},
      {issue.Path("kova.cfg"), issue.Path()},                      // a file of a folder without archive
      {issue.Path("gone/kova.dat"), issue.Path("gone/kova.dat")},  // nothing there at all
  };
  for (const Case& c : cases) {
    RunOptions run = issue.Run("");
    run.workDir = elsewhere.Path();
    run.args = {c.arg};
    RunResult r = RunProgram(run);
    EXPECT_FALSE(r.timedOut) << c.arg;
    EXPECT_EQ(r.exitCode, 1) << c.arg << "\n" << r.err;
    EXPECT_EQ(Messages(r.err),
              Box("Datafile (kova.dat) not found!\nPlease reinstall KOVA.\nLooked in: " + c.folder))
        << c.arg;
  }
  // Two issues at once are refused before anything starts.
  RunOptions run = issue.Run("");
  run.args = {issue.Path(), elsewhere.Path()};
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("one issue at a time"), std::string::npos) << r.err;
}

// With the path, another argument still brings the dialog back; closing it is a normal end.
TEST(Flow, AnOptionBesideThePathBringsTheSetupDialogBack) {
  TestIssue issue;
  issue.Build();
  TempFolder elsewhere;
  const std::string shot = elsewhere.Path("window.png");
  RunOptions run = issue.Run("100 snapwindow " + shot + "\n200 close\n");
  run.workDir = elsewhere.Path();
  run.args = {"--setup", issue.Path()};
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  Image window;
  ASSERT_TRUE(ReadPng(shot, &window));
  EXPECT_EQ(window.width, 340);  // the dialog, not the splash
  EXPECT_EQ(window.height, 128);
}

}  // namespace
}  // namespace kova::e2e
