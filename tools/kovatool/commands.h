// The subcommands of kovatool: each one a function over its own arguments, listed in main.cpp.
#pragma once

namespace kova::tool {

// argv[0] is the subcommand's name; returns the exit status (0 success, 1
// failure, 2 wrong usage). Messages go to stderr and start with "kovatool NAME: ".
using CommandFunction = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* usage;    // arguments after the name, e.g. "DIR -o FILE"
  const char* summary;  // one line for the help text
  CommandFunction run;
};

int Pack(int argc, char** argv);  // pack.cpp
// The packer behind pack (and new): the files below dir into the archive output, with pack's
// exclusions and checks; the summary on stdout when asked. Returns the exit status.
int PackFolder(const char* dir, const char* output, bool fromUtf8, bool summary);
int Unpack(int argc, char** argv);  // pack.cpp
int List(int argc, char** argv);    // pack.cpp
int Cat(int argc, char** argv);     // pack.cpp
int Scene(int argc, char** argv);   // scene.cpp
int Check(int argc, char** argv);   // check.cpp
int Render(int argc, char** argv);  // render.cpp
int Play(int argc, char** argv);    // play.cpp
int Export(int argc, char** argv);  // site.cpp
int New(int argc, char** argv);     // new.cpp

}  // namespace kova::tool
