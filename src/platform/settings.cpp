// The settings store: 32-bit values kept in a small text file (or in memory).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/backend.h"

namespace kova::platform {
namespace detail {
namespace {
// Reads and writes look at this path on each call to pick the file or the map. Nothing from the
// file is cached between calls.
std::string gSettingsPath;                        // empty: memory only
std::map<std::string, uint32_t> gMemorySettings;  // the store when there is no file

// Largest settings file read; the store holds a handful of lines.
constexpr size_t kMaxSettingsBytes = 16u << 20;

// Reads every "name=value" line of the file; false when the file cannot be read whole, so
// that a write never puts back a store of which only a part was read (a file that does not
// exist yet is an empty store).
bool LoadFile(const std::string& path, std::map<std::string, uint32_t>* values, bool* exists) {
  values->clear();
  struct stat st;
  *exists = stat(path.c_str(), &st) == 0;
  if (!*exists) return errno == ENOENT;
  std::string text;
  if (ReadHostFile(path, kMaxSettingsBytes, &text) != HostRead::Ok) return false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string value = line.substr(eq + 1);
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
      continue;
    unsigned long long v = std::strtoull(value.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) continue;
    (*values)[line.substr(0, eq)] = static_cast<uint32_t>(v);
  }
  return true;
}

// Creates every missing folder above `path`.
void MakeParents(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b/settings" makes "/a", then "/a/b".
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    // The result is ignored because existing folders fail too; a folder that is really missing
    // shows when the temporary file cannot be opened.
    mkdir(dir.c_str(), 0700);
  }
}
}  // namespace

void ResetSettingsStore(const std::string& path) {
  gSettingsPath = path;
  gMemorySettings.clear();
}

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, and HOME is used instead.
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/kova/settings";
}
}  // namespace detail

bool ReadSetting(const char* name, uint32_t* value) {
  detail::Driver* d = detail::ActiveDriver();
  if (!name) return false;
  if (d && d->OwnsSettings()) return d->ReadOwnSetting(name, value);
  if (detail::gSettingsPath.empty()) {
    auto it = detail::gMemorySettings.find(name);
    if (it == detail::gMemorySettings.end()) return false;
    *value = it->second;
    return true;
  }
  std::map<std::string, uint32_t> values;
  bool exists = false;
  if (!detail::LoadFile(detail::gSettingsPath, &values, &exists)) return false;
  auto it = values.find(name);
  if (it == values.end()) return false;
  *value = it->second;
  return true;
}

bool WriteSetting(const char* name, uint32_t value) {
  SettingValue one{name, value};
  return WriteSettings(&one, 1);
}

bool WriteSettings(const SettingValue* values, int count) {
  detail::Driver* d = detail::ActiveDriver();
  for (int i = 0; i < count; ++i) {
    const char* name = values[i].name;
    if (!name || !*name || std::strchr(name, '=') || std::strchr(name, '\n')) {
      detail::SetLastError("bad setting name");
      return false;
    }
  }
  if (d && d->OwnsSettings()) {
    for (int i = 0; i < count; ++i)
      if (!d->WriteOwnSetting(values[i].name, values[i].value)) return false;
    return true;
  }
  if (detail::gSettingsPath.empty()) {
    for (int i = 0; i < count; ++i) detail::gMemorySettings[values[i].name] = values[i].value;
    return true;
  }
  const std::string& path = detail::gSettingsPath;
  std::map<std::string, uint32_t> stored;
  bool exists = false;
  if (!detail::LoadFile(path, &stored, &exists)) {
    detail::SetLastError("cannot read " + path + ": " + std::strerror(errno));
    return false;
  }
  for (int i = 0; i < count; ++i) stored[values[i].name] = values[i].value;
  if (!exists) detail::MakeParents(path);
  // Written beside the old file and renamed over it, so a crash never leaves half a store. A
  // store that is a link (a set of dotfiles kept elsewhere) stays one: the file it leads to is
  // the one replaced, in its own folder.
  std::string target = path;
  if (IsLinkPath(path)) {
    const std::string real = AbsolutePath(path);
    if (real.empty() || IsLinkPath(real)) {
      detail::SetLastError("cannot write " + path + ": the link leads nowhere");
      return false;
    }
    target = real;
  }
  std::string text = "# KOVA settings (Software\\KOVA\\KOVA): name=value, decimal\n";
  for (const auto& [k, v] : stored) text += k + "=" + std::to_string(v) + "\n";
  OutputRules rules;
  rules.folderMayBeLink = true;  // the user's own configuration folder
  std::string error;
  if (!WriteHostFile(target, text.data(), text.size(), rules, &error)) {
    detail::SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace kova::platform
