// The loop's pacing on the SDL backend under its own Xvfb, with the demo issue: a title fade
// and the 3D outro run through the program's loop for four seconds each. Rows: presents per
// display refresh against the limit of one, and processor time per second of wall time against
// the same fade presented as fast as the machine allows (the loop each screen had of its own
// before) or against one core. Without Xvfb it prints KOVA_BENCH_SKIPPED and ends with 0.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "app/loop.h"
#include "app/magazine.h"
#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "e2e/harness.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "report.h"
#include "screens/music.h"
#include "screens/outro3d.h"
#include "screens/title.h"
#include "text/glyph.h"
#include "text/text.h"
#include "vfs/archive.h"

namespace {

constexpr double kRunSeconds = 4.0;

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Measure {
  double wall = 0, cpu = 0;
  unsigned presents = 0;
  double PresentsPerSecond() const { return presents / wall; }
  double CpuPerSecond() const { return cpu / wall; }
};

// What a run through the loop measured, read by the pump watch.
struct Watched {
  double wall0 = 0, cpu0 = 0;
  unsigned presents0 = 0;
  Measure result;
};
Watched gWatched;

// Ends the screen (as the end of the program would) once the run has lasted long enough.
void Watch() {
  const double wall = WallSeconds() - gWatched.wall0;
  if (wall < kRunSeconds) return;
  gWatched.result = {wall, CpuSeconds() - gWatched.cpu0, kova::PresentedFrames() - gWatched.presents0};
  kova::QuitRequested = 1;
}

Measure ThroughTheLoop(std::unique_ptr<kova::Screen> screen) {
  gWatched = Watched{WallSeconds(), CpuSeconds(), kova::PresentedFrames(), {}};
  kova::SetPumpWatch(Watch);
  kova::RunScreen(std::move(screen));
  kova::SetPumpWatch(nullptr);
  kova::QuitRequested = 0;
  return gWatched.result;
}

// The title's fade in, presented and pumped as fast as the machine goes.
Measure UnpacedFade(const kova::Picture& title) {
  using namespace kova;
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  const unsigned presents0 = PresentedFrames();
  const int32_t t0 = GetTicks();
  while (WallSeconds() - wall0 < kRunSeconds) {
    const int i = FadeStep(GetTicks() - t0, Config.titleFade);
    uint32_t* const screen = Magazine.pages.screen.pixels;
    std::memset(screen, 0, sizeof(uint32_t) * kFramePixels);
    SubtractiveFade(screen, title.pixels, FadeCurve(255 - (i > 255 ? 255 : i)), kFramePixels);
    Present(screen, kFramePixels);
    PumpMessages();
  }
  return {WallSeconds() - wall0, CpuSeconds() - cpu0, PresentedFrames() - presents0};
}

}  // namespace

int main() {
  using namespace kova;
  e2e::XServer x(1280, 1024, 24);
  if (!x.Running()) {
    std::printf("KOVA_BENCH_SKIPPED\tpacing: needs Xvfb\n");
    return 0;
  }
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("KOVA_PLATFORM", "sdl", 1);
  e2e::TempFolder dir;
  setenv("KOVA_SETTINGS", dir.Path("settings").c_str(), 1);
  setenv("HOME", dir.Path().c_str(), 1);
  dir.Write("kova.dat", e2e::ReadAll(e2e::BuildPath("demo/issue/kova.dat")));
  // A loose kova.cfg before the archive's: the demo's own, with a title fade that outlasts a run.
  std::istringstream demo(e2e::ReadAll(e2e::SourcePath("demo/content/kova.cfg")));
  std::string cfg, line;
  while (std::getline(demo, line)) {
    if (line.rfind("!titlepic fade", 0) == 0) line = "!titlepic fade 30";
    cfg += line + "\n";
  }
  dir.Write("kova.cfg", cfg);
  if (!platform::Init(platform::kDesktopBackends, platform::kDesktopBackendCount)) {
    std::fprintf(stderr, "pacing_bench: %s\n", platform::LastError().c_str());
    return 1;
  }
  InitWindowsFolder();
  SoundOn = 0;
  if (!platform::SetWorkingFolder(dir.Path()) || !OpenIssueArchive() || !LoadConfig() || !InitMagazine() ||
      !OpenDisplay(kFrameWidth, kFrameHeight, 32, 1, "KOVA")) {
    std::fprintf(stderr, "pacing_bench: the demo issue did not open\n");
    return 1;
  }
  const double refresh = 1000.0 / platform::RefreshIntervalMs();

  const Measure fade = ThroughTheLoop(TitleScreen(Magazine.pages));
  Picture title = LoadPicture(Config.titleFile);
  const Measure unpaced = UnpacedFade(title);
  FreePicture(title);
  const Measure outro = ThroughTheLoop(Outro3DScreen(Magazine.pages));
  std::printf("title fade: %.1f presents/s paced, %.1f unpaced (refresh %.0f Hz); outro %.1f presents/s\n",
              fade.PresentsPerSecond(), unpaced.PresentsPerSecond(), refresh, outro.PresentsPerSecond());
  // Presents per display refresh against the limit of one; processor time per second of wall time.
  bench::ReportRow("loop/title_fade_presents_per_refresh_xvfb_vs_1", fade.PresentsPerSecond() / refresh, 1.0,
                   1.0);
  bench::ReportRow("loop/title_fade_cpu_xvfb_vs_unpaced", fade.CpuPerSecond(), unpaced.CpuPerSecond(), 1.0);
  bench::ReportRow("loop/outro3d_presents_per_refresh_xvfb_vs_1", outro.PresentsPerSecond() / refresh, 1.0,
                   1.0);
  bench::ReportRow("loop/outro3d_cpu_xvfb_vs_one_core", outro.CpuPerSecond(), 1.0, 1.0);
  FreeMagazine();
  DestroyDisplayWindow();
  ResetDataArchive();
  platform::Shutdown();
  return 0;
}
