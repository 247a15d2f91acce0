// kovatool check's shared pieces: the list of problems, running the engine's loaders with their
// reports captured, and the checks of texts (encoding, markup) and articles.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/report.h"

namespace kova::tool {

// 1-based line of a byte offset in text.
int LineOf(const std::string& text, size_t offset);
// The bytes of a file as the reader gets them; false when it does not open or cannot be read.
bool ReadIssueFile(const char* name, std::string* bytes);

// What check says of a report: its message without the frame its kind puts around it, or the
// whole text for the kinds that put none (ErrorBox's own texts, the glyph renderer's).
std::string Said(const ReportRecord& report);

class Checker {
 public:
  std::vector<std::string> problems;

  // "file:line: message" (no line when 0); the same text twice is kept once, and nothing more
  // is said about a line whose cause was already given (Explain).
  void Add(const std::string& file, int line, const std::string& message);
  // After a message that explains whatever else goes wrong at file:line.
  void Explain(const std::string& file, int line) { explained_.insert(file + ":" + std::to_string(line)); }
  // Runs fn with the reader's lines for standard error dropped and gives the records of the
  // reports it made.
  std::vector<ReportRecord> Capture(const std::function<void()>& fn);
  // Adds a report the engine made, as `message` (its Said text, or that with an explanation).
  // A font that cannot be loaded is one cause however often the engine meets it: it is
  // reported once, and not at all when the font file's own message was given (MissingFont).
  // The font table's "Couldn't load font" always comes with the report that names the file,
  // so it is dropped.
  void AddEngine(const std::string& file, int line, const ReportRecord& report, const std::string& message);
  void AddEngine(const std::string& file, int line, const ReportRecord& report) {
    AddEngine(file, line, report, Said(report));
  }
  // Notes that the font file's problem was reported under its own name.
  void MissingFont(const std::string& fontFile);

  // Per font file (lower case) the article and line that loaded it first.
  std::map<std::string, std::pair<std::string, int>> fontFirstUse;
  // Whether dos.fnt was looked at, and whether it was missing (one message for all screens).
  bool dosFontChecked = false, dosFontMissing = false;

 private:
  std::set<std::string> fontsReported_;   // lower case
  std::set<std::string> explained_;       // "file:line"
  std::unordered_set<std::string> said_;  // every text in problems, so a repeat is found at once
};

// What a text's bytes say about its encoding.
struct TextEncoding {
  bool byteOrderMark = false;  // starts with EF BB BF
  bool utf8 = false;           // holds UTF-8 sequences and no byte that cannot be UTF-8
  size_t firstOffset = 0;      // where the first UTF-8 sequence starts
};
TextEncoding ExamineEncoding(const std::string& bytes);
// The word of text around offset (at most 30 bytes), as it stands.
std::string WordAt(const std::string& text, size_t offset);
// ISO 8859-1 bytes as UTF-8, for showing what the reader shows on a terminal.
std::string Latin1ToUtf8(const std::string& bytes);
// Reports UTF-8 or a byte-order mark in a text that must be ISO 8859-1; true if it did.
// `what` names the kind of text ("articles", "kova.cfg").
bool CheckEncoding(Checker& c, const std::string& file, const std::string& bytes, const char* what);

// A markup mistake the parser accepts but that loses text or colour: offset and message.
struct MarkupFinding {
  size_t offset;
  std::string message;
};
std::vector<MarkupFinding> LintMarkup(const std::string& text);

// Loads an article as the viewer does (AUA or text screens), lays out every page, and
// reports every problem at its line. `cfgLine` is the kova.cfg line that names it.
void CheckArticle(Checker& c, const char* name, int cfgLine, const char* viewerMessage);

// Warnings for a name that works on this machine only: written with '/' (the archive's names
// use '\'), or matching files in one folder that differ only in case.
void CheckNameIsPortable(Checker& c, const std::string& file, int line, const std::string& name);
}  // namespace kova::tool
