// Entering and leaving an issue folder for the kovatool commands.
#include "session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "text/text.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace kova::tool {

bool EnterIssue(const char* dir, const char* command) {
  if (chdir(dir) != 0) {
    std::fprintf(stderr, "kovatool %s: cannot enter %s: %s\n", command, dir, std::strerror(errno));
    return false;
  }
  // The tools never open a window or a sound card, and never touch the reader's settings.
  setenv("KOVA_PLATFORM", "headless", 1);
  unsetenv("KOVA_SCRIPT");
  unsetenv("KOVA_SETTINGS");
  if (!platform::Init()) {
    std::fprintf(stderr, "kovatool %s: %s\n", command, platform::LastError().c_str());
    return false;
  }
  InitWindowsFolder();
  return true;
}

void LeaveIssue() {
  ResetDataArchive();
  platform::Shutdown();
}

}  // namespace kova::tool
