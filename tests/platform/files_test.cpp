// Whole host-file reads under a size limit, and the case-blind name compares.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kova::platform {
namespace {

// Checks the whole-file readers on small files in a temporary folder, on /proc and on fopencookie
// streams that break at a chosen byte, then the case-blind compares. Make writes a file into the
// folder that SetUp created and notes its path, so that TearDown can delete the files first,
// because rmdir takes only an empty folder. Outputs start with stale values, so a failed read that
// left them untouched would show.
class HostFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova-hostfile-XXXXXX";
    // mkdtemp writes the real name over the X's, so the pattern must be a writable array and is
    // copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : made_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes by length in binary mode, so a zero byte inside the data survives. EXPECT is used
  // because ASSERT cannot return from a function that has a result.
  std::string Make(const char* name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    made_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(HostFileTest, ReadsUpToTheLimitAndRefusesPastIt) {
  const std::string ten = "0123456789";
  struct Case {
    const char* name;
    std::string bytes;
    size_t limit;
    HostRead want;
  };
  const Case cases[] = {
      {"empty", "", 0, HostRead::Ok},
      {"empty-with-room", "", 100, HostRead::Ok},
      {"exactly-limit", ten, 10, HostRead::Ok},
      {"under-limit", ten, 11, HostRead::Ok},
      {"one-over", ten, 9, HostRead::TooLarge},
      {"zero-limit", ten, 0, HostRead::TooLarge},
      {"binary", std::string("a\0b\xff", 4), 4, HostRead::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.bytes);
    std::string text = "stale";
    std::vector<unsigned char> bytes = {1, 2, 3};
    errno = 0;
    EXPECT_EQ(ReadHostFile(path, c.limit, &text), c.want);
    if (c.want == HostRead::TooLarge) EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(ReadHostFile(path, c.limit, &bytes), c.want);
    // A refused file leaves nothing behind, not even the bytes that would fit: ten bytes at limit
    // 9 give an empty string, at limit 10 all ten.
    const std::string kept = c.want == HostRead::Ok ? c.bytes : std::string();
    EXPECT_EQ(text, kept);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kept);
  }
}

TEST_F(HostFileTest, MissingAndFoldersDoNotOpen) {
  std::string text = "stale";
  EXPECT_EQ(ReadHostFile(dir_ + "/absent", 100, &text), HostRead::Missing);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(text, "");
  // On Linux fopen can open a folder for reading, so a successful open alone does not prove there
  // is a file.
  EXPECT_EQ(ReadHostFile(dir_, 100, &text), HostRead::Missing);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadHostFile("", 100, &text), HostRead::Missing);
}

// A file whose reported size is 0 (as in /proc) is still read to its real end.
TEST(HostFile, ProcFilesAreReadToTheirEnd) {
  std::string text;
  ASSERT_EQ(ReadHostFile("/proc/self/status", 1 << 20, &text), HostRead::Ok);
  EXPECT_NE(text.find("Pid:"), std::string::npos);
  // The reported size of 0 would pass a limit of 4, so the limit has to hold for the bytes really
  // read.
  EXPECT_EQ(ReadHostFile("/proc/self/status", 4, &text), HostRead::TooLarge);
}

// A stream that hands over some bytes and then reports an error: the read fails and keeps
// nothing, however much had arrived.
struct FailingSource {
  size_t served = 0;
  size_t failAfter = 0;
};

// The stream's read callback: -1 with errno set is an error, while 0 would mean a normal end of
// file.
ssize_t FailingRead(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FailingSource*>(cookie);
  if (s->served >= s->failAfter) {
    errno = EIO;
    return -1;
  }
  const size_t n = std::min(size, s->failAfter - s->served);
  std::memset(buf, 'x', n);
  s->served += n;
  return static_cast<ssize_t>(n);
}

// Accepts only a seek to the start, so the length cannot be found by seeking to the end.
int RewindOnly(void*, off64_t* offset, int whence) { return (whence == SEEK_SET && *offset == 0) ? 0 : -1; }

TEST(HostFile, AReadErrorPartWayIsAFailure) {
  for (size_t failAfter : {size_t(0), size_t(100), size_t(70000)}) {
    SCOPED_TRACE(failAfter);
    FailingSource source{0, failAfter};
    FILE* f = fopencookie(&source, "rb", cookie_io_functions_t{FailingRead, nullptr, RewindOnly, nullptr});
    ASSERT_NE(f, nullptr);
    // A made-up pointer, never followed: it shows that failure sets data to null and size to 0.
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    size_t size = 99;
    EXPECT_EQ(ReadHostStream(f, 1 << 20, &data, &size), HostRead::Failed);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::fclose(f);
  }
}

TEST(HostFile, AStreamThatCannotBeRewoundFails) {
  FailingSource source{0, 10};
  FILE* f = fopencookie(&source, "rb", cookie_io_functions_t{FailingRead, nullptr, nullptr, nullptr});
  ASSERT_NE(f, nullptr);
  unsigned char* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(ReadHostStream(f, 100, &data, &size), HostRead::Failed);
  EXPECT_EQ(data, nullptr);
  std::fclose(f);
}

TEST(NameCompare, EqualAndPrefixWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    bool aStartsWithB;
  };
  const Case cases[] = {
      {"", "", true, true},
      {"kova", "", false, true},
      {"", "kova", false, false},
      {"Topic", "topic", true, true},
      {"TOPIC", "topic", true, true},
      {"topics", "topic", false, true},
      {"topic", "topics", false, false},
      {"HTTP://x", "http:", false, true},
      {"http", "http:", false, false},
      {"ab[", "AB{", false, false},  // '[' and '{' are 32 apart but no letters
      {"a@", "A`", false, false},
      {"\xc4", "\xe4", false, false},  // Latin-1 letters keep their case
      {"\xc4x", "\xc4X", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal);
    // Equality must hold both ways round. The prefix test has a direction: "topics" starts with
    // "topic", not the reverse.
    EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal);
    EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.aStartsWithB);
  }
}

}  // namespace
}  // namespace kova::platform
