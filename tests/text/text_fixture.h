// Shared set-up of the text tests: a fresh working folder, the build tree's fonts as the Windows
// folder's fonts\, a started glyph renderer, and capture of the messages the program shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "reset_globals.h"
#include "text/glyph.h"
#include "text/text.h"

namespace kova::test {

namespace fs = std::filesystem;

inline fs::path FontsDir() { return fs::path(KOVA_BINARY_DIR) / "fonts"; }

// Runs fn and gives the texts ErrorBox showed meanwhile, one a line.
inline std::string Reported(const std::function<void()>& fn) {
  const size_t before = ReportTexts().size();
  fn();
  std::string shown;
  for (size_t i = before; i < ReportTexts().size(); ++i) shown += ReportTexts()[i] + "\n";
  return shown;
}

class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/kova_text_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    ResetThroughText();
    InitGlyphRenderer();
  }
  void TearDown() override {
    ResetThroughText();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Puts a copy of a build-tree font at `to` (relative to the working folder).
  void CopyFont(const char* from, const std::string& to) {
    fs::path target = dir_ / to;
    fs::create_directories(target.parent_path());
    fs::copy_file(FontsDir() / from, target, fs::copy_options::overwrite_existing);
  }
  fs::path dir_, old_;
};

// The pixels of a 640 x 480 frame filled with one colour.
inline std::vector<uint32_t> Filled(uint32_t colour, int width = 640, int height = 480) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, colour);
}

}  // namespace kova::test
