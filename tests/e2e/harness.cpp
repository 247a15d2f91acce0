// The whole-program test harness: child processes with a deadline, PNG frames, an Xvfb of our own.
#include "e2e/harness.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace kova::e2e {
// Runs programs as child processes under a deadline and turns what they leave behind (output, exit
// status, PNG frames) into values a test can compare. Spawn prepares the child's pipes,
// environment and limits, and Drain empties the pipes; RunProgram uses both to block until the
// end, while Child lets the test act in between. XServer starts Xvfb itself, then runs the X tools
// through RunProgram with its own DISPLAY, so a window capture is one more child run followed by
// ReadPng. The deadlines rest on this monotonic clock, which a change of the system time does not
// move.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The check runs before the clock is looked at, so even `seconds` = 0 gives it one try. A slow
// check can overrun the deadline, since it is never interrupted.
bool WaitFor(const std::function<bool()>& check, int seconds) {
  int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
  for (;;) {
    if (check()) return true;
    if (NowMs() > deadline) return false;
    usleep(100000);
  }
}

// Compares the low three bytes only; the top byte is ignored. With tolerance 4, channels 0x10 and
// 0x14 are near, 0x10 and 0x15 are not. The casts to int come before the subtraction because an
// unsigned difference would wrap instead of going negative.
bool NearColour(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

namespace {

// Follows the shell's convention: a child ended by SIGKILL (9) gives 137.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts `options.program` with its stdout and stderr on pipes; the pid, or -1.
int Spawn(const RunOptions& options, const std::string& scriptPath, const std::string& tempDir, int* outFd,
          int* errFd) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy of
  // a write end would hold back the end of file. The copies dup2 puts on 1 and 2 do not carry the
  // flag, so the child keeps its output.
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  std::map<std::string, std::string> env;
  if (options.headless) {
    env["KOVA_PLATFORM"] = "headless";
  } else {
    env["KOVA_PLATFORM"] = "sdl";
    env["KOVA_SETTINGS"] = tempDir + "/settings";
    env["SDL_AUDIODRIVER"] = "dummy";
    // The X, D-Bus and GL libraries behind SDL keep allocations until exit that the
    // leak checker cannot attribute; leaks of our own code are caught by the headless runs.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Appended after the inherited options so that it wins over an earlier detect_leaks.
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  }
  env["KOVA_MESSAGEBOX"] = "stderr";
  if (!scriptPath.empty()) env["KOVA_SCRIPT"] = scriptPath;
  // Applied last, so the caller's values replace the defaults set above.
  for (const auto& [k, v] : options.env) env[k] = v;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // Happens before the user is switched, so the folder is entered with the test's own rights. A
    // relative `program` is resolved from this folder, because execv comes later.
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
      std::fprintf(stderr, "harness: cannot enter %s\n", options.workDir.c_str());
      // _exit rather than exit: the forked copy must not run the test process's exit handlers or
      // flush its buffered output a second time. The message above already goes to the pipe and
      // reaches the test as stderr.
      _exit(126);
    }
    if (options.fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
      // Soft and hard limit are equal, so an unprivileged child cannot raise it again.
      rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Groups must go first and the user last: after setuid the process no longer has the right to
    // change its groups. When the tests do not run as root, the request is skipped and the child
    // keeps the current user.
    if (options.user >= 0 && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.user)) != 0 ||
         setuid(static_cast<uid_t>(options.user)) != 0)) {
      std::fprintf(stderr, "harness: cannot become user %d\n", options.user);
      _exit(126);
    }
    for (const auto& [k, v] : env) {
      // An empty value removes these two variables altogether, so a caller can take back the
      // settings default; other variables are set to the empty string.
      if (v.empty() && (k == "KOVA_SCRIPT" || k == "KOVA_SETTINGS"))
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    // The pointers borrow from `options`, which lives until execv replaces the process. The
    // closing null pointer marks the end of the list for execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure and does not search PATH, so `program` has to be a path.
    execv(options.program.c_str(), argv.data());
    std::fprintf(stderr, "harness: cannot run %s: %s\n", options.program.c_str(), std::strerror(errno));
    _exit(127);
  }
  // The parent has to give up its write ends, or read would never report the end of the output and
  // the loops that wait for both pipes to close would not finish.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return -1;
  }
  *outFd = out[0];
  *errFd = err[0];
  return pid;
}

