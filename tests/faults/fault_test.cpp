// The kova program on broken issues and in a broken environment: each fault ends with its
// message (or none, where the program survives it) and a clean exit, never a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ios>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

std::string Box(const std::string& message) { return "KOVA error: EXCEPTION: '" + message + "'\n\n"; }

const char kSoundOn[] = "Show setup=0\nbpp=32\nwindowed=1\nsound=1\nsoundfx=1\n";
// An issue whose three sound effects are a.wav.
const std::string kSoundIssue =
    "!splash file splash.jpg\n!splash pause 0\n!sound article a.wav\n!sound page a.wav\n!sound back a.wav\n";

// Damaged files and missing content met after start-up. (Missing start-up files are the flow
// tests' table.) Each case builds the default issue, then spoils it.
TEST(Faults, DamagedOrMissingFilesEndWithTheirMessageAndStatusOne) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // written over the issue's own
    std::vector<std::string> remove;
    std::string settings;  // "" keeps the default (sound off)
    std::string config;    // "" keeps the default
    std::string script;
    std::string want;
  } cases[] = {
      {"archive of junk",
       {{"kova.dat", std::string(300, '\x5a')}},
       {},
       "",
       "",
       "",
       Box("Datafile (kova.dat) not found!\nPlease reinstall KOVA.")},
      {"archive cut inside its directory",
       {{"kova.dat", std::string("CRDATA00\x05\x00\x00\x00", 12) + "abc"}},
       {},
       "",
       "",
       "",
       Box("Datafile (kova.dat) not found!\nPlease reinstall KOVA.")},
      {"interface picture of junk",
       {{"_full.jpg", "not a picture at all"}},
       {},
       "",
       "",
       "",
       Box("- bitmap 'full' not found!")},
      {"truncated interface picture",
       {{"_topbar.jpg", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"}},
       {},
       "",
       "",
       "",
       Box("- bitmap 'topbar' not found!")},
      {"splash of junk",
       {{"splash.jpg", "BM junk"}},
       {},
       "",
       "",
       "",
       Box("No splash pic defined in kova.cfg or file not found!")},
      {"clock font of junk", {{"_clkfont.bmp", "BM"}}, {}, "", "", "", Box("- error loading clock-font!")},
      {"missing article", {}, {"one.aua"}, "", "", "4200 key Return\n", Box("Can't load text!")},
      {"article with a missing picture",
       {{"one.aua", "Text <image nothere.jpg> more\n"}},
       {},
       "",
       "",
       "4200 key Return\n",
       "KOVA error: *** AUA Exception: 'Image: file 'nothere.jpg' not found!'\n\n"},
      {"missing music track, sound on",
       {{"a.wav", Wav(64)}},
       {},
       kSoundOn,
       kSoundIssue + "!music file1 gone.mod\n!music title1 Gone\n!music dur1 1\n",
       "",
       "KOVA error: Couldn't load module\n"},
      {"music track of junk, sound on",
       {{"a.wav", Wav(64)}, {"bad.mod", std::string(5000, '\x11')}},
       {},
       kSoundOn,
       kSoundIssue + "!music file1 bad.mod\n!music title1 Bad\n!music dur1 1\n",
       "",
       "KOVA error: Couldn't load module\n"},
      {"sound effect of junk, sound on",
       {{"a.wav", "RIFF....WAVEjunk"}},
       {},
       kSoundOn,
       kSoundIssue,
       "",
       Box("- error loading sfx(article)! (samples have to be PCM wav, 8 or 16 bit, mono or stereo)")},
  };
  for (const Case& c : cases) {
    TestIssue issue;
    if (!c.settings.empty()) issue.settings = c.settings;
    if (!c.config.empty()) issue.config = c.config;
    issue.Build();
    for (const auto& f : c.files) issue.Write(f.first, f.second);
    for (const auto& f : c.remove) unlink(issue.Path(f).c_str());
    RunOptions run = issue.Run(c.script + "9000 close\n");
    run.timeoutSeconds = 30;
    RunResult r = RunProgram(run);
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
    EXPECT_EQ(Messages(r.err), c.want) << c.what;
  }
}

uint32_t PixelOf(const std::string& png, int x, int y) {
  Image image;
  if (!ReadPng(png, &image)) return 0xDEADBEEF;
  return image.At(x, y);
}

// An issue with sound on whose sound effects and only music track are all missing: any
// attempt to use sound would end the run with a message.
const std::string kNoSoundFiles =
    "!splash file splash.jpg\n!splash pause 0\n!titlepic file title.jpg\n!titlepic pause 1\n!titlepic fade "
    "0.1\n"
    "!sound article gone.wav\n!sound page gone.wav\n!sound back gone.wav\n"
    "!music file1 gone.mod\n!music title1 Gone\n!music dur1 1\n"
    "topic news The News\nnews one.aua First\n";

TEST(Faults, WithoutASoundDeviceSoundIsOffAndTheMagazineRuns) {
  TestIssue issue;
  issue.settings = kSoundOn;
  issue.config = kNoSoundFiles;
  issue.Build();
  const std::string title = issue.Path("title.png"), article = issue.Path("article.png");
  RunOptions run = issue.Run("500 snap " + title + "\n2000 key Return\n3500 snap " + article +
                             "\n3600 key Escape\n4000 key Escape\n6000 close\n");
  run.env["KOVA_HEADLESS_FAIL"] = "audio";
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  EXPECT_EQ(PixelOf(title, 10, 10), kTitle);
  EXPECT_EQ(PixelOf(article, 5, 5), kTopBar);
  // The same issue with a working device needs its sound files.
  run.env.erase("KOVA_HEADLESS_FAIL");
  r = RunProgram(run);
  EXPECT_EQ(Messages(r.err),
            Box("- error loading sfx(article)! (samples have to be PCM wav, 8 or 16 bit, mono or stereo)"));
}

TEST(Faults, WithoutADisplayTheProgramSaysSoAndExitsWithThree) {
  TestIssue issue;
  issue.Build();
  // The window system cannot be reached.
  RunOptions run = issue.Run("");
  run.headless = false;
  run.env["DISPLAY"] = "";
  run.env["WAYLAND_DISPLAY"] = "";
  run.env["SDL_VIDEODRIVER"] = "x11";
  run.timeoutSeconds = 30;
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(Messages(r.err), "");
  EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
  // The main window cannot be opened after loading: its message, then start-up stops as
  // after any failed step (exit 1).
  run = issue.Run("");
  run.env["KOVA_HEADLESS_FAIL"] = "window";
  r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(Messages(r.err), "");
}

TEST(Faults, SavingIntoAnUnwritableFolderFailsAndKeepsEarlierSavedFiles) {
  TestIssue issue;
  issue.Build();
  // First a save that works: the first article ("First ~ Someone") lands in save/.
  const std::string saved = issue.Path("save/First_.htm");
  RunResult r = RunProgram(issue.Run("4200 key Return\n5000 key S\n5500 close\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string before = ReadAll(saved);
  ASSERT_NE(before, "") << "the first save did not write " << saved;
  const std::string good = issue.Path("good.png"), bad = issue.Path("bad.png");
  r = RunProgram(issue.Run("4200 key Return\n5000 key S\n5100 snap " + good + "\n5500 close\n"));
  // Now the folders cannot be written. (Root writes through permissions, so the saved file's
  // place is also taken by a folder, which no one can open as a file.)
  issue.Write("one.aua", "A changed first article.\n");
  chmod(issue.Path("save").c_str(), 0555);
  chmod(issue.Path().c_str(), 0555);
  bool root = geteuid() == 0;
  if (root) {
    rename(saved.c_str(), issue.Path("save/kept.htm").c_str());
    mkdir(saved.c_str(), 0755);
  }
  r = RunProgram(issue.Run("4200 key Return\n5000 key S\n5100 snap " + bad + "\n5500 close\n"));
  chmod(issue.Path().c_str(), 0755);
  chmod(issue.Path("save").c_str(), 0755);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  EXPECT_EQ(ReadAll(root ? issue.Path("save/kept.htm") : saved), before);
  // The notice box: "Error saving article" is wider than "Saved as" over "First_.htm".
  Image ok, failed;
  ASSERT_TRUE(ReadPng(good, &ok));
  ASSERT_TRUE(ReadPng(bad, &failed));
  int okWidth = 0, failedWidth = 0;
  for (int x = 20; x < 400; ++x) {
    if (ok.At(x, 30) != ok.At(400, 30)) okWidth = x - 20;
    if (failed.At(x, 30) != failed.At(400, 30)) failedWidth = x - 20;
  }
  EXPECT_GT(okWidth, 0);
  EXPECT_GT(failedWidth, okWidth + 20);
}

TEST(Faults, AnUnwritableSettingsFolderLosesTheChoicesButNotTheRun) {
  TestIssue issue;
  issue.settings = "";
  issue.Build();
  issue.Write("blocker", "a file where the settings folder should be");
  const std::string title = issue.Path("title.png");
  // First start: the setup dialog; sound is turned off, Start is clicked, the magazine goes on.
  RunOptions run = issue.Run("100 click 240 32\n200 click 290 108\n1700 snap " + title + "\n1800 close\n");
  run.env["KOVA_SETTINGS"] = issue.Path("blocker/kova/settings");
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  const uint32_t shown = PixelOf(title, 10, 10);  // the title, at the default depth
  EXPECT_TRUE((shown & 0xFFFF00) == 0 && (shown & 0xFF) > 0xE0) << std::hex << shown;
  EXPECT_EQ(ReadAll(issue.Path("blocker")), "a file where the settings folder should be");
}

// Closing the window at any screen ends the program at once: long pauses everywhere, so a
// screen that missed the close would hold the run for minutes of virtual time.
TEST(Faults, ClosingTheWindowAtEveryScreenEndsTheRunCleanly) {
  const std::string config =
      "!splash file splash.jpg\n!splash pause 1\n!titlepic file title.jpg\n!titlepic pause 600\n"
      "!titlepic fade 0.5\n!outro pic outro.jpg\n!outro pause 600\n!outro fade 0.5\n"
      "!help article one.aua\ntopic news The News\nnews one.aua First\nnews two.aua Second\n";
  struct Case {
    const char* screen;
    std::string settings;
    std::string script;
    std::string extraConfig;
  } cases[] = {
      {"setup dialog", "", "300 close\n"},
      {"splash", "", "100 click 240 32\n200 click 290 108\n400 close\n"},
      {"title", "Show setup=0\nsound=0\n", "1500 close\n"},
      {"menu", "Show setup=0\nsound=0\n", "1500 key Escape\n3000 close\n"},
      {"viewer", "Show setup=0\nsound=0\n", "1500 key Escape\n3000 key Return\n4000 close\n"},
      {"help", "Show setup=0\nsound=0\n", "1500 key Escape\n3000 key Return\n4000 key F1\n4300 close\n"},
      {"outro", "Show setup=0\nsound=0\n", "1500 key Escape\n3000 key Escape\n4000 close\n"},
      // The outro picture's key ends its pause; the 3D outro follows and is closed at once.
      {"3D outro", "Show setup=0\nsound=0\n",
       "1500 key Escape\n3000 key Escape\n4000 key Space\n4100 close\n", "!outro 3ds small.3ds\n"},
  };
  for (const Case& c : cases) {
    TestIssue issue;
    issue.config = config + c.extraConfig;
    issue.settings = c.settings;
    issue.Build();
    issue.Write("small.3ds", ReadAll(SourcePath("fuzz/corpus/outro3d_3ds_fuzz/small.3ds")));
    RunOptions run = issue.Run(c.script);
    run.timeoutSeconds = 60;
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunProgram(run);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.timedOut) << c.screen;
    EXPECT_EQ(r.exitCode, 0) << c.screen << "\n" << r.err;
    EXPECT_EQ(Messages(r.err), "") << c.screen;  // LeakSanitizer would report here
    EXPECT_LT(seconds, 30) << c.screen;
  }
}

}  // namespace
}  // namespace kova::e2e
