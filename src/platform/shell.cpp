// The desktop shell: opening link targets with xdg-open, and the Windows folder stand-in.
//
// Only web and mail addresses reach the opener, and the opener is looked up on the
// absolute folders of PATH only: an empty or relative entry would mean the working
// folder, where an issue could bring its own "xdg-open".
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"

namespace kova::platform {

namespace detail {

std::string FindOpener() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + "/xdg-open";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

bool LaunchOpener(const char* target, std::string* error) {
  const std::string opener = FindOpener();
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

}  // namespace detail

bool IsOpenableTarget(const char* target) {
  if (!target) return false;
  for (const char* scheme : {"http:", "https:", "ftp:", "mailto:"})
    if (strncasecmp(target, scheme, std::strlen(scheme)) == 0) return true;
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
  if (!detail::LaunchOpener(target, &error)) {
    detail::SetLastError(error);
    return false;
  }
  return true;
}

std::string WindowsFolder() {
  if (const char* w = std::getenv("KOVA_WINDIR"); w && *w) return w;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share";
}

}  // namespace kova::platform
