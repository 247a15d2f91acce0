// The entry point: start-up checks, settings, configuration, loading under the splash, the
// screens one after the other, and shutdown in reverse order.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/config.h"
#include "app/magazine.h"
#include "app/report.h"
#include "app/setup.h"
#include "app/splash.h"
#include "aua/layout.h"
#include "audio/audio_library.h"
#include "audio/player.h"
#include "display/display.h"
#include "display/effects.h"
#include "display/input.h"
#include "graphics3d/outro.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/outro.h"
#include "screens/title.h"
#include "text/glyph.h"
#include "text/text.h"
#include "vfs/archive.h"

#ifndef KOVA_FONTPACK_URL
#error "KOVA_FONTPACK_URL must be defined by the build"
#endif

namespace kova {
namespace {

// Where start-up has got to, so that a stop leaves nothing behind.
struct RunState {
  bool audioStarted = false;
};

// A stop: the program ends here. Everything made so far is given back first (the process
// would do that on its way out anyway; doing it here keeps leak checks meaningful).
int Stop(const RunState& run) {
  FreeBeatPictures();
  CloseSplash();
  FreeMagazine();
  if (run.audioStarted) StopAudio();
  DestroyDisplayWindow();
  ResetDataArchive();
  return 0;
}

int RunKova(int argc, char** argv) {
  (void)argv;
  RunState run;
  InitWindowsFolder();

  OpenDataArchive("data\\kova.dat");
  if (!DataArchiveAvailable()) {
    OpenDataArchive("kova.dat");
    if (!DataArchiveAvailable()) {
      ReportException("Datafile (kova.dat) not found!\nPlease reinstall KOVA.");
      return Stop(run);
    }
  }

  for (const char* font : kRequiredFonts) {
    const int found = CheckFontFile(font);
    if (found != kFontUsable) {
      std::string text = "Couldn't find all needed Truetype fonts.\n"
                         "Plese download the KOVA fontpack from\n\n"
                         "--> " KOVA_FONTPACK_URL " <--\n\n"
                         "and copy its content to windows\\fonts or the KOVA directory.";
      // A damaged file is named: replacing it is the cure, and nothing else would say which.
      if (found == kFontDamaged) text += std::string("\n\nDamaged font file: ") + font;
      platform::MessageBox(text.c_str(), "KOVA error - Fonts not found");
      return Stop(run);
    }
  }

  if (!RunSetupDialog(argc > 1 ? 1 : 0)) return Stop(run);

  if (!LoadConfig()) {
    ReportException("- config not loaded!");
    return Stop(run);
  }
  PageOverflowNotice = Config.auaOverflowMsg;

  if (!ShowSplash()) return Stop(run);
  if (SoundOn) {
    if (StartAudio())
      run.audioStarted = true;
    else
      SoundOn = 0;
  }
  PumpMessages();
  const int32_t t0 = GetTicks();
  if (!InitMagazine()) return Stop(run);
  while (GetTicks() - t0 < int64_t{Config.splashPause} * 50 && !SplashSkip) PumpMessages();
  LoadBeatPictures(kFrameWidth, kFrameHeight);
  CloseSplash();

  if (!OpenDisplay(kFrameWidth, kFrameHeight, static_cast<int>(Settings.bpp), Settings.windowed ? 1 : 0, "KOVA"))
    return Stop(run);
  if (SoundOn && !StartNextTrack(0)) {
    platform::MessageBox("Couldn't load module", "KOVA error");
    return Stop(run);
  }

  ShowTitle();
  RunMainMenu();
  if (Config.outroPic[0]) ShowOutroPicture(Config.outro3ds[0] ? 1 : 0);
  if (Config.outro3ds[0]) Run3DOutro();

  if (SoundOn) StopMusic();
  FreeBeatPictures();
  FreeMagazine();
  if (SoundOn) StopAudio();
  run.audioStarted = false;
  DestroyDisplayWindow();
  PumpMessages();
  ResetDataArchive();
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