// Reads whatever is ready on the two pipes within `timeoutMs`; closes a pipe at its end.
void Drain(int* outFd, int* errFd, std::string* out, std::string* err, int timeoutMs) {
  // Does at most one read per pipe and call, so callers loop. A descriptor of -1 means that pipe
  // has ended.
  pollfd fds[2];
  int n = 0;
  if (*outFd >= 0) fds[n++] = {*outFd, POLLIN, 0};
  if (*errFd >= 0) fds[n++] = {*errFd, POLLIN, 0};
  if (n == 0) {
    // With both pipes gone there is nothing to poll; the sleep keeps a caller that still waits for
    // the exit from spinning.
    if (timeoutMs > 0) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    return;
  }
  if (poll(fds, n, timeoutMs) <= 0) return;
  for (int i = 0; i < n; ++i) {
    // A hang-up can arrive without POLLIN; it still needs the read, whose 0 leads to the close
    // below.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    // The slot does not tell which pipe it is: once stdout has closed, stderr sits in slot 0. An
    // interrupted read leaves the pipe open for the next call.
    bool isOut = fds[i].fd == *outFd;
    if (got > 0) {
      (isOut ? out : err)->append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (isOut ? *outFd : *errFd) = -1;
    }
  }
}

// Callback for nftw; a result other than 0 stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

std::string KovaPath() { return BuildPath("src/app/kova"); }
std::string BuildPath(const std::string& relative) { return std::string(KOVA_BINARY_DIR) + "/" + relative; }
std::string SourcePath(const std::string& relative) { return std::string(KOVA_SOURCE_DIR) + "/" + relative; }

// An unset and an empty variable count the same. mkdtemp fills in the X's in place, hence the
// writable, null-terminated copy. If it fails, path_ stays empty and the destructor removes
// nothing.
TempFolder::TempFolder() {
  const char* base = std::getenv("TEST_TMPDIR");
  if (!base || !*base) base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string pattern = std::string(base) + "/kova-e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempFolder::~TempFolder() {
  // FTW_DEPTH visits the contents before their folder, which remove could not delete while filled.
  // FTW_PHYS does not follow symbolic links, so their targets outside the folder survive.
  if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::string p = Path(name);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

RunResult RunProgram(const RunOptions& options) {
  RunResult r;
  TempFolder temp;
  std::string script = options.script.empty() ? "" : temp.Write("script.txt", options.script);
  // mkdtemp makes the folder accessible to its owner only; another user needs to pass through it
  // and read the script.
  if (options.user >= 0 && !script.empty()) {
    chmod(temp.Path().c_str(), 0755);
    chmod(script.c_str(), 0644);
  }
  int outFd = -1, errFd = -1;
  int pid = Spawn(options, script, temp.Path(), &outFd, &errFd);
  if (pid < 0) {
    r.err = "harness: fork failed";
    return r;
  }
  int64_t deadline = NowMs() + static_cast<int64_t>(options.timeoutSeconds) * 1000;
  int status = 0;
  bool done = false;
  // Output is read while the child runs, because a child that fills a pipe would block and never
  // exit. Drain's 50 ms wait also paces the loop. The exit may be noticed with output still in the
  // pipes, so a second loop reads them to their end.
  while (!done) {
    Drain(&outFd, &errFd, &r.out, &r.err, 50);
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      done = true;
    } else if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child and fetches its status, so a run stopped here normally reports 137
      // together with timedOut.
      waitpid(pid, &status, 0);
      r.timedOut = true;
      done = true;
    }
  }
  while (outFd >= 0 || errFd >= 0) Drain(&outFd, &errFd, &r.out, &r.err, 200);
  r.exitCode = StatusOf(status);
  return r;
}

// The temporary folder is held as long as the object, since the script and the SDL settings in it
// are used while the child runs. If Spawn fails, pid_ is -1 and Started() is false.
Child::Child(const RunOptions& options) {
  temp_ = new TempFolder;
  if (!options.script.empty()) scriptPath_ = temp_->Write("script.txt", options.script);
  pid_ = Spawn(options, scriptPath_, temp_->Path(), &out_, &errFd_);
}

// The child is killed and reaped before its folder is deleted, so it cannot write there during the
// removal.
Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (errFd_ >= 0) close(errFd_);
  delete temp_;
}

void Child::Pump(int timeoutMs) { Drain(&out_, &errFd_, &buffered_, &err_, timeoutMs); }

