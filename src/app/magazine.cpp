// Creating and freeing the magazine's long-lived objects.
#include "app/magazine.h"

#include <cstdlib>
#include <new>

#include "app/loop.h"
#include "app/setup.h"
#include "app/splash.h"
#include "audio/music.h"
#include "audio/sound_effects.h"
#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "screens/clock.h"
#include "screens/menu.h"
#include "text/glyph.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"
#include "vfs/vfs.h"

namespace kova {

// InitMagazine fills this record step by step and returns false at the first failure without
// undoing the earlier steps. The pointers and flags here then tell FreeMagazine how far creation
// got, so a new resource needs its own pointer or flag, set as soon as there is something to
// release.
MagazineObjects Magazine;
const char* const kRequiredFonts[5] = {"cour.ttf", "verdana.ttf", "verdanab.ttf", "verdanai.ttf",
                                       "verdanaz.ttf"};

namespace {

// Loads the 3D outro's scene: the whole 3DS file read into one buffer (at most
// kMax3dsFileBytes) and handed to the scene loader, then the 3VS object when one is configured.
bool LoadOutro(const char* name) {
  VirtualFile* file = vfopen(name, "rb");
  if (!file) {
    ReportException("- 3ds-file not found!");
    return false;
  }
  FileBytes scene = vfreadall(file, int32_t(kMax3dsFileBytes));
  // Closed before the result is examined, so none of the returns below has to close it.
  vfclose(file);
  if (scene.status() == WholeRead::OutOfMemory) {
    ReportException("- out of memory!");
    return false;
  }
  if (!scene.ok()) {
    // Larger than any scene the reader takes, or unreadable: refused as a scene that does
    // not load.
    ReportException("- load3ds failed!");
    return false;
  }
  int loaded = LoadOutroScene(scene.data(), static_cast<size_t>(scene.size()), name);
  if (!loaded) return false;
  if (Config.outro3vs[0] && !LoadOutroSettings(Config.outro3vs)) return false;
  return true;
}

// Runs before the pictures are checked for missing pixels, so a null can be passed on here;
// InitMagazine then returns false. FreeMagazine empties both notice pictures again once the
// interface pictures are freed.
void ShareInterfacePictures() {
  const Picture& full = InterfacePictures.full;
  const Picture& overlay = InterfacePictures.helpOverlay;
  NoticeBackground = NoticePicture{full.pixels, full.width, full.height};
  HelpOverlayPicture = NoticePicture{overlay.pixels, overlay.width, overlay.height};
  HelpOverlayStrength = Config.helpOverlayFade;
}

}  // namespace

bool InitMagazine() {
  Magazine.pages = ScreenPages{};
  // The chain stops at the first failure, so the notice layer starts only once all three pages
  // exist, and Magazine.pages stays empty unless every step succeeded.
  const bool pages = Magazine.menuPage.Allocate() && Magazine.articlePage.Allocate() &&
                     Magazine.screenPage.Allocate() && StartNoticeLayer(Magazine.menuPage.frame());
  if (pages)
    Magazine.pages =
        ScreenPages{Magazine.menuPage.frame(), Magazine.articlePage.frame(), Magazine.screenPage.frame()};
  if (!pages) {
    ReportException("- error allocating screen page!");
    return false;
  }
  Magazine.workBlock = static_cast<unsigned char*>(std::calloc(kWorkBlockSize, 1));
  if (!Magazine.workBlock) {
    ReportException("- out of memory!");
    return false;
  }
  // The nothrow form turns a failed allocation into null; an error inside the constructor shows up
  // through tz3DGetLastError instead. In that second case the engine stays in Magazine for
  // FreeMagazine to delete.
  Magazine.engine = new (std::nothrow) tz3Dsoftware(kFrameWidth, kFrameHeight, 1);
  if (!Magazine.engine) {
    ReportException("- tz3d constructor failed!");
    return false;
  }
  if (tz3DGetLastError() != 0) {
    ReportException(tz3DGetErrorLog());
    return false;
  }
  Magazine.textures = Magazine.engine->CreateTextureManager();
  if (!Magazine.textures) {
    ReportException("- failed creating texture manager!");
    ReportException(tz3DGetErrorLog());
    return false;
  }
  // Takes the engine, the texture manager and the work block, so all three have to be made first.
  if (!CreateOutroScene(Magazine.engine, Magazine.textures, Magazine.workBlock)) return false;

  // Every picture is tried before any is checked, so the report names the first missing one in
  // table order.
  for (const InterfacePictureFile& f : kInterfacePictureFiles)
    InterfacePictures.*f.slot = LoadPicture(f.file);
  ShareInterfacePictures();
  for (const InterfacePictureFile& f : kInterfacePictureFiles)
    if (!(InterfacePictures.*f.slot).pixels) {
      ReportException(f.missingMessage);
      return false;
    }

  if (!LoadClockFont()) {
    ReportException("- error loading clock-font!");
    return false;
  }
  Magazine.clockFontLoaded = true;
  InitGlyphRenderer();
  Magazine.glyphRendererStarted = true;

  if (Config.outro3ds[0] && !LoadOutro(Config.outro3ds)) return false;

  MeasureTopics(Magazine.pages.menu);

  if (SoundOn) {
    // Set before the loop: if the third effect fails, the two already loaded must still be freed.
    // FreeMagazine therefore calls FreeEffect for every slot, including ones never loaded.
    Magazine.effectsLoaded = true;
    for (const SoundEffectSlot& e : kSoundEffects)
      if (!LoadEffect(e.effect, Config.*e.file)) {
        ReportException(EffectLoadMessage(e.key).c_str());
        return false;
      }
    // The first track's loudness is measured here, while the splash waits, not when it starts.
    if (Config.musicLoudness < 0.0f) PrepareMusicLoudness(Tracks[0].file);
  }
  return true;
}

void FreeMagazine() {
  // The view goes first, so it never refers to pages already freed.
  Magazine.pages = ScreenPages{};
  Magazine.menuPage.Free();
  Magazine.articlePage.Free();
  Magazine.screenPage.Free();
  EndNoticeLayer();
  FreeInterfacePictures();
  NoticeBackground = NoticePicture{};
  HelpOverlayPicture = NoticePicture{};
  if (Magazine.effectsLoaded) {
    for (const SoundEffectSlot& e : kSoundEffects) FreeEffect(e.effect);
    Magazine.effectsLoaded = false;
  }
  // Reverse of creation: the scene was built on the texture manager and engine, and the manager is
  // destroyed through the engine, which must still exist.
  FreeOutroScene();
  if (Magazine.textures && Magazine.engine) Magazine.engine->DestroyTextureManager(Magazine.textures);
  Magazine.textures = nullptr;
  delete Magazine.engine;
  Magazine.engine = nullptr;
  std::free(Magazine.workBlock);
  Magazine.workBlock = nullptr;
  if (Magazine.glyphRendererStarted) DoneGlyphRenderer();
  Magazine.glyphRendererStarted = false;
  if (Magazine.clockFontLoaded) FreeClockFont();
  Magazine.clockFontLoaded = false;
}

void ResetApp() {
  // Leaves each pointer null and each flag false, so InitMagazine can run again.
  FreeMagazine();
  ResetSetup();
  ResetSplash();
  ResetLoop();
}

}  // namespace kova
