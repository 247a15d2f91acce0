// What every kovatool command that reads an issue shares: entering the issue folder with the
// headless platform (no window, no sound card), leaving again.
#pragma once

namespace kova::tool {

// Changes into dir and starts the headless platform and the Windows folder as the reader
// does; false after a message naming the command.
bool EnterIssue(const char* dir, const char* command);
// Closes the archive and the platform.
void LeaveIssue();
}  // namespace kova::tool
