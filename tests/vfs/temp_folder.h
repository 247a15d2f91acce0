// A scratch working folder for file tests: created empty, made current, removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "vfs/archive.h"

namespace kova::test {

// Moves the whole process into a fresh directory, so relative names used by a test and by the code
// it calls resolve there. The data archive is reset at both ends, so one opened in a test does not
// carry over to the next. The current folder is process-wide, so nested instances must end in
// reverse order.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    ResetDataArchive();
  }
  ~TempFolder() {
    ResetDataArchive();
    std::filesystem::current_path(old_);
    std::error_code ec;
    // The error_code overload reports failure without a filesystem_error, which must not escape a
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

// Writes `bytes` to `path` (folders created), relative to the current folder.
inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

inline std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::string ReadText(const std::string& path) {
  std::string s;
  // Any result other than Ok gives "<missing>", not just an absent file; the size limit passed is
  // 1 GiB.
  return platform::ReadHostFile(path, size_t(1) << 30, &s) == platform::HostRead::Ok ? s : "<missing>";
}

}  // namespace kova::test
