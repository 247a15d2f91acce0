// The desktop shell: opening link targets with xdg-open, and the Windows folder stand-in.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/backend.h"

namespace kova::platform {

namespace detail {

bool LaunchOpener(const char* target, std::string* error) {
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
      execvp("xdg-open", argv);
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

bool OpenExternal(const char* target) {
  detail::Driver* d = detail::ActiveDriver();
  if (!target || !*target) {
    detail::SetLastError("empty link target");
    return false;
  }
  // A leading "-" would be read as an option by the opener.
  if (target[0] == '-') {
    detail::SetLastError(std::string("refused link target '") + target + "'");
    return false;
  }
  if (!d || d->Kind() == Backend::Headless) {
    detail::OpenedTargetStore().push_back(target);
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
  if (strncasecmp(target, "http://", 7) == 0) skip = 7;
  else if (strncasecmp(target, "https://", 8) == 0) skip = 8;
  else return false;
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
