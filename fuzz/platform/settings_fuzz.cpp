// Fuzz target of the settings store's file: any bytes as the file, read for the five settings,
// then one value written and read back (the write keeps every other line's value).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../work_folder.h"
#include "platform/backend.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::fuzz::WorkFolder folder("settings_fuzz");
  const std::string path = "settings";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  kova::platform::detail::ResetSettingsStore(path);
  const char* names[] = {"Show setup", "bpp", "windowed", "sound", "soundfx"};
  uint32_t before[5] = {};
  bool had[5] = {};
  for (int i = 0; i < 5; ++i) had[i] = kova::platform::ReadSetting(names[i], &before[i]);
  const uint32_t value = size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                         uint32_t(data[3]) << 24
                                   : 7;
  if (kova::platform::WriteSetting("bpp", value)) {
    uint32_t back = 0;
    if (!kova::platform::ReadSetting("bpp", &back) || back != value) std::abort();
    for (int i = 0; i < 5; ++i) {
      if (i == 1) continue;
      uint32_t now = 0;
      const bool has = kova::platform::ReadSetting(names[i], &now);
      if (has != had[i] || (has && now != before[i])) std::abort();
    }
  }
  kova::platform::detail::ResetSettingsStore("");
  std::remove(path.c_str());
  return 0;
}
