// The fatal error report and the two clocks every Part uses.
#pragma once

#include <cstdint>

namespace kova {

// Shows "EXCEPTION: '%s'\n" with `message` through ErrorBox.
void ReportException(const char* message);
// ReleaseDisplay, the message box "KOVA error" (when text is given), Present
// made inert, main window destroyed.
void ErrorBox(const char* text);
// Milliseconds / 20 as a signed 32-bit value; differences stay right across the wrap.
int32_t GetTicks();
// Beats since the mark: ms / 447.7612 and ms / 447.
float BeatClock();
int32_t BeatClockInt();
void ResetBeatClockMark();

// Every text ErrorBox showed, in order (tests read it; never cleared but by ResetReports).
int ReportCount();
void ResetReports();

}  // namespace kova
