// The reader's command line: the path of an issue to open, and whether the setup dialog is asked for.
#pragma once

#include <string>

namespace kova {

struct CommandLine {
  // Any argument that is not an issue's path (an option such as "--setup", or a blank one)
  // brings the setup dialog back even when the stored settings switch it off.
  bool forceSetup = false;
  // The issue given by its path (a folder, its kova.dat or its data/kova.dat); empty: the
  // working folder is the issue.
  std::string issuePath;
  // A second path: the reader opens one issue at a time.
  std::string extraPath;
};

// Arguments that begin with "-" or hold nothing but blanks are options; every other argument
// is the path of an issue.
CommandLine ParseCommandLine(int argc, char** argv);

// The folder the reader works in for the issue at `path`, absolute: `path` itself when it is a
// folder; for a file, its folder, or that folder's parent when the folder is named "data" (the
// archive looked for first is data\kova.dat). A path that does not exist comes back absolute.
std::string IssueFolderOf(const std::string& path);

}  // namespace kova
