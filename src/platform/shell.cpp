// The desktop shell: opening link targets with xdg-open, the Windows folder stand-in, and
// screenshots in the desktop's pictures folder.
//
// Only web and mail addresses reach the opener, and the desktop's programs are looked up
// in the absolute folders of PATH only: an empty or relative entry would mean the working
// folder, where an issue could bring its own "xdg-open".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend.h"
#include "platform/platform.h"

namespace kova::platform {

namespace detail {

// The program `name` in the first absolute folder of PATH that has it; "" when none has.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

bool LaunchOpener(const char* target, std::string* error) {
  const std::string opener = FindProgram("xdg-open");
  if (opener.empty()) {
    *error = "xdg-open: not found on PATH";
    return false;
  }
  // Two forks so the opener is never left as our zombie; a close-on-exec pipe tells
  // whether the exec itself worked.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    *error = std::strerror(errno);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      // The target is one argument of the opener; no shell ever sees it.
      char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target), nullptr};
      execv(opener.c_str(), argv);
      int e = errno;
      ssize_t ignored = write(fds[1], &e, sizeof e);
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int execError = 0;
  ssize_t n;
  while ((n = read(fds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "cannot start xdg-open";
    return false;
  }
  if (n == static_cast<ssize_t>(sizeof execError)) {
    *error = std::string("xdg-open: ") + std::strerror(execError);
    return false;
  }
  return true;
}

namespace {

// The first line `xdg-user-dir PICTURES` writes, or "" when it cannot run or takes more
// than two seconds.
std::string AskUserDir() {
  const std::string program = FindProgram("xdg-user-dir");
  if (program.empty()) return "";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return "";
  }
  if (child == 0) {
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 2);
    }
    char* argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>("PICTURES"), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left = 2000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    pollfd p = {fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      if (errno == EINTR && left > 0) continue;
      kill(child, SIGKILL);
      out.clear();
      break;
    }
    char buf[512];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || out.size() > 8192) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  size_t nl = out.find('\n');
  if (nl != std::string::npos) out.resize(nl);
  return out;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

}  // namespace
}  // namespace detail

std::string PicturesFolder() {
  std::string home = detail::HomeFolder();
  std::string dir = detail::AskUserDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // xdg-user-dir answers the home folder when no pictures folder is set.
  if (dir.empty() || dir[0] != '/' || dir == home) return home + "/Pictures";
  return dir;
}

bool SaveScreenshot(const uint32_t* frame, std::string* name, std::string* error) {
  if (!frame) {
    *error = "no frame";
    return false;
  }
  std::string dir = PicturesFolder();
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  time_t t = time(nullptr);
  tm local;
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "kova-%Y%m%d-%H%M%S", &local);
  std::string png;
  if (!EncodePng(frame, 640, 480, false, &png, error)) return false;
  // The pictures folder is the user's own and may be a link; the file itself never replaces
  // anything, so two screenshots of one second never share a name.
  OutputRules rules;
  rules.folderMayBeLink = true;
  rules.noReplace = true;
  for (int n = 1; n < 1000; ++n) {
    std::string file = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
    std::string path = dir + "/" + file;
    if (IsLinkPath(path)) continue;
    if (!WriteHostFile(path, png.data(), png.size(), rules, error)) {
      if (errno == EEXIST) continue;
      return false;
    }
    *name = file;
    return true;
  }
  *error = dir + ": too many screenshots of the same second";
  return false;
}

bool IsOpenableTarget(const char* target) {
  if (!target) return false;
  for (const char* scheme : {"http:", "https:", "ftp:", "mailto:"})
    if (StartsWithNoCase(target, scheme)) return true;
  return false;
}

bool OpenExternal(const char* target) {
  detail::Driver* d = detail::ActiveDriver();
  if (!target || !*target) {
    detail::SetLastError("empty link target");
    return false;
  }
  // Files, scripts and bare names would have the opener run or show local things.
  if (!IsOpenableTarget(target)) {
    detail::SetLastError(std::string("refused link target '") + target + "'");
    return false;
  }
  if (!d || d->Kind() == Backend::Headless) {
    detail::OpenedTargetStore().push_back(target);
    // Whole-program tests read what a run would have opened.
    if (const char* log = std::getenv("KOVA_OPENED"); log && *log) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", target);
        std::fclose(f);
      }
    }
    return true;
  }
  std::string error;
  if (!d->OpenLink(target, &error)) {
    detail::SetLastError(error);
    return false;
  }
  return true;
}

bool IsWebLink(const char* target) {
  if (!target) return false;
  size_t skip = 0;
  if (StartsWithNoCase(target, "http://"))
    skip = 7;
  else if (StartsWithNoCase(target, "https://"))
    skip = 8;
  else
    return false;
  // A host must follow: "http://" alone or "http:///x" names nothing to open.
  if (target[skip] == 0 || target[skip] == '/') return false;
  for (const char* p = target; *p; ++p)
    if (static_cast<unsigned char>(*p) <= 32 || *p == 127) return false;
  return true;
}

bool OfferDownload(const char* path, const char* name) {
  detail::Driver* d = detail::ActiveDriver();
  if (!path || !*path || !name || !*name) {
    detail::SetLastError("nothing to offer");
    return false;
  }
  if (!d || d->Kind() == Backend::Headless) {
    detail::OfferedFileStore().push_back(std::string(name) + " <- " + path);
    return true;
  }
  return d->OfferDownload(path, name);
}

std::string WindowsFolder() {
  if (const char* w = std::getenv("KOVA_WINDIR"); w && *w) return w;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share";
}

}  // namespace kova::platform
