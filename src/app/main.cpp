// The entry point: start-up in its fixed order, as far as this build's subsystems reach.
#include <cstdio>
#include <string>

#include "app/report.h"
#include "display/display.h"
#include "display/input.h"
#include "platform/platform.h"
#if defined(KOVA_HAVE_VFS)
#include "vfs/archive.h"
#endif

namespace kova {
namespace {

// The Windows folder path, fetched once at the very start (at most 1000 characters).
std::string WindowsFolderPath;

// Runs the program; every stop returns 0, as the entry point always does.
int RunKova(int argc, char** argv) {
  (void)argc;
  (void)argv;
  WindowsFolderPath = platform::WindowsFolder().substr(0, 1000);

#if defined(KOVA_HAVE_VFS)
  OpenDataArchive("data\\kova.dat");
  if (!DataArchiveAvailable()) {
    OpenDataArchive("kova.dat");
    if (!DataArchiveAvailable()) {
      ReportException("Datafile (kova.dat) not found!\nPlease reinstall KOVA.");
      return 0;
    }
  }
#else
  std::fprintf(stderr, "kova: this build has no data file layer yet; start-up stops here\n");
  return 0;
#endif

  std::fprintf(stderr, "kova: this build has no further start-up steps yet; start-up stops here\n");
  return 0;
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  if (!kova::platform::Init()) {
    std::fprintf(stderr, "kova: %s\n", kova::platform::LastError().c_str());
    return 1;
  }
  int status = kova::RunKova(argc, argv);
  kova::platform::Shutdown();
  return status;
}
