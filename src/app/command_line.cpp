// The reader's command line and the issue folder a path names.
#include "app/command_line.h"

#include <cctype>

#include "platform/platform.h"

namespace kova {
namespace {

// Sorts the program's arguments into options and at most two paths, and turns a path into the
// absolute folder to work in. ParseCommandLine asks IsOption about each argument it reads.
// IssueFolderOf makes its path absolute before anything is cut off, because FolderOf and NameOf
// look only for the last slash.
bool IsOption(const std::string& arg) {
  if (!arg.empty() && arg[0] == '-') return true;
  for (unsigned char c : arg)
    if (!std::isspace(c)) return false;
  return true;
}

// The folder holding `path` (absolute, no trailing "/"), and the name within it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For "/kova.dat" the slash is at 0, and cutting there would leave an empty string instead of
  // the root.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDataFolderName(const std::string& name) {
  if (name.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "data"[i]) return false;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const std::string arg = argv[i];
    if (IsOption(arg))
      line.forceSetup = true;
    else if (line.issuePath.empty())
      line.issuePath = arg;
    else if (line.extraPath.empty())
      line.extraPath = arg;
  }
  return line;
}

std::string IssueFolderOf(const std::string& path) {
  const std::string absolute = platform::AbsolutePath(path);
  if (platform::KindOfPath(absolute) != platform::PathKind::File) return absolute;
  const std::string folder = FolderOf(absolute);
  // "/mags/one/data/kova.dat" first gives "/mags/one/data"; its name matches, so "/mags/one" is
  // returned.
  return IsDataFolderName(NameOf(folder)) && folder != "/" ? FolderOf(folder) : folder;
}

}  // namespace kova
