// The reader's cost at rest: the real program on the SDL backend under its own Xvfb, the demo
// issue with its music on, each screen held still for ten seconds: title hold, main menu, an
// article page, the help page, the outro hold. One row each: processor time per second of
// wall time (every thread, the mixer's included) against the goal of 1% of one core.
// Without Xvfb it prints KOVA_BENCH_SKIPPED and ends with 0.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/harness.h"
#include "report.h"

namespace {

using kova::e2e::BuildPath;
using kova::e2e::ReadAll;
using kova::e2e::SourcePath;

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Processor time of every thread of `pid` so far, in seconds (the scheduler's nanoseconds).
double CpuSeconds(int pid) {
  double total = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += static_cast<double>(ns) * 1e-9;
  }
  closedir(d);
  return total;
}

bool Have(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

int main() {
  if (!Have("Xvfb") || !Have("xdotool")) {
    std::printf("KOVA_BENCH_SKIPPED\tidle cost: needs Xvfb and xdotool\n");
    return 0;
  }
  kova::e2e::XServer x(1920, 1080, 24);
  if (!x.Running()) {
    std::printf("KOVA_BENCH_SKIPPED\tidle cost: Xvfb did not start\n");
    return 0;
  }
  kova::e2e::TempFolder dir;
  mkdir(dir.Path("issue").c_str(), 0755);
  dir.Write("issue/kova.dat", ReadAll(BuildPath("demo/issue/kova.dat")));
  // A loose kova.cfg comes before the archive's: the demo's own, with holds long enough.
  std::istringstream demo(ReadAll(SourcePath("demo/content/kova.cfg")));
  std::string cfg, line;
  while (std::getline(demo, line)) {
    if (line.rfind("!titlepic pause", 0) == 0) line = "!titlepic pause 22";
    if (line.rfind("!outro pause", 0) == 0) line = "!outro pause 20";
    cfg += line + "\n";
  }
  dir.Write("issue/kova.cfg", cfg);
  dir.Write("settings", "Show setup=0\nbpp=32\nwindowed=1\nsound=1\nsoundfx=1\n");

  kova::e2e::RunOptions o;
  o.program = kova::e2e::KovaPath();
  o.workDir = dir.Path("issue");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  o.env["KOVA_SETTINGS"] = dir.Path("settings");
  o.env["HOME"] = dir.Path();
  kova::e2e::Child kova(o);
  unsigned long win = x.FindWindow("KOVA", 60);
  int pid = kova.Pid();
  if (!kova.Started() || !win || pid <= 0) {
    std::fprintf(stderr, "idle_bench: the reader did not come up: %s\n", kova.Err().c_str());
    return 1;
  }
  // The pointer away from the window, the keyboard on it.
  x.Xdo({"xdotool", "mousemove", "0", "0"});
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(win)});
  auto key = [&](const char* k) { x.Xdo({"xdotool", "key", "--window", std::to_string(win), k}); };
  auto hold = [&](const char* screen, double settle) {
    usleep(static_cast<useconds_t>(settle * 1e6));
    double c0 = CpuSeconds(pid), w0 = WallSeconds();
    usleep(10000000);
    double c1 = CpuSeconds(pid), w1 = WallSeconds();
    std::string path = std::string("idle/") + screen + "_xvfb_music_vs_1pct_of_a_core";
    kova::bench::ReportRow(path.c_str(), (c1 - c0) / (w1 - w0), 0.01, 1.0);
  };
  hold("title_hold", 3.0);  // the title has faded in (1.5 s)
  key("space");             // the title cross-fades into the menu
  hold("main_menu", 3.0);
  key("Return");  // the first topic's first article
  hold("article_page", 3.0);
  key("F1");
  hold("help_page", 3.0);
  key("Escape");  // help ends
  usleep(1500000);
  key("Escape");  // the topic ends
  usleep(1500000);
  key("Escape");  // the menu ends: the outro picture fades in (2 s)
  hold("outro_hold", 4.0);
  kill(pid, SIGTERM);
  int status = kova.Wait(30);
  if (status != 0) {
    std::fprintf(stderr, "idle_bench: the reader ended with %d: %s\n", status, kova.Err().c_str());
    return 1;
  }
  return 0;
}
