// The AUA library's error report, in the words of base's document report.
#include "aua/error.h"

namespace kova {

void AUAException(const char* message) { ReportDocumentError(ReportKind::Markup, message); }

void AUAExceptionAt(const char* message, const char* file, size_t offset) {
  ReportDocumentError(ReportKind::Markup, message, file, static_cast<long long>(offset));
}

}  // namespace kova
