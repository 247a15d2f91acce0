// The fatal error report (ReportException, ErrorBox) and the engine and beat clocks.
#include "base/report.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kova {

ReportPlace DocumentPlace;
ReportTrap DocumentTrap;

namespace {

struct ReportState {
  std::vector<std::string> texts;     // every text ErrorBox showed
  std::vector<ReportRecord> records;  // the same reports as records
  bool boxShown = false;              // the first report's box is up or was shown
  int64_t beatMark = 0;               // processor clock at the last beat-clock reset
  // The millisecond counter widened to 64 bits, so ticks keep counting across its wrap.
  uint32_t lastMs = 0;
  uint64_t msHigh = 0;
  bool seenMs = false;
};
ReportState gReport;              // reports shown and clock marks
FatalDisplayCalls gFatalDisplay;  // the display's steps of ErrorBox, set by the display

// "KOVA error: " and the text, through the platform's log.
void LogReport(const char* text) {
  char line[2048];
  if (std::snprintf(line, sizeof line, "KOVA error: %s", text) < static_cast<int>(sizeof line)) {
    platform::Log(platform::LogCategory::Error, platform::LogPriority::Critical, line);
    return;
  }
  try {
    platform::Log(platform::LogCategory::Error, platform::LogPriority::Critical,
                  (std::string("KOVA error: ") + text).c_str());
  } catch (const std::bad_alloc&) {
    platform::Log(platform::LogCategory::Error, platform::LogPriority::Critical,
                  line);  // cut rather than lost
  }
}

// The text as shown and, where memory allows, its record.
void Keep(ReportKind kind, const char* message, const char* text, const char* file, long long offset,
          const char* fontFile) {
  try {
    gReport.texts.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return;
  }
  try {
    ReportRecord r;
    r.kind = kind;
    r.message = message ? message : "";
    r.file = file ? file : "";
    r.offset = offset;
    r.fontFile = fontFile ? fontFile : "";
    r.text = text;
    gReport.records.push_back(std::move(r));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void ReportException(const char* message, ReportKind kind) {
  char text[1024];
  std::snprintf(text, sizeof text, "EXCEPTION: '%s'\n", message ? message : "");
  Report(kind, message, text);
}

void ErrorBox(const char* text) { Report(ReportKind::Box, text, text); }

void ReportDocumentError(ReportKind kind, const char* message, const char* file, long long offset,
                         const char* fontFile) {
  if (DocumentTrap.armed) {
    if (DocumentTrap.message.empty()) DocumentTrap.message = message;
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof text, "*** AUA Exception: '%s'\n", message);
  if (!file && DocumentPlace.file) {
    file = DocumentPlace.file;
    offset = DocumentPlace.offset;
  }
  Report(kind, message, text, file ? file : fontFile, offset, fontFile);
}

void SetFatalDisplayCalls(const FatalDisplayCalls& calls) { gFatalDisplay = calls; }

void Report(ReportKind kind, const char* message, const char* text, const char* file, long long offset,
            const char* fontFile) {
  if (gFatalDisplay.release) gFatalDisplay.release();
  if (text) {
    // A report made because memory ran out must not fail for want of memory itself.
    Keep(kind, message, text, file, offset, fontFile);
    // One root cause, one box: whatever fails in the wake of the first fatal report (the rest
    // of a page, every word in a damaged font) goes to standard error only.
    if (!gReport.boxShown) {
      gReport.boxShown = true;
      try {
        platform::MessageBox(text, "KOVA error");
      } catch (const std::bad_alloc&) {
        LogReport(text);
      }
    } else {
      LogReport(text);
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

float BeatClock() { return static_cast<float>(platform::ProcessorClockMs() - gReport.beatMark) / 447.7612f; }

int32_t BeatClockInt() {
  return static_cast<int32_t>((platform::ProcessorClockMs() - gReport.beatMark) / 447);
}

int64_t BeatClockMilliseconds() { return platform::ProcessorClockMs() - gReport.beatMark; }

void ResetBeatClockMark() { gReport.beatMark = platform::ProcessorClockMs(); }

int ReportCount() { return static_cast<int>(gReport.texts.size()); }

const std::vector<std::string>& ReportTexts() { return gReport.texts; }

const std::vector<ReportRecord>& ReportRecords() { return gReport.records; }

void ResetReports() {
  gReport.texts.clear();
  gReport.records.clear();
  gReport.boxShown = false;
  gReport.beatMark = 0;
  gReport.seenMs = false;
  gReport.msHigh = 0;
  DocumentTrap = ReportTrap{};
  DocumentPlace = ReportPlace{};
}

}  // namespace kova
