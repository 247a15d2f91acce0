// kovatool check on the demo issue and on broken copies of it: each problem found with its
// file and line. A broken copy is the demo's archive plus loose files, which win over it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace kova {
namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempFolder;

const std::string kDemo = KOVA_BINARY_DIR "/demo/issue";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult Check(const std::string& dir) {
  RunOptions run;
  run.program = e2e::BuildPath("tools/kovatool/kovatool");
  run.args = {"check", dir};
  run.timeoutSeconds = 120;
  return e2e::RunProgram(run);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(Check, DemoIssuePasses) {
  RunResult r = Check(kDemo);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
}

struct Broken {
  const char* name;
  std::string cfgBefore;  // lines put in front of the demo's kova.cfg (the first line wins)
  std::string article;    // text of "broken.aua", listed in a topic of its own ("" for none)
  std::vector<std::pair<std::string, std::string>> files;  // further loose files: name, bytes
  std::string expect;     // a line of the output
};

const std::string kSmallPng = "small.png";  // written as a 320 x 240 picture when listed

// Each case its own test, so that they run side by side.
class CheckFinds : public ::testing::TestWithParam<Broken> {};

TEST_P(CheckFinds, TheProblemWithFileAndLine) {
  const Broken& c = GetParam();
  const std::string demoCfg = ReadFile(e2e::SourcePath("demo/content/kova.cfg"));
  ASSERT_FALSE(demoCfg.empty());
  const std::string topic = "topic broken Broken\nbroken broken.aua The broken article\n";
  TempFolder dir;
  dir.Write("kova.dat", ReadFile(kDemo + "/kova.dat"));
  dir.Write("kova.cfg", c.cfgBefore + demoCfg + (c.article.empty() ? "" : topic));
  if (!c.article.empty()) dir.Write("broken.aua", c.article);
  for (const auto& f : c.files) {
    if (f.first == kSmallPng) {
      e2e::Image small;
      small.width = 320;
      small.height = 240;
      small.pixels.assign(320 * 240, 0x336699);
      ASSERT_TRUE(e2e::WritePng(dir.Path(kSmallPng), small));
    } else {
      dir.Write(f.first, f.second);
    }
  }
  RunResult r = Check(dir.Path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(c.expect), std::string::npos) << "want: " << c.expect << "\ngot:\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenIssues, CheckFinds,
    ::testing::Values(
        Broken{"MissingPicture", "", "<size 12>A picture\nthat is not there:\n<image nothere.png>\n", {},
               "broken.aua:3: Image: file 'nothere.png' not found!"},
        Broken{"UnknownTag", "", "Fine text\n<blink>blinking</blink>\n", {}, "broken.aua:2: unknown tag 'blink'!"},
        Broken{"UnclosedTag", "", "Line one\nline two <size 12\nand more text", {}, "broken.aua:2: Tag not closed"},
        Broken{"TooManyPages", "", "first\n" + Repeat("<newpage>page\n", 50), {},
               "broken.aua:51: too many pages in article"},
        Broken{"OverflowingPage", "", "one\n<newpage>two " + Repeat("<br>", 40) + "end\n", {},
               "broken.aua:2: page 2 of 2 overflows"},
        Broken{"MenuBoxOutsideTheFrame", "!menu x 30\n", "", {}, "kova.cfg:1: the main menu box leaves the frame"},
        Broken{"ArticleBoxOutsideTheFrame", "!articlemenu y 10\n", "", {},
               "kova.cfg:1: the article menu box leaves the frame"},
        Broken{"MissingFont", "", "Text\n<font nosuchface>in a face\nthat is not there\n", {},
               "broken.aua:2: can't load font 'nosuchface'"},
        Broken{"TitlePictureOfTheWrongSize", "!titlepic file small.png\n", "", {{kSmallPng, ""}},
               "kova.cfg:1: Illegal width/height in titlepic! ('small.png' is 320 x 240, must be 640 x 480)"},
        Broken{"MissingOutroPicture", "!outro pic gone.jpg\n", "", {}, "kova.cfg:1: picture 'gone.jpg' cannot be read"},
        Broken{"EffectThatIsNotASample", "!sound page title.jpg\n", "", {},
               "kova.cfg:1: - error loading sfx(page)! (samples have to be PCM wav, 8 or 16 bit, mono or stereo) ('title.jpg')"},
        Broken{"MusicThatDoesNotOpen", "!music file1 nothere.mod\n", "", {},
               "kova.cfg:1: music 'nothere.mod' cannot be opened"},
        Broken{"ValueOfTheWrongType", "!splash pause soon\n", "", {},
               "kova.cfg:1: '!splash pause' must be a whole number, not 'soon' (the default is kept)"},
        Broken{"Bad3ds", "!outro 3ds bad.3ds\n", "", {{"bad.3ds", std::string("MM\x10\0\0\0garbage", 13)}},
               "kova.cfg:1: - load3ds failed!"},
        Broken{"Bad3vs", "!outro 3vs bad.3vs\n", "", {{"bad.3vs", "this is no 3VS file\n"}},
               "kova.cfg:1: - load3vs failed!"},
        Broken{"Missing3vs", "!outro 3vs gone.3vs\n", "", {}, "kova.cfg:1: - load3vs failed!"}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

TEST(Check, WithoutConfigOrArchive) {
  TempFolder dir;
  RunResult r = Check(dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("kova.dat: no data archive"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kova.cfg: - config not loaded!"), std::string::npos) << r.out;
  RunResult missing = Check(dir.Path("nothere"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot enter"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace kova
