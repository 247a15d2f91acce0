// kovatool check on the demo issue and on broken copies of it: each problem found with its
// file and line. A broken copy is the demo's archive plus loose files, which win over it.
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
  std::string picture;    // a loose picture written as "small.png", 320 x 240 ("" for none)
  std::string expect;     // a line of the output
};

TEST(Check, FindsEachProblemWithFileAndLine) {
  const std::string demoCfg = ReadFile(e2e::SourcePath("demo/content/kova.cfg"));
  ASSERT_FALSE(demoCfg.empty());
  const std::string topic = "topic broken Broken\nbroken broken.aua The broken article\n";
  const Broken cases[] = {
      {"missing picture", "", "<size 12>A picture\nthat is not there:\n<image nothere.png>\n", "",
       "broken.aua:3: Image: file 'nothere.png' not found!"},
      {"unknown tag", "", "Fine text\n<blink>blinking</blink>\n", "", "broken.aua:2: unknown tag 'blink'!"},
      {"unclosed tag", "", "Line one\nline two <size 12\nand more text", "", "broken.aua:2: Tag not closed"},
      {"too many pages", "", "first\n" + Repeat("<newpage>page\n", 50), "",
       "broken.aua:51: too many pages in article"},
      {"overflowing page", "", "one\n<newpage>two " + Repeat("<br>", 40) + "end\n", "",
       "broken.aua:2: page 2 of 2 overflows"},
      {"menu box outside the frame", "!menu x 30\n", "", "", "kova.cfg:1: the main menu box leaves the frame"},
      {"article box outside the frame", "!articlemenu y 10\n", "", "",
       "kova.cfg:1: the article menu box leaves the frame"},
      {"missing font", "", "Text\n<font nosuchface>in a face\nthat is not there\n", "",
       "broken.aua:2: can't load font 'nosuchface'"},
      {"title picture of the wrong size", "!titlepic file small.png\n", "", "x",
       "kova.cfg:1: Illegal width/height in titlepic! ('small.png' is 320 x 240, must be 640 x 480)"},
      {"missing outro picture", "!outro pic gone.jpg\n", "", "", "kova.cfg:1: picture 'gone.jpg' cannot be read"},
      {"effect that is not a sample", "!sound page title.jpg\n", "", "",
       "kova.cfg:1: - error loading sfx(page)! (samples have to be 8-bit mono wav) ('title.jpg')"},
      {"music that does not open", "!music file1 nothere.mod\n", "", "", "kova.cfg:1: music 'nothere.mod' cannot be opened"},
      {"value of the wrong type", "!splash pause soon\n", "", "",
       "kova.cfg:1: '!splash pause' must be a whole number, not 'soon' (the default is kept)"},
      {"missing 3VS", "!outro 3ds scene.3ds\n!outro 3vs gone.3vs\n", "", "", "kova.cfg:2: - load3vs failed!"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    dir.Write("kova.dat", ReadFile(kDemo + "/kova.dat"));
    dir.Write("kova.cfg", c.cfgBefore + demoCfg + (c.article.empty() ? "" : topic));
    if (!c.article.empty()) dir.Write("broken.aua", c.article);
    if (!c.picture.empty()) {
      e2e::Image small;
      small.width = 320;
      small.height = 240;
      small.pixels.assign(320 * 240, 0x336699);
      ASSERT_TRUE(e2e::WritePng(dir.Path("small.png"), small));
    }
    if (std::string(c.name) == "missing 3VS") dir.Write("scene.3ds", "not checked here");
    RunResult r = Check(dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << "want: " << c.expect << "\ngot:\n" << r.out << r.err;
  }
}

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
