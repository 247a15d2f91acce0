// The reader's command line: which arguments are options, which one is the issue, and the folder
// an issue's path stands for on the real file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "e2e/harness.h"

namespace kova {
namespace {

CommandLine Parse(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("kova")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(CommandLine, OptionsAndBlanksAskForTheDialogAndAnythingElseIsTheIssue) {
  struct Case {
    std::vector<std::string> args;
    bool forceSetup;
    std::string issue, extra;
  } cases[] = {
      {{}, false, "", ""},
      {{" "}, true, "", ""},
      {{""}, true, "", ""},
      {{"--setup"}, true, "", ""},
      {{"-s"}, true, "", ""},
      {{"issue"}, false, "issue", ""},
      {{"--setup", "a b/kova.dat"}, true, "a b/kova.dat", ""},
      {{"one", "-x", "two", "three"}, true, "one", "two"},
  };
  for (const Case& c : cases) {
    CommandLine line = Parse(c.args);
    std::string what =
        std::to_string(c.args.size()) + " arguments" + (c.args.empty() ? "" : ", first '" + c.args[0] + "'");
    EXPECT_EQ(line.forceSetup, c.forceSetup) << what;
    EXPECT_EQ(line.issuePath, c.issue) << what;
    EXPECT_EQ(line.extraPath, c.extra) << what;
  }
}

TEST(CommandLine, APathStandsForTheIssueFolderItNames) {
  e2e::TempFolder dir;
  const std::string issue = dir.Path("issue"), data = issue + "/DaTa", plain = dir.Path("plain");
  for (const std::string& folder : {issue, data, plain}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  dir.Write("issue/kova.dat", "x");
  dir.Write("issue/DaTa/kova.dat", "x");
  dir.Write("plain/picture.jpg", "x");
  struct Case {
    std::string path, folder;
  } cases[] = {
      {issue, issue},
      {issue + "/", issue},
      {issue + "/./DaTa/..", issue},
      {issue + "/kova.dat", issue},
      {data + "/kova.dat", issue},      // "data" in any case: the folder above it
      {data, data},                     // a folder named data is taken as it is
      {plain + "/picture.jpg", plain},  // any file: the folder it lies in
      {dir.Path("gone/kova.dat"), dir.Path("gone/kova.dat")},
  };
  for (const Case& c : cases) EXPECT_EQ(IssueFolderOf(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace kova
