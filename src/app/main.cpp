// The entry point: start-up checks, settings, configuration, loading under the splash, the
// screens one after the other, and shutdown in reverse order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/loop.h"
#include "app/magazine.h"
#include "app/setup.h"
#include "app/splash.h"
#include "aua/layout.h"
#include "audio/audio_library.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "effects/effects.h"
#include "platform/platform.h"
#ifndef __EMSCRIPTEN__
#include "platform/sdl/sdl_backend.h"
#endif
#include "screens/menu.h"
#include "screens/music.h"
#include "screens/outro.h"
#include "screens/outro3d.h"
#include "screens/title.h"
#include "text/glyph.h"
#include "text/text.h"
#include "ui/notice.h"
#include "vfs/archive.h"

#ifndef KOVA_FONTPACK_URL
#error "KOVA_FONTPACK_URL must be defined by the build"
#endif

namespace kova {
namespace {

// Exit statuses: a normal end (the reader left, closed the window or cancelled the setup
// dialog), an end through a fatal message, a window system that could not be started (run.sh
// then shows the headless tour), a command line the reader cannot follow.
constexpr int kExitNormal = 0;
constexpr int kExitFatal = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoWindowSystem = 3;

const char kNoArchive[] = "Datafile (kova.dat) not found!\nPlease reinstall KOVA.";

// Where start-up has got to, so that a stop leaves nothing behind.
struct RunState {
  bool audioStarted = false;
};

// The status of a run that ends now: fatal when it stops on a failure or a fatal report was
// shown at any time (its screens then returned as on a closed window).
int EndStatus(bool failed) { return failed || ReportCount() > 0 ? kExitFatal : kExitNormal; }

// A stop: the program ends here. Everything made so far is given back first (the process
// would do that on its way out anyway; doing it here keeps leak checks meaningful).
int Stop(const RunState& run, bool failed) {
  FreeBeatPictures();
  CloseSplash();
  FreeMagazine();
  if (run.audioStarted) StopAudio();
  DestroyDisplayWindow();
  ResetDataArchive();
  return EndStatus(failed);
}

// The archive message for an issue given by its path names the folder looked in, cut from the
// front so that the message stays within the report's 1000 characters.
std::string NoArchiveIn(const std::string& folder) {
  const size_t room = 1000 - sizeof kNoArchive - 16;
  std::string shown = folder.size() > room ? "..." + folder.substr(folder.size() - room + 3) : folder;
  return std::string(kNoArchive) + "\nLooked in: " + shown;
}

int RunKova(const CommandLine& line) {
  RunState run;
  InitWindowsFolder();

  // An issue given by its path: the reader works in its folder, as if started there.
  std::string folder;
  bool entered = true;
  if (!line.issuePath.empty()) {
    folder = IssueFolderOf(line.issuePath);
    entered = platform::SetWorkingFolder(folder);
  }
  if (!entered || !OpenIssueArchive()) {
    ReportException(folder.empty() ? kNoArchive : NoArchiveIn(folder).c_str());
    return Stop(run, true);
  }

  for (const char* font : kRequiredFonts) {
    const int found = CheckFontFile(font);
    if (found != kFontUsable) {
      std::string text =
          "Couldn't find all needed Truetype fonts.\n"
          "Plese download the KOVA fontpack from\n\n"
          "--> " KOVA_FONTPACK_URL
          " <--\n\n"
          "and copy its content to windows\\fonts or the KOVA directory.";
      // A damaged file is named: replacing it is the cure, and nothing else would say which.
      if (found == kFontDamaged) text += std::string("\n\nDamaged font file: ") + font;
      platform::MessageBox(text.c_str(), "KOVA error - Fonts not found");
      return Stop(run, true);
    }
  }

  // Cancel ends the program silently, as a normal end.
  if (!RunSetupDialog(line.forceSetup)) return Stop(run, false);

  if (!LoadConfig()) {
    ReportException("- config not loaded!");
    return Stop(run, true);
  }
  PageOverflowNotice = Config.auaOverflowMsg;

  if (!ShowSplash()) return Stop(run, true);
  if (SoundOn) {
    if (StartAudio())
      run.audioStarted = true;
    else
      SoundOn = 0;
  }
  bool loadFailed = false;
  RunScreen(LoadingScreen(&loadFailed));
  if (loadFailed) return Stop(run, true);
  LoadBeatPictures(kFrameWidth, kFrameHeight);
  CloseSplash();
  // Closed (or signalled) while loading: no window is opened only to be closed again.
  if (QuitRequested) return Stop(run, false);

  if (!OpenDisplay(kFrameWidth, kFrameHeight, static_cast<int>(Settings.bpp), Settings.windowed ? 1 : 0,
                   "KOVA"))
    return Stop(run, true);
  if (SoundOn && !StartNextTrack(0)) {
    platform::MessageBox("Couldn't load module", "KOVA error");
    return Stop(run, true);
  }

  // The screens one after the other; the end of the program ends them all.
  ScreenPages& pages = Magazine.pages;
  RunScreen(TitleScreen(pages));
  if (!QuitRequested) RunScreen(MainMenuScreen(pages));
  if (!QuitRequested && Config.outroPic[0]) RunScreen(OutroPictureScreen(pages, Config.outro3ds[0] != 0));
  if (!QuitRequested && Config.outro3ds[0]) RunScreen(Outro3DScreen(pages));

  if (SoundOn) StopMusic();
  FreeBeatPictures();
  FreeMagazine();
  if (SoundOn) StopAudio();
  run.audioStarted = false;
  DestroyDisplayWindow();
  PumpOnce();
  ResetDataArchive();
  return EndStatus(false);
}

// True when the SDL backend is the one asked for: its failing start is the window system's.
bool SdlBackendAsked() {
  const char* which = std::getenv("KOVA_PLATFORM");
  return !which || !*which || std::strcmp(which, "sdl") == 0;
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  const kova::CommandLine line = kova::ParseCommandLine(argc, argv);
  if (!line.extraPath.empty()) {
    std::fprintf(stderr, "kova: one issue at a time: %s, not also %s\n", line.issuePath.c_str(),
                 line.extraPath.c_str());
    return kova::kExitUsage;
  }
#ifdef __EMSCRIPTEN__
  const bool started = kova::platform::Init();
#else
  // The reader's windows: SDL, or headless for tests and tools.
  const bool started =
      kova::platform::Init(kova::platform::kDesktopBackends, kova::platform::kDesktopBackendCount);
#endif
  if (!started) {
    std::fprintf(stderr, "kova: %s\n", kova::platform::LastError().c_str());
    return kova::SdlBackendAsked() ? kova::kExitNoWindowSystem : kova::kExitFatal;
  }
  kova::platform::CatchEndSignals();
  int status = kova::kExitFatal;
  try {
    status = kova::RunKova(line);
  } catch (const std::bad_alloc&) {
    // The last resort: every subsystem reports its own failures, yet no allocation failure
    // may end the program in an abort.
    kova::ReportException("- out of memory!");
  }
  kova::platform::Shutdown();
  return status;
}
