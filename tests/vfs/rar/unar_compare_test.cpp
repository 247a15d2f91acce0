// Our reader against unar, an independent extractor: the same bytes from the public archives
// and from archives written here for cases no public archive shows (skipped without unar).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "rar_writer.h"
#include "vfs/rar/rar.h"

// Each test extracts an entry twice, in a spawned unar process whose stdout comes back through a
// pipe, and in this process through RarExtractArchive. UnarEntry picks the entry by its position
// in the archive while Ours picks it by name, so the index and name of a case must denote the same
// entry. For archives written here the source bytes are known as well, so both results are checked
// against them. Those archives go under fixed names into KOVA_BINARY_DIR and are removed after the
// last entry.
extern char** environ;

namespace kova {
namespace {

using testing::Bytes;

std::string FixturePath(const std::string& name) {
  return std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/rar/" + name;
}

bool HaveUnar() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  // The bound includes the size itself: for "/a:" the second round starts at 3, where substr still
  // gives an empty name, which is skipped before the loop ends.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/unar").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Runs unar with an argument vector (no shell) and returns what it wrote to stdout.
bool RunUnar(const std::vector<std::string>& args, Bytes* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  std::vector<std::string> all = {"unar"};
  // All strings are in place before any pointer is taken, because a later insertion could
  // reallocate the vector and leave argv dangling.
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, "unar", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the loop below, or read would never report
  // end of file and the test would hang.
  close(fds[1]);
  out->clear();
  uint8_t buffer[65536];
  ssize_t n;
  // The pipe is drained before waitpid, since a child with more output than the pipe holds blocks
  // until someone reads. After a failed spawn nothing is read, and pid is not used either.
  while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
    out->insert(out->end(), buffer, buffer + n);
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Extracts entry number index (archive order, as unar counts) with unar.
bool UnarEntry(const std::string& archive, int index, const std::string& password, Bytes* out) {
  std::vector<std::string> args = {"-q", "-o", "-"};
  if (!password.empty()) args.insert(args.end(), {"-p", password});
  // With -i the trailing number is taken as an index, not as a name to extract; "-o -" sends the
  // bytes to stdout, where RunUnar collects them.
  args.insert(args.end(), {"-i", archive, std::to_string(index)});
  return RunUnar(args, out);
}

Bytes Ours(const std::string& archive, const std::string& name, const std::string& password) {
  RarData data;
  // EXPECT and not ASSERT, because a fatal assertion cannot return from a function with a result.
  // A failure is recorded and the caller still gets a vector, empty if no bytes were set.
  EXPECT_EQ(RarExtractArchive(archive.c_str(), name.c_str(), password.data(), password.size(), &data),
            RarError::kOk);
  return data.bytes ? Bytes(data.bytes.get(), data.bytes.get() + data.size) : Bytes();
}

TEST(RarAgainstUnar, PublicArchivesGiveTheSameBytes) {
  if (!HaveUnar()) GTEST_SKIP() << "unar is not installed";
  struct Case {
    const char* archive;
    int index;
    const char* entry;
    const char* password;
  };
  const Case cases[] = {
      {"rar202-comment-psw.rar", 0, "FILE1.TXT", "password"},
      {"rar202-comment-psw.rar", 1, "FILE2.TXT", "password"},
      {"rar20-password-stored.rar", 0, "SECRET.TXT", "password"},
      {"rar202-comment-nopsw.rar", 1, "FILE2.TXT", ""},
      {"BoatModernEnglish-audio-text-unpack20.rar", 0, "BoatModernEnglish.wav", ""},
      {"BoatModernEnglish-audio-text-unpack20.rar", 1, "LICENSE.txt", ""},
      {"Rar2.rar", 2, "exe\\test.exe", ""},
      {"Rar2.rar", 3, "jpg\\test.jpg", ""},
      {"Rar2.rar", 4, "????.txt", ""},
      {"rar2-unix-owner.rar", 0, "file.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.entry);
    Bytes theirs;
    ASSERT_TRUE(UnarEntry(FixturePath(c.archive), c.index, c.password, &theirs));
    const Bytes ours = Ours(FixturePath(c.archive), c.entry, c.password);
    // Two empty results would compare equal, so an empty one ends the test before the comparison.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
  }
}

// The writer's archives exercise what the public ones lack: 1, 3 and 4 audio channels, an
// odd-length password, a larger encrypted entry, distances of 0x40000 and more, many tables.
TEST(RarAgainstUnar, WrittenArchivesGiveTheSameBytes) {
  if (!HaveUnar()) GTEST_SKIP() << "unar is not installed";
  using namespace testing;
  Bytes text;
  // The numbers jump about (0, 4999, 25, ...), so neighbouring lines share their wording but not
  // their digits. Whole lines are appended, so the size may end slightly above 120000.
  for (int i = 0; text.size() < 120000; ++i)
    for (char ch : "line " + std::to_string(i * 104729 % 9973) + " of a magazine article\r\n")
      text.push_back(uint8_t(ch));
  Bytes far(text.begin(), text.begin() + 30000);
  // The product wraps at 32 bits and its top byte is kept: 0, 0x9E, 0x3C for the first three. This
  // filler keeps the two copies of the text apart.
  for (int i = 0; i < 280000; ++i) far.push_back(uint8_t(i * 2654435761u >> 24));
  // The second copy starts 30000 + 280000 = 310000 (0x4BAF0) bytes after the first, which is
  // beyond 0x40000.
  far.insert(far.end(), text.begin(), text.begin() + 30000);
  Bytes wave;
  // The sum stays between 38 and 224, so the conversion to a byte never goes out of range.
  for (int i = 0; i < 30000; ++i) wave.push_back(uint8_t(128 + 90 * std::sin(i * 0.013) + (i % 7)));
  // The order matters, as the position in this list is the index given to unar. The inner braces
  // are audioChannels, tokensPerTable and maxChain: {3, 4000} means three channels and new tables
  // after 4000 symbols.
  const std::vector<WriterEntry> entries = {
      {"TEXT.TXT", text, true, {0, 5000, 32}},
      {"far\\FAR.BIN", far, true, {0, 0, 64}},
      {"MONO.WAV", wave, true, {1, 0}},
      {"THREE.WAV", wave, true, {3, 4000}},
      {"FOUR.WAV", wave, true, {4, 0}},
      {"ODD.TXT", text, true, {}, "secret7"},
      {"STORED.TXT", Bytes(text.begin(), text.begin() + 777), false, {}, "abc"},
  };
  const std::string path = std::string(KOVA_BINARY_DIR) + "/rar_written_for_unar.rar";
  {
    const Bytes archive = BuildArchive(entries);
    // The stream is closed at the end of this block, so the file is complete before either
    // extractor opens it.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const WriterEntry& e = entries[i];
    SCOPED_TRACE(e.name);
    Bytes theirs;
    ASSERT_TRUE(UnarEntry(path, int(i), e.password, &theirs));
    EXPECT_EQ(theirs, e.data);
    EXPECT_EQ(Ours(path, e.name, e.password), e.data);
  }
  std::remove(path.c_str());
}

TEST(RarAgainstUnar, SolidArchivesGiveTheSameBytes) {
  if (!HaveUnar()) GTEST_SKIP() << "unar is not installed";
  using namespace testing;
  Bytes a, b;
  for (int i = 0; a.size() < 40000; ++i)
    for (char ch : "solid part " + std::to_string(i % 300) + "; ") a.push_back(uint8_t(ch));
  // Stepping by 13 modulo 300 reaches all the numbers used in the first text, in another order, so
  // the second file can match into the first without being a copy of it.
  for (int i = 0; b.size() < 25000; ++i)
    for (char ch : "solid part " + std::to_string((i * 13) % 300) + ", again; ") b.push_back(uint8_t(ch));
  for (const std::string password : {"", "odd-pw"}) {
    SCOPED_TRACE("password '" + password + "'");
    const std::vector<WriterEntry> entries = {
        {"A.TXT", a, true, {}, password}, {"B.TXT", b, true, {}, password}, {"C.TXT", a, true, {}, password}};
    const std::string path = std::string(KOVA_BINARY_DIR) + "/rar_solid_for_unar.rar";
    {
      const Bytes archive = BuildSolidArchive(entries);
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(entries[i].name);
      Bytes theirs;
      // Later entries may refer to bytes of earlier ones, so asking for C.TXT alone still makes an
      // extractor unpack A.TXT and B.TXT first.
      ASSERT_TRUE(UnarEntry(path, int(i), password, &theirs));
      EXPECT_EQ(theirs, entries[i].data);
      EXPECT_EQ(Ours(path, entries[i].name, password), entries[i].data);
    }
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace kova