// Looks in the buffer before checking for the end of output, so lines already read are still
// handed out after the pipe closes. If one read brings "a\nb\n", two calls return "a" and "b",
// without the newline.
bool Child::ReadLine(std::string* line, int seconds) {
  int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
  for (;;) {
    size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      *line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return true;
    }
    if (out_ < 0 || NowMs() > deadline) return false;
    Pump(50);
  }
}

// Gives -1 at once if the child never started or was already waited for. On a timeout the child
// keeps running and Wait may be called again.
int Child::Wait(int seconds) {
  if (pid_ <= 0) return -1;
  int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Cleared as soon as the child is reaped: the system may reuse the number, and the
      // destructor must not kill a stranger.
      pid_ = -1;
      while (out_ >= 0 || errFd_ >= 0) Pump(200);
      return StatusOf(status);
    }
    if (NowMs() > deadline) return -1;
    Pump(50);
  }
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir gives no particular order; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  platform::ReadHostFile(path, size_t(1) << 30, &text);
  return text;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set between the two libpng calls: the first reads the header, the second converts to this
  // format whatever the file holds. On a little-endian machine the bytes B, G, R, A read as
  // 0xAARRGGBB, and the mask below leaves Image's 0x00RRGGBB.
  png.format = PNG_FORMAT_BGRA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  for (uint32_t& p : image->pixels) p &= 0x00FFFFFF;
  return true;
}

bool WritePng(const std::string& path, const Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_BGRA;
  // Image keeps 0 in the top byte, which would be written as fully transparent, so a copy gets
  // alpha 255.
  std::vector<uint32_t> opaque(image.pixels);
  for (uint32_t& p : opaque) p |= 0xFF000000u;
  return png_image_write_to_file(&png, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

std::string CompareImages(const Image& got, const Image& want, int tolerance) {
  std::ostringstream s;
  if (got.width != want.width || got.height != want.height) {
    s << "size " << got.width << "x" << got.height << ", expected " << want.width << "x" << want.height;
    return s.str();
  }
  long differ = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      uint32_t a = got.At(x, y), b = want.At(x, y);
      bool same = true;
      for (int shift = 0; shift < 24; shift += 8) {
        int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (da > tolerance || da < -tolerance) same = false;
      }
      // The old count is 0 only at the first difference, so the position kept is the leftmost one
      // in the topmost differing row.
      if (!same && differ++ == 0) firstX = x, firstY = y;
    }
  }
  if (differ == 0) return "";
  char first[96];
  std::snprintf(first, sizeof first, "; first at (%d, %d): %06X, expected %06X", firstX, firstY,
                got.At(firstX, firstY), want.At(firstX, firstY));
  s << differ << " pixels differ by more than " << tolerance << first;
  return s.str();
}

std::string CheckGolden(const Image& got, const std::string& goldenPath, int tolerance) {
  const char* update = std::getenv("KOVA_UPDATE_GOLDEN");
  // Only the exact value 1 switches to writing; the old golden is then not read or compared.
  if (update && std::strcmp(update, "1") == 0)
    return WritePng(goldenPath, got) ? "" : "cannot write the golden " + goldenPath;
  Image want;
  if (!ReadPng(goldenPath, &want)) return "no golden at " + goldenPath + " (KOVA_UPDATE_GOLDEN=1 writes it)";
  return CompareImages(got, want, tolerance);
}

XServer::XServer(int width, int height, int depth) {
  int fds[2];
  // Unlike the pipes in Spawn, these lack close-on-exec: Xvfb must inherit the write end, whose
  // number it gets as text after -displayfd.
  if (pipe(fds) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  std::string fd = std::to_string(fds[1]);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close, an Xvfb that is missing or ends early would leave the loop below waiting
  // its full 30 seconds instead of seeing the end of file.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  int64_t deadline = NowMs() + 30000;
  // Reads byte by byte up to the newline, so "99\n" becomes ":99". If nothing arrives, display_
  // stays empty and Running() is false, yet pid_ is set and the destructor still ends the process.
  while (NowMs() < deadline && poll(&p, 1, 200) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    // SIGTERM lets the server clean up after itself; SIGKILL follows only after 5 seconds. waitpid
    // returns 0 as long as the process still runs.
    kill(pid_, SIGTERM);
    int64_t deadline = NowMs() + 5000;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (NowMs() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      usleep(20000);
    }
  }
}

bool XServer::Capture(unsigned long window, Image* image) const {
  TempFolder dir;
  std::string file = dir.Path("capture.png");
  // The result is not looked at: if import fails, the fresh folder holds no readable picture and
  // ReadPng returns false.
  Xdo({"import", "-window", std::to_string(window), "png:" + file});
  return ReadPng(file, image);
}

void XServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Makes Running() false and the destructor skip the process. display_ keeps its value, so later
  // commands still address the dead server.
  pid_ = -1;
}

