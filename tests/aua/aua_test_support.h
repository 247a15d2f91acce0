// Shared set-up of the article tests: a fresh working folder, the headless platform, reports.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../reset_globals.h"
#include "aua/aua.h"
#include "base/report.h"
#include "display/input.h"
#include "platform/platform.h"

namespace kova {

// Runs each test in an empty folder of its own below the build tree, so files written by
// the article engine (saved pages, copies) land there.
class AuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    previous_ = previous;
    std::string pattern = std::string(KOVA_BINARY_DIR) + "/aua-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name.data();
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ResetGlobals();
  }
  void TearDown() override {
    ResetGlobals();
    if (!previous_.empty()) (void)chdir(previous_.c_str());
    if (!folder_.empty() && !HasFailure()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // The globals of the layers the tests use, at the start and at the end of each.
  virtual void ResetGlobals() { test::ResetThroughAua(); }

  static int ParseText(const std::string& markup, AuaDocument* doc) {
    return ParseAUA("test.aua", markup.data(), markup.size(), doc);
  }
  static std::string LastReport() {
    const auto& texts = ReportTexts();
    return texts.empty() ? std::string() : texts.back();
  }
  static void WriteFile(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string ReadFile(const std::string& name) {
    std::string out;
    platform::ReadHostFile(name, size_t(1) << 30, &out);
    return out;
  }

  std::string folder_;
  std::string previous_;
};

}  // namespace kova

namespace kova {

// Writes a 24-bit bottom-up BMP whose pixel (x, y) is colour(x, y) (0x00RRGGBB).
template <typename ColourFn>
void WriteBmp(const std::string& name, int w, int h, ColourFn colour) {
  const int pad = w % 4;  // the reader's padding rule
  const int rowBytes = w * 3 + pad;
  std::string b(54 + static_cast<size_t>(rowBytes) * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int r = 0; r < h; ++r) {
    size_t row = 54 + static_cast<size_t>(r) * rowBytes;
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, h - 1 - r);
      b[row + x * 3] = static_cast<char>(c & 0xFF);
      b[row + x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
      b[row + x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
    }
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

}  // namespace kova
