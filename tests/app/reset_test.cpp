// The resets are whole: after the demo issue has run through every layer, ResetAll leaves each
// layer's globals as a fresh process has them, and a second run gives the first run's frames,
// sound and reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/magazine.h"
#include "app/setup.h"
#include "app/splash.h"
#include "aua/article.h"
#include "aua/error.h"
#include "aua/export.h"
#include "aua/layout.h"
#include "aua/render.h"
#include "audio/audio_library.h"
#include "audio/music.h"
#include "audio/plugin_host.h"
#include "audio/sound_effects.h"
#include "config/config.h"
#include "display/input.h"
#include "effects/beat.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "reset_globals.h"
#include "screens/clock.h"
#include "screens/music.h"
#include "screens/outro3d.h"
#include "screens/viewer.h"
#include "text/glyph.h"
#include "text/textscreen.h"
#include "ui/interface_pictures.h"
#include "ui/notice.h"
#include "vfs/archive.h"

namespace kova {
namespace {

// FNV-1a over raw bytes: only for arrays without padding.
uint64_t Hash(const void* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string Picture3(const Picture& p) {
  std::ostringstream s;
  s << (p.pixels != nullptr) << "/" << p.width << "x" << p.height;
  return s.str();
}

// The link table as GetLinks hands it out (its entries beyond the count included).
uint64_t LinkTableHash() {
  AuaDocument doc;
  int count = 0;
  const LinkBox* links = ParseAUA("state.aua", "", 0, &doc) ? GetLinks(&count, &doc, 0) : nullptr;
  const uint64_t h = links ? Hash(links, sizeof(LinkBox) * kMaxLinkBoxes) : 0;
  FreeAUA(&doc);
  return h;
}

// What each layer's globals read as, through what can be read without starting a backend.
struct Layer {
  const char* name;
  std::string (*state)();
};

const Layer kLayers[] = {
    {"platform",
     [] {
       std::ostringstream s;
       s << platform::LastError() << "|" << platform::MessageLog().size() << "|"
         << platform::OpenedTargets().size() << "|" << platform::OfferedFiles().size();
       return s.str();
     }},
    {"base",
     [] {
       std::ostringstream s;
       s << ReportCount() << "|" << ReportRecords().size() << "|" << DocumentTrap.armed
         << DocumentTrap.message << "|" << (DocumentPlace.file != nullptr) << DocumentPlace.offset;
       return s.str();
     }},
    {"vfs",
     [] {
       std::ostringstream s;
       s << Archive.crName << "|" << Archive.rarName << "|" << Archive.opened << "|"
         << (Archive.stream != nullptr) << "|" << Archive.fileSize << "|" << Archive.directory.size();
       return s.str();
     }},
    {"config",
     [] {
       std::ostringstream s;
       s << ConfigEntryCount << "|" << TrackCount << "|" << Hash(ConfigTable, sizeof ConfigTable) << "|"
         << Hash(Tracks, sizeof Tracks) << "|" << Hash(&Config, sizeof Config);
       return s.str();
     }},
    {"picture",
     [] {
       std::ostringstream s;
       s << PictureByteLimit;
       return s.str();
     }},
    {"display",
     [] {
       std::ostringstream s;
       // The converter's depth shows in what it makes of one pixel.
       const uint32_t pixels[4] = {0x123456, 0x789ABC, 0xDEF012, 0x345678};
       uint32_t converted[4] = {};
       ConvertPixels(converted, pixels, 4);
       s << PixelDepth << "|" << Hash(converted, sizeof converted) << "|" << (ShownFrame() != nullptr) << "|"
         << PresentedFrames() << "|" << HasPresentedPage() << "|" << DisplayActive() << "|"
         << Hash(&InputState, sizeof InputState) << "|" << QuitRequested << "|" << LeaveRequested << "|"
         << CurrentCursorShape();
       return s.str();
     }},
    {"text",
     [] {
       std::ostringstream s;
       int inUse = 0, bitmaps = 0;
       for (const GlyphSlot& g : GlyphCache) {
         inUse += g.inUse;
         bitmaps += g.bitmap != nullptr;
       }
       s << GlyphRendererReady() << "|" << inUse << "|" << bitmaps << "|"
         << Hash(GlyphIndex, sizeof GlyphIndex) << "|" << LoadedFontCount() << "|"
         << Hash(&CurrentText.style, sizeof CurrentText.style) << "|" << (CurrentText.font.face != nullptr)
         << "|" << (CurrentText.target.pixels != nullptr) << "|" << CurrentText.target.width << "x"
         << CurrentText.target.height << "/" << CurrentText.target.pitch << "|" << WindowsFolderPath << "|"
         << Hash(DosFont, sizeof DosFont);
       return s.str();
     }},
    {"effects",
     [] {
       std::ostringstream s;
       s << BeatPictures.ready << "|" << (BeatPictures.work != nullptr) << "|" << Picture3(BeatPictures.d[0])
         << "|" << Picture3(BeatPictures.tinted[5]) << "|" << BeatPictures.width << "x" << BeatPictures.height
         << "|" << BeatRestartPending;
       return s.str();
     }},
    {"ui",
     [] {
       std::ostringstream s;
       for (const InterfacePictureFile& f : kInterfacePictureFiles)
         s << Picture3(InterfacePictures.*f.slot) << "|";
       s << static_cast<int>(Notice.kind) << "," << Notice.strength << "," << Notice.startTime << "|"
         << (NoticeBackground.pixels != nullptr) << (HelpOverlayPicture.pixels != nullptr) << "|"
         << HelpOverlayStrength << "|" << NoticeFrame().Empty();
       return s.str();
     }},
    {"aua",
     [] {
       std::ostringstream s;
       s << Layout.boxes.size() << "|" << (Layout.page != nullptr) << "|" << Layout.measures.size() << "|"
         << Layout.measured.size() << "|" << Layout.styles.size() << "|" << (Layout.current != nullptr) << "|"
         << (Layout.applied != nullptr) << "|" << Layout.fitFirst << "," << Layout.fitLast << ","
         << Layout.fitY << "," << Layout.fitX << "|" << PageOverflowNotice << "|" << HighlightedLink << "|"
         << SaveFolder << "|" << SitePages.size() << "|" << AuaErrorOffset << "|" << LinkTableHash();
       return s.str();
     }},
    {"audio",
     [] {
       std::ostringstream s;
       int music = 0, sample = 0, stream = 0;
       GetGlobalVolumes(&music, &sample, &stream);
       s << AudioStarted() << "|" << music << "," << sample << "," << stream << "|" << OutputRingFill() << "|"
         << PluginRestarts() << "|" << SoundOn << SoundEffectsOn << "|" << (ArticleSound.sample != nullptr)
         << (PageSound.sample != nullptr) << (BackSound.sample != nullptr);
       return s.str();
     }},
    {"graphics3d",
     [] {
       std::ostringstream s;
       const OutroSceneObjects& o = OutroScene;
       s << tz3DGetLastError() << "|" << tz3DGetErrorLog() << "|" << tz3DsoftFogEnabled() << "|"
         << tz3DsoftFogTableBuilds() << "|" << Hash(tz3DsoftFogTable(), 65536 * sizeof(uint16_t)) << "|"
         << (tz3DsoftCurrent() != nullptr) << "|" << tz3DsoftCpuOverride << "|" << (o.engine != nullptr)
         << (o.textures != nullptr) << (o.workBlock != nullptr) << (o.reader != nullptr)
         << (o.renderer != nullptr) << (o.settings != nullptr) << (o.materials != nullptr) << "|"
         << o.settingsCount << "," << o.screenTexture << "," << o.loaded;
       return s.str();
     }},
    {"screens",
     [] {
       std::ostringstream s;
       s << TopicIndex.topicCount << "," << TopicIndex.widest << "," << TopicIndex.height << "|"
         << ClockFont.digitWidth << "x" << ClockFont.digitHeight << "|" << Picture3(ClockFont.digits[0])
         << "|" << HiddenMode << "|" << HiddenWordPosition << "|" << Player.playing << "," << Player.startTick
         << "," << Player.currentTrack << "," << Player.nextTrack << "," << Player.fadeLength << ","
         << Player.musicVolume << "," << static_cast<int>(Player.music.kind) << "," << Player.music.module
         << "," << Player.music.stream;
       return s.str();
     }},
    {"app",
     [] {
       std::ostringstream s;
       s << (Magazine.menuPage.pixels() != nullptr) << (Magazine.articlePage.pixels() != nullptr)
         << (Magazine.screenPage.pixels() != nullptr) << Magazine.pages.menu.Empty() << "|"
         << (Magazine.workBlock != nullptr) << (Magazine.engine != nullptr) << (Magazine.textures != nullptr)
         << "|" << Magazine.clockFontLoaded << Magazine.glyphRendererStarted << Magazine.effectsLoaded << "|"
         << DialogResult << "|" << Settings.showSetup << "," << Settings.bpp << "," << Settings.windowed
         << "," << Settings.sound << "," << Settings.soundfx << "|" << SplashSkip;
       return s.str();
     }},
};
constexpr size_t kLayerCount = sizeof kLayers / sizeof kLayers[0];

// Each layer as the process found it, read before any test runs.
std::vector<std::string>& FreshState() {
  static std::vector<std::string> fresh;
  return fresh;
}

class FreshStateEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    for (const Layer& l : kLayers) FreshState().push_back(l.state());
  }
};
[[maybe_unused]] testing::Environment* const kFreshState =
    testing::AddGlobalTestEnvironment(new FreshStateEnvironment);

// What one run of the demo issue showed and played.
struct RunRecord {
  std::vector<uint32_t> menu, article, outro;
  std::vector<int16_t> sound;
  std::vector<std::string> reports;
  std::vector<long long> handles;
  unsigned presented = 0;
};

// The demo issue through every layer, as start-up and the screens take it: archive, kova.cfg,
// the magazine's objects, the beat pictures, the display, music and a sound effect on the
// mixer, the main menu, an article page in the hidden mode with its links, the text-screen
// article, a notice, and the 3D outro until the script's key; then what the demo does not reach,
// and a fatal report. Everything is left as it is for the reset to clear.
RunRecord RunDemo(const std::string& script) {
  RunRecord r;
  EXPECT_EQ(chdir(KOVA_BINARY_DIR "/demo/issue"), 0);
  setenv("KOVA_PLATFORM", "headless", 1);
  setenv("KOVA_HEADLESS_STEP_MS", "100", 1);
  setenv("KOVA_SCRIPT", script.c_str(), 1);
  setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
  EXPECT_TRUE(platform::Init()) << platform::LastError();
  InitWindowsFolder();
  EXPECT_NE(OpenIssueArchive(), nullptr);
  EXPECT_EQ(LoadConfig(), 1);
  PageOverflowNotice = Config.auaOverflowMsg;
  EXPECT_EQ(StartOfflineAudio(), 1);
  EXPECT_TRUE(InitMagazine()) << (ReportTexts().empty() ? "" : ReportTexts().back());
  LoadBeatPictures(kFrameWidth, kFrameHeight);
  // Full screen at 16 bits: the converter works in a depth of its own.
  EXPECT_EQ(OpenDisplay(kFrameWidth, kFrameHeight, 16, 0, "KOVA"), 1);
  EXPECT_EQ(StartNextTrack(0), 1);
  PlayUiSound(UiSound::Article);
  r.sound.resize(2 * 4096);
  RenderAudio(r.sound.data(), 4096);
  r.handles = {Player.music.module, Player.music.stream, ArticleSound.sample ? *ArticleSound.sample : -1};

  DrawMainMenu(Magazine.pages.menu, 1);
  r.menu.assign(Magazine.pages.menu.pixels, Magazine.pages.menu.pixels + kFramePixels);
  Article article;
  EXPECT_EQ(LoadArticle("editors.aua", &article), 1);
  StartHiddenMode();
  ComposeArticlePage(Magazine.pages.article, &article, 1, "welcome");
  // The page's links, the pointer over the first, as the viewer takes them.
  int linkCount = 0;
  const LinkBox* links = GetLinks(&linkCount, &article.aua, 0);
  EXPECT_GT(linkCount, 0);
  if (links && linkCount > 0) {
    const LinkHover hover = HoverLink(links, linkCount, links[0].left + 1, links[0].top + 1, NoticeActive);
    CopyFrame(Magazine.pages.menu, Magazine.pages.article);
    DrawLinkHighlight(Magazine.pages.menu, links, linkCount, hover.highlight);
  }
  r.article.assign(Magazine.pages.article.pixels, Magazine.pages.article.pixels + kFramePixels);
  FreeArticle(&article);
  // The text-screen article loads the bitmap font.
  EXPECT_EQ(LoadArticle("screens.txt", &article), 1);
  FreeArticle(&article);
  ShowNotice(NoticeKind::Message, "Now playing:", "KOVA theme");

  RunScreen(Outro3DScreen(Magazine.pages));
  if (const uint32_t* shown = ShownFrame()) r.outro.assign(shown, shown + kFramePixels);
  r.presented = PresentedFrames();
  // What the demo does not reach by itself: fog, the processor override, an armed trap, a refused
  // setting, a lowered picture limit.
  PictureByteLimit = size_t{1} << 20;
  tz3DsoftEnableFog(10.0f, 500.0f, 0x102030);
  tz3DsoftCpuOverride = 0;
  DocumentTrap.armed = true;
  AUAException("caught by the trap");
  const platform::SettingValue badName = {"a=b", 1};
  EXPECT_FALSE(platform::WriteSettings(&badName, 1));
  // A fatal report last: it ends the display as any would.
  ReportException("- the end of the run");
  r.reports = ReportTexts();
  return r;
}

class ResetAllTest : public testing::Test {
 protected:
  void SetUp() override {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    previous_ = previous;
    script_ = std::string(KOVA_BINARY_DIR) + "/reset-test-" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(script_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("1000 key escape\n", f);
    std::fclose(f);
  }
  void TearDown() override {
    test::ResetAll();
    std::remove(script_.c_str());
    unsetenv("KOVA_HEADLESS_STEP_MS");
    unsetenv("KOVA_SCRIPT");
    if (!previous_.empty()) EXPECT_EQ(chdir(previous_.c_str()), 0);
  }
  std::string previous_, script_;
};

TEST_F(ResetAllTest, LeavesEveryLayerAsAFreshProcessHasIt) {
  ASSERT_EQ(FreshState().size(), kLayerCount);
  RunRecord run = RunDemo(script_);
  ASSERT_FALSE(run.outro.empty());
  // The run did reach every layer: each reads otherwise than fresh now.
  for (size_t i = 0; i < kLayerCount; ++i) EXPECT_NE(kLayers[i].state(), FreshState()[i]) << kLayers[i].name;
  test::ResetAll();
  for (size_t i = 0; i < kLayerCount; ++i) EXPECT_EQ(kLayers[i].state(), FreshState()[i]) << kLayers[i].name;
}

TEST_F(ResetAllTest, ASecondRunAfterTheResetIsTheFirstOneAgain) {
  test::ResetAll();
  RunRecord first = RunDemo(script_);
  test::ResetAll();
  RunRecord second = RunDemo(script_);
  ASSERT_FALSE(first.outro.empty());
  EXPECT_TRUE(first.menu == second.menu);
  EXPECT_TRUE(first.article == second.article);
  EXPECT_TRUE(first.outro == second.outro);
  EXPECT_TRUE(first.sound == second.sound);
  EXPECT_EQ(first.handles, second.handles);
  EXPECT_EQ(first.presented, second.presented);
  EXPECT_EQ(first.reports, second.reports);
}

}  // namespace
}  // namespace kova
