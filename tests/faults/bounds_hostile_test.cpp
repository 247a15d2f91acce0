// Hostile content that once took unbounded memory, disk or time, given to the whole program:
// the reader stays within its bounds and the user sees the usual outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(HostileBounds, AHugeTabSavesAPageOfOneTextAreasBlanks) {
  TestIssue issue;
  issue.Build();
  // 26 bytes that once made S take 4.2 GB and write a page of 2.58 GB.
  issue.Write("one.aua", "<tab 2147483647>x<ctab 2147483647>y");
  const std::vector<std::string> before = FolderEntries(issue.Path());
  RunOptions run = issue.Run("4200 key Return\n5000 key S\n5500 close\n");
  run.fileSizeLimit = 1 << 20;  // a page beyond a megabyte could not be written
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  const std::string page = ReadAll(issue.Path("save/First_.htm"));
  ASSERT_NE(page, "") << "the save failed";
  EXPECT_EQ(Count(page, "&nbsp;"), 240u) << "120 hard blanks for each tab";
  EXPECT_LT(page.size(), 4096u);
  // Nothing but the save folder was added to the issue.
  std::vector<std::string> after = FolderEntries(issue.Path());
  after.erase(std::remove(after.begin(), after.end(), "save"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(FolderEntries(issue.Path("save")), std::vector<std::string>{"First_.htm"});
}

}  // namespace
}  // namespace kova::e2e
