// The fatal error report (ReportException, ErrorBox) and the engine and beat clocks.
#include "base/report.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kova {
namespace {

struct ReportState {
  std::vector<std::string> texts;  // every text ErrorBox showed
  bool boxShown = false;           // the first report's box is up or was shown
  int64_t beatMark = 0;            // processor clock at the last beat-clock reset
  // The millisecond counter widened to 64 bits, so ticks keep counting across its wrap.
  uint32_t lastMs = 0;
  uint64_t msHigh = 0;
  bool seenMs = false;
};
ReportState gReport;  // reports shown and clock marks
FatalDisplayCalls gFatalDisplay;  // the display's steps of ErrorBox, set by the display

}  // namespace

void ReportException(const char* message) {
  char text[1024];
  std::snprintf(text, sizeof text, "EXCEPTION: '%s'\n", message ? message : "");
  ErrorBox(text);
}

void SetFatalDisplayCalls(const FatalDisplayCalls& calls) { gFatalDisplay = calls; }

void ErrorBox(const char* text) {
  if (gFatalDisplay.release) gFatalDisplay.release();
  if (text) {
    // A report made because memory ran out must not fail for want of memory itself.
    try {
      gReport.texts.emplace_back(text);
    } catch (const std::bad_alloc&) {
    }
    // One root cause, one box: whatever fails in the wake of the first fatal report (the rest
    // of a page, every word in a damaged font) goes to standard error only.
    if (!gReport.boxShown) {
      gReport.boxShown = true;
      try {
        platform::MessageBox(text, "KOVA error");
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "KOVA error: %s\n", text);
      }
    } else {
      std::fprintf(stderr, "KOVA error: %s\n", text);
      std::fflush(stderr);
    }
  }
  if (gFatalDisplay.close) gFatalDisplay.close();
}

int32_t GetTicks() {
  uint32_t ms = platform::Milliseconds();
  // A step back of more than half the range is the counter wrapping, not a restart.
  if (gReport.seenMs && ms < gReport.lastMs && gReport.lastMs - ms > 0x80000000u)
    gReport.msHigh += 1ull << 32;
  gReport.lastMs = ms;
  gReport.seenMs = true;
  // Ticks taken modulo 2^32 as a signed number: every difference of two readings
  // less than 2^31 ticks apart is right, wherever the counter stands.
  return static_cast<int32_t>(static_cast<uint32_t>((gReport.msHigh + ms) / 20));
}

float BeatClock() {
  return static_cast<float>(platform::ProcessorClockMs() - gReport.beatMark) / 447.7612f;
}

int32_t BeatClockInt() {
  return static_cast<int32_t>((platform::ProcessorClockMs() - gReport.beatMark) / 447);
}

int64_t BeatClockMilliseconds() { return platform::ProcessorClockMs() - gReport.beatMark; }

void ResetBeatClockMark() { gReport.beatMark = platform::ProcessorClockMs(); }

int ReportCount() { return static_cast<int>(gReport.texts.size()); }

const std::vector<std::string>& ReportTexts() { return gReport.texts; }

void ResetReports() {
  gReport.texts.clear();
  gReport.boxShown = false;
  gReport.beatMark = 0;
  gReport.seenMs = false;
  gReport.msHigh = 0;
}

}  // namespace kova
