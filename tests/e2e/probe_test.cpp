// The display core end to end on the headless backend: script in, InputState and frames out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

// Drives the display probe with timed scripts and checks its printed events, its exit code and the
// frames it snaps. Probe only prepares the options, so a test can still add arguments or
// environment before RunProgram. The last test needs no program: it exercises the golden image
// comparison itself.
RunOptions Probe(const std::string& script) {
  RunOptions run;
  run.program = BuildPath("tests/e2e/display_probe");
  run.script = script;
  return run;
}

TEST(ProbeHeadless, KeysAndClicksReachInputStateAndCloseEndsTheLoop) {
  TempFolder dir;
  RunResult r = RunProgram(Probe("10 key A\n20 click 100 200\n25 rclick 5 6\n26 wheel -1\n30 snap " +
                                 dir.Path("after.png") + "\n40 close\n50 key B\n"));
  // The output is compared up to "cpu ", since the timings after it vary. Key B at 50 comes after
  // the close at 40 and must not appear.
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("cpu ")),
            "open 32 640x480\nkey 65\nclick 100 200\nright 5 6\nwheel -1\nquit\n");
  Image frame;
  ASSERT_TRUE(ReadPng(dir.Path("after.png"), &frame));
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  // The probe marks the click with a white cross; elsewhere its colour bands.
  EXPECT_EQ(frame.At(100, 200), 0x00FFFFFFu);
  EXPECT_EQ(frame.At(90, 200), 0x00FFFFFFu);
  EXPECT_EQ(frame.At(0, 0), 0x00000020u);
  // Both gradients reach 255 in this corner, and its band, 639 / 80 + 479 / 60 = 14, is even,
  // which gives blue 0x20.
  EXPECT_EQ(frame.At(639, 479), 0x00FFFF20u);
}

TEST(ProbeHeadless, SameScriptGivesByteIdenticalSnapsAtEveryDepth) {
  for (const char* depth : {"15", "16", "24", "32"}) {
    TempFolder dir;
    std::string snaps[2];
    for (int run = 0; run < 2; ++run) {
      snaps[run] = dir.Path("run" + std::to_string(run) + ".png");
      RunOptions o = Probe("3 click 320 240\n9 snap " + snaps[run] + "\n10 close\n");
      o.env["KOVA_HEADLESS_DEPTH"] = depth;
      RunResult r = RunProgram(o);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out.substr(0, 8), std::string("open ") + depth + " ");
    }
    std::string a = ReadAll(snaps[0]);
    // Without a minimum size, two empty reads would count as identical.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, ReadAll(snaps[1])) << "depth " << depth;
    Image frame;
    ASSERT_TRUE(ReadPng(snaps[0], &frame));
    // The mask drops the low bits that 15 and 16 bit depths cannot hold, so white passes at each
    // depth.
    EXPECT_EQ(frame.At(320, 240) & 0xF0F0F0, 0xF0F0F0u) << "depth " << depth;
  }
}

TEST(ProbeHeadless, WithoutCloseTheRunEndsByItsOwnTimeout) {
  RunOptions o = Probe("");
  o.args = {"--seconds", "2"};
  RunResult r = RunProgram(o);
  // Code 2 is the probe's own time limit; timedOut would mean the harness had to stop it.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_FALSE(r.timedOut);
}

}  // namespace
}  // namespace kova::e2e

namespace kova::e2e {
namespace {

TEST(Harness, GoldenFramesAreWrittenOnRequestAndCompareWithATolerance) {
  TempFolder dir;
  Image img;
  img.width = 4;
  img.height = 2;
  img.pixels = {0x000000, 0x102030, 0xFFFFFF, 0x808080, 1, 2, 3, 4};
  std::string golden = dir.Path("golden.png");
  EXPECT_NE(CheckGolden(img, golden, 0).find("no golden"), std::string::npos);
  setenv("KOVA_UPDATE_GOLDEN", "1", 1);
  EXPECT_EQ(CheckGolden(img, golden, 0), "");
  // Left set, the variable would make the next call write the image instead of comparing it.
  unsetenv("KOVA_UPDATE_GOLDEN");
  EXPECT_EQ(CheckGolden(img, golden, 0), "");
  // With width 4, index 5 is (1, 1). Blue goes from 2 to 6, a difference of 4: too much for
  // tolerance 3, but within 4.
  img.pixels[5] = 0x000006;
  EXPECT_EQ(CheckGolden(img, golden, 3),
            "1 pixels differ by more than 3; first at (1, 1): 000006, expected 000002");
  EXPECT_EQ(CheckGolden(img, golden, 4), "");
}

}  // namespace
}  // namespace kova::e2e