// The command is a bare name looked up in /usr/bin, as Spawn does not search PATH. A failure and a
// success without output both give "", so callers cannot tell them apart.
std::string XServer::Xdo(const std::vector<std::string>& argv) const {
  if (argv.empty()) return "";
  RunOptions o;
  o.program = "/usr/bin/" + argv[0];
  o.args.assign(argv.begin() + 1, argv.end());
  o.headless = true;
  o.env["DISPLAY"] = display_;
  o.timeoutSeconds = 20;
  RunResult r = RunProgram(o);
  return r.exitCode == 0 ? r.out : "";
}

unsigned long XServer::FindWindow(const std::string& name, int seconds) const {
  int64_t deadline = NowMs() + static_cast<int64_t>(seconds) * 1000;
  while (NowMs() < deadline) {
    // xdotool takes the name as a regular expression. The anchors keep "KOVA" from matching "KOVA
    // Config"; special characters in `name` keep their meaning.
    std::string out = Xdo({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
    // Of several ids, one per line, the first is taken. Empty output converts to 0, which means no
    // window yet.
    unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
    if (id) return id;
    usleep(100000);
  }
  return 0;
}

bool XServer::Geometry(unsigned long window, int* x, int* y, int* width, int* height) const {
  std::string out = Xdo({"xwininfo", "-id", std::to_string(window)});
  // atoi skips the blanks after the label and accepts a minus sign, as for a window partly off
  // screen. The chain below stops at the first missing label and leaves the remaining outputs
  // unset.
  auto field = [&](const char* label, int* value) {
    size_t at = out.find(label);
    if (at == std::string::npos) return false;
    *value = std::atoi(out.c_str() + at + std::strlen(label));
    return true;
  };
  return field("Absolute upper-left X:", x) && field("Absolute upper-left Y:", y) && field("Width:", width) &&
         field("Height:", height);
}

bool XServer::SendCloseRequest(unsigned long window) const {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return false;
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as longs, which is why the atom and the time go into `l`.
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With no event mask the server hands the event to the client that created the window. Success
  // means it was sent, not that the window closed.
  Status ok = XSendEvent(dpy, window, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return ok != 0;
}

std::string ToneWav(int rate, int channels, double seconds, double amplitude) {
  std::string data;
  const int frames = int(rate * seconds);
  for (int i = 0; i < frames; ++i) {
    // The swell moves between 0.2 and 1.0, and the tones add up to at most 0.95 on the left and
    // 0.8 on the right, so an amplitude up to 1 stays within 16 bits. Channels after the first all
    // carry the right-hand tones.
    const double t = double(i) / rate, swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t);
    const double l = 0.5 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 1250 * t) +
                     0.15 * std::sin(2 * M_PI * 3100 * t);
    const double r = 0.5 * std::sin(2 * M_PI * 330 * t) + 0.3 * std::sin(2 * M_PI * 870 * t);
    for (int c = 0; c < channels; ++c) {
      const int16_t v = int16_t(std::lrint(32767 * amplitude * swell * (c == 0 ? l : r)));
      data += char(v & 0xFF);
      data += char((v >> 8) & 0xFF);
    }
  }
  // Little-endian, as WAV requires: le(16, 4) gives the bytes 10 00 00 00.
  auto le = [](uint32_t v, int bytes) {
    std::string b;
    for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xFF);
    return b;
  };
  // The 36 counts the header bytes after the size field: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data chunk's head. At 44100 Hz in stereo the byte rate is 176400 and a frame takes 4
  // bytes.
  return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
         le(uint32_t(channels), 2) + le(uint32_t(rate), 4) + le(uint32_t(rate * channels * 2), 4) +
         le(uint32_t(channels * 2), 2) + le(16, 2) + "data" + le(uint32_t(data.size()), 4) + data;
}

}  // namespace kova::e2e
