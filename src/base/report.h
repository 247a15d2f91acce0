// The fatal error report and the two clocks (engine ticks, beats) the whole program uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// What raised a fatal report.
enum class ReportKind {
  Box,        // ErrorBox with a text of its own
  Exception,  // ReportException
  Markup,     // AUAException: the articles' parser and layout
  FontTable,  // AUAException of the font table refusing a file ("Couldn't load font")
  Font,       // a font that cannot be loaded, named with its file (AUAException)
  Glyph,      // TTFError: the glyph renderer
  Area,       // ReportException of a box that leaves the frame (BrightArea)
};
// One fatal report: what raised it, its message without the frame its kind puts around it, the
// file it is about where one is known, and the text exactly as ErrorBox showed it. A report made
// while an article is read, laid out or drawn names the article and the byte it is about; a font
// report made elsewhere names the font file.
struct ReportRecord {
  ReportKind kind = ReportKind::Box;
  std::string message;
  std::string file;
  long long offset = -1;  // the byte in `file` the report points at; -1 when none
  std::string fontFile;   // Font and FontTable: the font file that did not load
  std::string text;
};
// ErrorBox(text), kept as a record of `kind` with `message`, `file`, `fontFile` (any may be null)
// and `offset` (-1: none).
void Report(ReportKind kind, const char* message, const char* text, const char* file = nullptr,
            long long offset = -1, const char* fontFile = nullptr);

// Shows "EXCEPTION: '%s'\n" with `message` through ErrorBox, kept as a record of `kind`, and
// returns; the program ends at the next pump (the display pump sees the fatal report and stops).
void ReportException(const char* message, ReportKind kind = ReportKind::Exception);
// Where in a document the reader stands while the document library reads, lays out or draws
// one: the document's name and the byte of the tag or word at hand; no file: outside a document.
// Reports made with no place of their own are about it (ReportDocumentError, the glyph reports).
struct ReportPlace {
  const char* file = nullptr;
  long long offset = -1;
};
extern ReportPlace DocumentPlace;  // set by the document library while it works on a document
// The viewer's live reload tries an edited article with the trap armed, so that an error in it
// leaves the page it has instead of ending the magazine.
struct ReportTrap {
  bool armed = false;
  std::string message;  // the first message caught while armed
};
extern ReportTrap DocumentTrap;  // the one trap (disarmed, empty at start)
// An error in a document or in the fonts it names: "*** AUA Exception: '%s'\n" with `message`
// through ErrorBox, kept as a record of `kind` about `file` and `offset` where they are given,
// else about DocumentPlace; `fontFile` names a font that did not load. While DocumentTrap is
// armed, the message is kept there instead and nothing is shown.
void ReportDocumentError(ReportKind kind, const char* message, const char* file = nullptr,
                         long long offset = -1, const char* fontFile = nullptr);
// ReleaseDisplay, the message box "KOVA error" (when text is given; only the first text of
// the run becomes a box, later ones are written to standard error), Present made inert,
// main window destroyed; then it returns, and the program ends at the next pump.
void ErrorBox(const char* text);
// The display's two steps of ErrorBox: `release` before the box, `close` (Present made inert,
// main window destroyed) after it. The display sits above this report and registers them when
// it is linked in; unset steps do nothing.
struct FatalDisplayCalls {
  void (*release)() = nullptr;
  void (*close)() = nullptr;
};
void SetFatalDisplayCalls(const FatalDisplayCalls& calls);
// 20 ms ticks of the millisecond counter as a signed 32-bit value. The counter is
// widened to 64 bits before the division, so differences of two readings stay
// right across the counter's wrap (and across 2^31 ms, where a plain signed
// division of the 32-bit counter would jump by half the range).
int32_t GetTicks();
// Beats since the mark: ms / 447.7612 and ms / 447.
float BeatClock();
int32_t BeatClockInt();
void ResetBeatClockMark();
// Milliseconds of the processor clock since the beat-clock mark (the beat effect's timing).
int64_t BeatClockMilliseconds();

// How many texts ErrorBox reported, the texts and their records in order (tests and tools
// read them; never cleared but by ResetReports, which also forgets the clock marks and the
// box shown, disarms and empties DocumentTrap and clears DocumentPlace). A record that could not be kept for
// want of memory leaves its text alone.
int ReportCount();
const std::vector<std::string>& ReportTexts();
const std::vector<ReportRecord>& ReportRecords();
void ResetReports();

}  // namespace kova
