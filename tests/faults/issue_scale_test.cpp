// 1e6-entry archives stay linear in every tool and in the reader (one index built at open).
// Run alone (RUN_SERIAL): its timings mean something only without the rest of the suite beside it.
#include "planted_issue.h"

namespace kova::e2e {
namespace {

// 1e6 entries: check, cat and unpack of a CRDATA00 archive, and the reader with a RAR kova.dat,
// each linear (one index built at open).
TEST_F(PlantedIssue, MillionEntryArchivesStayLinear) {
  const int kEntries = 1000000;
  std::vector<RawEntry> entries;
  entries.reserve(kEntries + 1);
  std::string data = "[topic]\r\n";
  entries.push_back({"kova.cfg", 16, 0, uint32_t(data.size()), uint32_t(data.size())});
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back({"f" + std::to_string(i) + ".txt", uint32_t(16 + data.size()), 0, 1, 1});
    data += char('a' + i % 26);
  }
  root_.Write("big.dat", RawArchive(entries, data));
  auto timed = [&](const std::vector<std::string>& args, const std::string& dir) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Tool(args, dir);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kovatool %s %s: %.2f s\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "", s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(s, 60.0) << args[0];
    return r;
  };
  RunResult check = timed({"check", "--archive", root_.Path("big.dat")}, root_.Path());
  EXPECT_NE(check.exitCode, 2) << check.err;
  root_.Write("issue/kova.dat", ReadAll(root_.Path("big.dat")));
  RunResult cat = timed({"cat", "f999999.txt"}, issue_);
  EXPECT_EQ(cat.out, std::string(1, char('a' + 999999 % 26)));
  ASSERT_EQ(unlink((issue_ + "/kova.dat").c_str()), 0);
  // unpack: a RAR of 100,000 stored entries (a million files would only measure the disk).
  std::vector<testing::WriterEntry> rar;
  for (int i = 0; i < 100000; ++i) {
    testing::WriterEntry e;
    e.name = "d" + std::to_string(i % 10) + "\\r" + std::to_string(i) + ".txt";
    e.data = {uint8_t('a' + i % 26)};
    e.compress = false;
    rar.push_back(e);
  }
  testing::Bytes rarBytes = testing::BuildArchive(rar);
  root_.Write("many.rar", std::string(rarBytes.begin(), rarBytes.end()));
  RunResult unpack = timed({"unpack", root_.Path("many.rar"), "-o", root_.Path("many")}, root_.Path());
  EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(ReadAll(root_.Path("many/d7/r99997.txt")), std::string(1, char('a' + 99997 % 26)));
  // The reader to its menu with a RAR kova.dat of 1e6 entries: every name that is no loose file
  // is one probe of the index.
  std::vector<testing::WriterEntry> million;
  million.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    testing::WriterEntry e;
    e.name = "m" + std::to_string(i);
    e.data = {uint8_t('a' + i % 26)};
    e.compress = false;
    million.push_back(std::move(e));
  }
  TestIssue issue;
  issue.Build();
  testing::Bytes big = testing::BuildArchive(million);
  issue.Write("kova.dat", std::string(big.begin(), big.end()));
  const auto start = std::chrono::steady_clock::now();
  RunResult kova = RunProgram(issue.Run("3000 close\n"));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("kova with a 1e6-entry RAR kova.dat to its menu and out: %.2f s\n", s);
  EXPECT_EQ(kova.exitCode, 0) << kova.err;
  EXPECT_LT(s, 60.0);
}

}  // namespace
}  // namespace kova::e2e
