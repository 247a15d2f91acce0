// Fuzz target: any bytes as an AUA article, exported as an HTML page in memory (no picture
// copies). The page must be UTF-8 throughout and link only to addresses the opener takes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../text_env.h"
#include "aua/aua.h"
#include "aua/export.h"
#include "base/report.h"
#include "platform/platform.h"

namespace {

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::fuzz::SetUpTextDrawing(KOVA_BINARY_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::ResetReports();
  kova::AuaDocument doc;
  if (kova::ParseAUA("fuzz.aua", reinterpret_cast<const char*>(data), size, &doc)) {
    kova::HtmlExportState state;
    state.copyPictures = false;
    std::string page;
    if (!kova::ExportHtmlPage(doc, "fuzz", &state, &page)) std::abort();  // nothing was to be written
    if (!IsUtf8(page)) std::abort();
    for (size_t at = page.find("<a href=\""); at != std::string::npos; at = page.find("<a href=\"", at + 1))
      if (!kova::platform::IsOpenableTarget(page.c_str() + at + 9)) std::abort();
  }
  kova::FreeAUA(&doc);
  return 0;
}
