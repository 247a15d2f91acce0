// The tools' writes: what OutputProblem refuses and why, OutputFile's temporary beside the
// target (never through a link, nothing left behind on failure), the no-replace mode, and the
// reads of the file layer (regular files only, a FIFO never blocks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace kova::platform {
namespace {

namespace fs = std::filesystem;

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/issue/sub");
    fs::create_directories(root_ + "/elsewhere");
    old_ = fs::current_path();
    fs::current_path(root_ + "/issue");
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root_;
  fs::path old_;
};

TEST_F(OutputTest, RefusesLinksAtTheTargetTheFolderAndInsideTheIssue) {
  fs::create_symlink(root_ + "/elsewhere/x", "target.png");
  fs::create_directory_symlink(root_ + "/elsewhere", "linked");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/outside-link");
  const OutputRules tool = ToolOutputRules();
  struct Case {
    std::string path;
    const char* want;  // a piece of the message; "" for a path that may be written
  } cases[] = {
      {"page.png", ""},
      {"sub/page.png", ""},
      {"target.png", "target.png is a symbolic link: nothing is written through a link"},
      {"linked/page.png", "the folder linked is a symbolic link"},
      {"linked/deeper/page.png", "the folder linked is a symbolic link inside the issue"},
      {"sub", "sub is a folder: not written"},
      {"missing/page.png", "the folder missing does not exist"},
      {"sub/", "names no file"},
      // Outside the issue, a link on the way is the user's own; the output folder itself is not.
      {root_ + "/outside-link/page.png", "is a symbolic link"},
  };
  for (const Case& c : cases)
    EXPECT_NE(OutputProblem(c.path, tool).find(c.want), std::string::npos) << c.path;
  OutputRules relaxed;
  relaxed.folderMayBeLink = true;
  EXPECT_EQ(OutputProblem(root_ + "/outside-link/page.png", relaxed), "");
  EXPECT_EQ(OutputFolderProblem("linked", tool).find("the folder linked is a symbolic link"), 0u);
  EXPECT_EQ(OutputFolderProblem("new-site", tool), "");
  EXPECT_EQ(OutputFolderProblem("sub", tool), "");
}

TEST_F(OutputTest, WritesBesideTheTargetAndRenamesLast) {
  // A planted link where an old temporary name would be: never written through.
  fs::create_symlink(root_ + "/elsewhere/victim", ".out.bin.kova-tmp");
  std::string error;
  ASSERT_TRUE(WriteHostFile("out.bin", "abc", 3, ToolOutputRules(), &error)) << error;
  EXPECT_EQ(Read("out.bin"), "abc");
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/victim"));
  ASSERT_TRUE(WriteHostFile("out.bin", "defg", 4, ToolOutputRules(), &error)) << error;
  EXPECT_EQ(Read("out.bin"), "defg");
  // Abandoned: the target as it was, no temporary left.
  {
    OutputFile out;
    ASSERT_TRUE(out.Open("out.bin", ToolOutputRules(), &error)) << error;
    std::fputs("half", out.stream());
  }
  EXPECT_EQ(Read("out.bin"), "defg");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // No replace: a name taken stays, the write says EEXIST.
  OutputRules once = ToolOutputRules();
  once.noReplace = true;
  EXPECT_FALSE(WriteHostFile("out.bin", "x", 1, once, &error));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read("out.bin"), "defg");
  EXPECT_TRUE(WriteHostFile("fresh.bin", "x", 1, once, &error)) << error;
}

TEST_F(OutputTest, TheFileLayerReadsRegularFilesOnlyAndAFifoNeverBlocks) {
  ASSERT_EQ(mkfifo("pipe.aua", 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenFile("pipe.aua", "rb"), nullptr);
  std::string bytes;
  EXPECT_EQ(ReadHostFile("pipe.aua", 100, &bytes), HostRead::Missing);
  EXPECT_EQ(OpenFile("/dev/zero", "rb"), nullptr);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  // A write through a link in the last component is refused too.
  fs::create_symlink(root_ + "/elsewhere/written", "through.txt");
  EXPECT_EQ(OpenFile("through.txt", "w+b"), nullptr);
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/written"));
  EXPECT_EQ(PrintableName("a\x1b[2Jb\n"), "a\\x1B[2Jb\\x0A");
}

}  // namespace
}  // namespace kova::platform
