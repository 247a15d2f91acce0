// What every kovatool command that reads an issue shares: entering the issue folder with the
// headless platform (no window, no sound card), checking a 3D outro scene, leaving again.
#pragma once

#include <string>
#include <vector>

namespace kova::tool {

// Changes into dir and starts the headless platform and the Windows folder as the reader
// does; false after a message naming the command.
bool EnterIssue(const char* dir, const char* command);
// Closes the archive and the platform.
void LeaveIssue();
// Loads the 3D outro's scene (and its 3VS object when given) with the engine's readers,
// adding one "kova.cfg:LINE: message" line per problem.
void CheckScene(std::vector<std::string>& problems, const char* scene, const char* object, int sceneLine,
                int objectLine);

}  // namespace kova::tool
