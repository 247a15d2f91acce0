// A private working folder for fuzz targets whose readers open files by relative name.
//
// A target enters the folder for one input and leaves it before returning, so the paths
// libFuzzer was given (corpus folders, artifact prefix) keep the meaning they had on the
// command line: libFuzzer reads and writes them between inputs, in the original folder.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kova::fuzz {

class WorkFolder {
 public:
  // Enters the target's folder (made under /tmp on first use); aborts when that fails,
  // since every input would otherwise test nothing.
  explicit WorkFolder(const char* target) {
    static const std::string folder = Make(target);
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.empty() || home_ < 0 || chdir(folder.c_str()) != 0) std::abort();
  }
  ~WorkFolder() {
    if (fchdir(home_) != 0) std::abort();
    close(home_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  static std::string Make(const char* target) {
    std::string pattern = std::string("/tmp/kova_") + target + "_XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  int home_ = -1;
};

}  // namespace kova::fuzz
