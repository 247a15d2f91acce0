// The headless tour of the demo issue (demo/tour.script, the one run.sh falls back to): every
// screen visited, exit 0, no message; stable snapshots equal their golden images; and
// kovatool render gives the viewer's own frame of a page.
//
// Golden images live in tests/fixtures/tour/. After a person has looked at new snapshots,
// KOVA_UPDATE_GOLDEN=1 rewrites the goldens from them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Differing pixels inside a rectangle of two frames.
int DifferentPixels(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

class Tour : public ::testing::Test {
 protected:
  // One run for the whole suite: the tour takes a few seconds.
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    std::string issue = dir_->Path("issue");
    mkdir(issue.c_str(), 0755);
    dir_->Write("issue/kova.dat", ReadAll(BuildPath("demo/issue/kova.dat")));
    RunOptions run;
    run.program = KovaPath();
    run.workDir = issue;
    run.script = Replace(ReadAll(SourcePath("demo/tour.script")), "@OUT@", dir_->Path());
    run.env["KOVA_HEADLESS_STEP_MS"] = "20";
    run.env["KOVA_SETTINGS"] = dir_->Path("settings");  // none yet: the setup dialog comes up
    run.env["KOVA_LOCALTIME"] = "12:34";
    run.timeoutSeconds = 300;
    result_ = new RunResult(RunProgram(run));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  static Image Snap(const std::string& name) {
    Image image;
    EXPECT_TRUE(ReadPng(dir_->Path(name + ".png"), &image)) << name;
    return image;
  }
  static TempFolder* dir_;
  static RunResult* result_;
};
TempFolder* Tour::dir_ = nullptr;
RunResult* Tour::result_ = nullptr;

TEST_F(Tour, VisitsEveryScreenAndEndsWell) {
  ASSERT_FALSE(result_->timedOut);
  EXPECT_EQ(result_->exitCode, 0) << result_->err;
  // Only the JPEG decoder's notes about pictures it hands on to the PNG loader may appear.
  std::istringstream err(result_->err);
  for (std::string line; std::getline(err, line);) EXPECT_EQ(line.rfind("Not a JPEG file", 0), 0u) << line;
  // The setup dialog's Start stored the settings.
  EXPECT_NE(ReadAll(dir_->Path("settings")).find("Show setup="), std::string::npos);
  // The save wrote the page; kovatool export writes the same page through the same export.
  const std::string saved = ReadAll(dir_->Path("issue/save/Gallery_.htm"));
  EXPECT_NE(saved.find("<html"), std::string::npos);
  RunOptions exportRun;
  exportRun.program = BuildPath("tools/kovatool/kovatool");
  exportRun.args = {"export", dir_->Path("issue"), "-o", dir_->Path("site")};
  RunResult exported = RunProgram(exportRun);
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(ReadAll(dir_->Path("site/gallery.htm")), saved);
  const char* const screens[] = {"01-title",
                                 "02-menu",
                                 "03-welcome",
                                 "04-welcome-page2",
                                 "05-editors",
                                 "06-pictures",
                                 "07-pictures-page2",
                                 "08-fonts",
                                 "09-renderer",
                                 "10-markup",
                                 "11-config",
                                 "12-textscreen",
                                 "13-textscreen-page2",
                                 "14-gallery",
                                 "15-gallery-page2",
                                 "16-gallery-page3",
                                 "17-gallery-link",
                                 "18-saved",
                                 "19-help",
                                 "20-hidden",
                                 "21-sound",
                                 "22-menu-help",
                                 "23-outro",
                                 "24-outro3d"};
  // The dialog and the splash, at their own sizes.
  Image setup = Snap("00-setup"), splash = Snap("00-splash");
  EXPECT_GT(setup.width, 100);
  EXPECT_LT(setup.width, 640);
  EXPECT_EQ(splash.width, 400);
  EXPECT_EQ(splash.height, 240);
  Image previous;
  for (const char* name : screens) {
    Image image = Snap(name);
    ASSERT_EQ(image.width, 640) << name;
    // Every step of the tour shows something new.
    if (previous.width)
      EXPECT_NE(CompareImages(image, previous, 0), "") << name << " repeats the screen before";
    previous = image;
  }
  // The hovered link is drawn highlighted (the chip around 320, 175), the text above stays.
  Image plain = Snap("16-gallery-page3"), hovered = Snap("17-gallery-link");
  EXPECT_GT(DifferentPixels(plain, hovered, 230, 110, 410, 240), 100);
  EXPECT_EQ(DifferentPixels(plain, hovered, 0, 0, 640, 100), 0);
}

TEST_F(Tour, StableScreensEqualTheirGoldenImages) {
  // Screens without a running effect or notice; pixels compared exactly (the headless run
  // is deterministic: virtual clock, fixed local time, fonts and pictures of the build).
  const bool update = std::getenv("KOVA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : {"02-menu", "06-pictures", "12-textscreen", "17-gallery-link", "23-outro"}) {
    Image got = Snap(name);
    const std::string golden = SourcePath(std::string("tests/fixtures/tour/") + name + ".png");
    if (update) {
      ASSERT_TRUE(WritePng(golden, got)) << golden;
      continue;
    }
    Image want;
    ASSERT_TRUE(ReadPng(golden, &want)) << golden << " (KOVA_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(CompareImages(got, want, 0), "") << name;
  }
}

TEST_F(Tour, RenderGivesTheViewersFrame) {
  // The pictures article's first page, as the tour saw it and as kovatool composes it.
  RunOptions run;
  run.program = BuildPath("tools/kovatool/kovatool");
  run.workDir = dir_->Path("issue");
  run.args = {"render", "pictures.aua", "--page", "1", "-o", dir_->Path("rendered.png")};
  run.env["KOVA_LOCALTIME"] = "12:34";
  RunResult r = RunProgram(run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image rendered;
  ASSERT_TRUE(ReadPng(dir_->Path("rendered.png"), &rendered));
  EXPECT_EQ(CompareImages(rendered, Snap("06-pictures"), 0), "");
  // The second page too, and a page that does not exist is refused.
  run.args = {"render", "pictures.aua", "--page", "2", "-o", dir_->Path("rendered2.png")};
  ASSERT_EQ(RunProgram(run).exitCode, 0);
  ASSERT_TRUE(ReadPng(dir_->Path("rendered2.png"), &rendered));
  EXPECT_EQ(CompareImages(rendered, Snap("07-pictures-page2"), 0), "");
  run.args = {"render", "pictures.aua", "--page", "4", "-o", dir_->Path("rendered4.png")};
  r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("has pages 1 to 3, not 4"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kova::e2e
