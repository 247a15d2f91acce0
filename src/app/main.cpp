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
#if defined(KOVA_HAVE_TEXT)
#include "text/text.h"
#endif

#ifndef KOVA_FONTPACK_URL
#define KOVA_FONTPACK_URL "https://kova.example.org/fontpack.zip"
#endif

namespace kova {
namespace {

// Where start-up stops because this build does not have the next step yet.
int NotBuiltYet(const char* step) {
  std::fprintf(stderr, "kova: this build has no %s yet; start-up stops here\n", step);
  return 0;
}

// Runs the program; every stop returns 0, as the entry point always does.
int RunKova(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // 1. The Windows folder, read by the font lookup.
#if defined(KOVA_HAVE_TEXT)
  InitWindowsFolder();
#endif

  // 2. The data archive.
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
  return NotBuiltYet("data file layer");
#endif

  // 3. The five required fonts; the first one missing stops the program.
#if defined(KOVA_HAVE_TEXT)
  for (const char* font : {"cour.ttf", "verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"}) {
    if (!CheckFontFile(font)) {
      platform::MessageBox(
          "Couldn't find all needed Truetype fonts.\n"
          "Plese download the KOVA fontpack from\n\n"
          "--> " KOVA_FONTPACK_URL " <--\n\n"
          "and copy its content to windows\\fonts or the KOVA directory.",
          "KOVA error - Fonts not found");
      return 0;
    }
  }
#else
  return NotBuiltYet("font files");
#endif

  // 4. onwards: the setup dialog, the configuration, the splash, the magazine.
  return NotBuiltYet("setup dialog");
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
