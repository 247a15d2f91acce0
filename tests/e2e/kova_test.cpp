// The kova program as a whole, headless: start-up messages and the script's own errors.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace kova::e2e {
namespace {

TEST(Kova, WithoutADataFileStopsWithTheArchiveMessageOnly) {
  TempFolder issue;
  issue.Write("kova.cfg", "!splash pause 1\n");
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue.Path();
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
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

}  // namespace
}  // namespace kova::e2e
