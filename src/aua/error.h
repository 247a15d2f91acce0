// The AUA library's error report and the document place its reports are about.
#pragma once

#include <cstddef>

#include "base/report.h"

namespace kova {

// "*** AUA Exception: '%s'\n" through ErrorBox, about the document place at hand; while
// DocumentTrap is armed, the message is kept there instead and the program goes on.
void AUAException(const char* message);
// The same for a mistake at byte `offset` of the article `file`, which its record keeps.
void AUAExceptionAt(const char* message, const char* file, size_t offset);

// Sets DocumentPlace to `file` (at no byte yet) for its lifetime, and puts back the place before:
// the AUA library holds one while it reads, lays out or draws an article, and moves its offset
// to the tag or word at hand.
class AuaPlaceScope {
 public:
  explicit AuaPlaceScope(const char* file) : before_(DocumentPlace) { DocumentPlace = ReportPlace{file, -1}; }
  ~AuaPlaceScope() { DocumentPlace = before_; }
  AuaPlaceScope(const AuaPlaceScope&) = delete;
  AuaPlaceScope& operator=(const AuaPlaceScope&) = delete;

 private:
  ReportPlace before_;
};

}  // namespace kova
