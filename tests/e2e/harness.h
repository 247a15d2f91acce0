// Whole-program test harness: runs `kova` (or a test program) as a child process, headless with
// a KOVA_SCRIPT or under its own Xvfb, and reads back the frames it snapped.
//
// Use from any test folder: link the target `kova_e2e_harness` and include "e2e/harness.h"
// (tests/ is on its include path). A typical headless run:
//
//   kova::e2e::TempFolder dir;                       // removed again at the end of the test
//   kova::e2e::RunOptions run;
//   run.program = kova::e2e::KovaPath();             // build/.../src/app/kova
//   run.workDir = issueFolder;                       // kova runs in the folder
//   run.script = "100 key Return\n"                  // KOVA_SCRIPT, written to a file for you;
//                "2000 snap " + dir.Path("menu.png") + "\n"
//                "2100 close\n";
//   kova::e2e::RunResult r = kova::e2e::RunProgram(run);
//   EXPECT_EQ(r.exitCode, 0) << r.err;               // r.out / r.err hold stdout / stderr
//   kova::e2e::Image frame;
//   ASSERT_TRUE(kova::e2e::ReadPng(dir.Path("menu.png"), &frame));
//   EXPECT_EQ(kova::e2e::CompareImages(frame, golden, 0), "");   // "" = equal
//
// Headless runs get KOVA_PLATFORM=headless (settings then live in memory); SDL runs get
// KOVA_PLATFORM=sdl, a settings file in a temporary folder (nothing touches the user's),
// SDL_AUDIODRIVER=dummy and no leak checking (the libraries behind SDL keep memory until
// exit). Both get KOVA_MESSAGEBOX=stderr. `fileSizeLimit` fills the disk early, `user` drops root. `env` adds
// to or overrides all of these; add KOVA_HEADLESS_STEP_MS, KOVA_LOCALTIME, KOVA_AUDIO_OUT ... there. Message
// boxes arrive on stderr as "caption: text". `timeoutSeconds` kills a run that hangs (timedOut is then true).
// For the SDL backend start an XServer and set run.headless = false and run.env["DISPLAY"] =
// server.Display(); Xdo() runs xdotool and xwininfo against it, SendCloseRequest closes a window as a window
// manager would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kova::e2e {

// Paths of built programs: the kova program, and a program of the build tree by its
// path below the build folder (e.g. "tests/e2e/display_probe").
std::string KovaPath();
std::string BuildPath(const std::string& relative);
std::string SourcePath(const std::string& relative);

// A fresh folder below the test temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to the file `name` inside the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

struct RunOptions {
  std::string program;
  std::vector<std::string> args;
  std::string workDir;                     // empty: the test's own
  std::string script;                      // KOVA_SCRIPT text; empty: no script
  std::map<std::string, std::string> env;  // added to (or overriding) the inherited ones
  bool headless = true;
  int timeoutSeconds = 120;
  // Above 0: the child may write no file beyond this many bytes (RLIMIT_FSIZE, with SIGXFSZ
  // ignored, so a write past it fails as on a full disk).
  long fileSizeLimit = 0;
  // 0 or above while the tests run as root: the child runs as this user and group (so that
  // folder permissions hold for it); the script file is made readable for it.
  int user = -1;
};

struct RunResult {
  int exitCode = -1;  // exit status, or 128 + signal
  bool timedOut = false;
  std::string out, err;
};

RunResult RunProgram(const RunOptions& options);

// A running child whose stdout can be read line by line while the test drives it.
class Child {
 public:
  explicit Child(const RunOptions& options);
  ~Child();  // kills the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return pid_ > 0; }
  // The child's process id while it runs (signals, /proc), -1 once it ended.
  int Pid() const { return pid_; }
  // Waits up to `seconds` for a whole line on stdout; false at the end of output or timeout.
  bool ReadLine(std::string* line, int seconds);
  // Waits up to `seconds` for the child to end; its status as in RunResult, -1 on timeout.
  int Wait(int seconds);
  const std::string& Err() const { return err_; }

 private:
  void Pump(int timeoutMs);
  int pid_ = -1;
  int out_ = -1, errFd_ = -1;
  std::string buffered_, err_;
  std::string scriptPath_;
  TempFolder* temp_ = nullptr;
};

// Polls `check` every 100 ms for up to `seconds`; true as soon as it holds.
bool WaitFor(const std::function<bool()>& check, int seconds);
// Milliseconds of a monotonic clock.
int64_t NowMs();

// Pixels 0x00RRGGBB, rows top down.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// The whole file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// A 16-bit PCM WAV file's bytes: tones that swell and fade, each channel its own, at
// `amplitude` of full scale.
std::string ToneWav(int rate, int channels, double seconds, double amplitude);
// The names in a folder but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& dir);

bool ReadPng(const std::string& path, Image* image);
bool WritePng(const std::string& path, const Image& image);
// "" when every channel of every pixel differs by at most `tolerance`; otherwise how many
// pixels differ and where the first one is, with both values.
std::string CompareImages(const Image& got, const Image& want, int tolerance);
// Whether every channel of two pixels differs by at most `tolerance`.
bool NearColour(uint32_t a, uint32_t b, int tolerance);
// Compares `got` with the golden PNG at `goldenPath` (CompareImages' answer; a missing
// golden is reported). With KOVA_UPDATE_GOLDEN=1 in the environment it writes `got` as the
// new golden instead and answers "" (run that only after a person has looked at the frame).
std::string CheckGolden(const Image& got, const std::string& goldenPath, int tolerance);

// An Xvfb server of our own on a free display number, stopped with the object.
class XServer {
 public:
  XServer(int width = 1024, int height = 768, int depth = 24);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool Running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& Display() const { return display_; }
  // Runs a command (xdotool, xwininfo, ...) on this display; its stdout, "" on failure.
  std::string Xdo(const std::vector<std::string>& argv) const;
  // Polls `xdotool search --name NAME` until a window shows up; its id or 0.
  unsigned long FindWindow(const std::string& name, int seconds) const;
  // The window's client size and position on screen from xwininfo.
  bool Geometry(unsigned long window, int* x, int* y, int* width, int* height) const;
  // Asks the window to close (WM_DELETE_WINDOW), as a window manager does for the close button.
  bool SendCloseRequest(unsigned long window) const;
  // Ends the server at once (SIGKILL), as a crash or a lost connection would for its clients.
  void Kill();
  // The window's contents as the server shows them (ImageMagick's import); false when it
  // cannot be read.
  bool Capture(unsigned long window, Image* image) const;

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace kova::e2e
