// The table of backends of a program with windows: SDL (KOVA_PLATFORM=sdl, the default) and
// headless. Such a program links kova_platform_sdl and starts the platform with it:
// platform::Init(kDesktopBackends, kDesktopBackendCount).
#pragma once

#include "platform/platform.h"

namespace kova::platform {

constexpr int kDesktopBackendCount = 2;
extern const BackendEntry kDesktopBackends[kDesktopBackendCount];

}  // namespace kova::platform
