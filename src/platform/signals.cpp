// The end signals (SIGTERM, SIGINT, SIGHUP): noted by a handler, turned into a close by the pump.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/backend.h"

namespace kova::platform {
namespace detail {
namespace {

struct EndSignals {
  std::atomic<int> pending{0};  // signals noted and not yet taken
  int pipe[2] = {-1, -1};       // written by the handler, polled by the waits
  bool installed = false;
};
EndSignals gEndSignals;  // the one set of handlers of the process

void OnEndSignal(int sig) {
  int saved = errno;
  // A second signal while the first still waits for the program: it ends the process now.
  if (gEndSignals.pending.fetch_add(1) > 0) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
  char byte = 1;
  ssize_t ignored = write(gEndSignals.pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

bool TakeEndSignal() {
  if (gEndSignals.pending.load() == 0) return false;
  gEndSignals.pending.store(0);
  char buf[16];
  while (read(gEndSignals.pipe[0], buf, sizeof buf) > 0) {
  }
  return true;
}

int EndSignalFd() { return gEndSignals.pipe[0]; }

Event EndSignalEvent(bool dialog, bool main, bool splash) {
  Event e;
  e.type = EventType::Close;
  e.window = dialog ? kDialogWindow : main ? kMainWindow : splash ? kSplashWindow : kNoWindow;
  // With no window to close the program is told to quit directly.
  if (e.window == kNoWindow) e.type = EventType::Quit;
  return e;
}

}  // namespace detail

void CatchEndSignals() {
  if (detail::gEndSignals.installed) return;
  if (pipe2(detail::gEndSignals.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = detail::OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  detail::gEndSignals.installed = true;
}

}  // namespace kova::platform
