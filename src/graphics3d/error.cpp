// The engine's error reporter: the sticky last error code and the 1,024-byte error log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "graphics3d/engine.h"

namespace kova {

namespace {

const char* const kErrorTexts[16] = {
    "no error",
    "out of memory",
    "bad memory alignment",
    "general overflow",
    "strange error",
    "file not found",
    "wrong file format",
    "wrong file version",
    "operation not supported",
    "no math. coprocessor found",
    "illegal parameter",
    "unknown error",
    "null pointer",
    "runtime error",
    "info",
    "extended error code",
};

struct ErrorState {
  std::mutex lock;
  int32_t lastCode = 0;
  char log[kErrorLogSize] = {};
  // Offset of the log's terminating zero, where the next entry is written.
  size_t length = 0;
};
ErrorState gErrors;  // shared by every engine object

}  // namespace

// Codes outside 0..15 share the last text, so -3 and 40 both give "extended error code".
const char* tz3DErrorText(int code) { return kErrorTexts[code < 0 || code > 15 ? 15 : code]; }

void tz3DError(int code, const char* message) {
  if (!message) message = "";
  std::lock_guard<std::mutex> guard(gErrors.lock);
  // Code 0 adds a log entry but leaves the earlier error in place; only tz3DResetErrors clears it.
  if (code != 0) gErrors.lastCode = code;
  size_t len = std::strlen(message);
  // The 74 spare bytes cover the number, error text, separators and terminator. An entry that
  // might not fit is dropped whole, though its code is already stored: at length 940, a
  // 10-character message gives 1024 and is skipped.
  if (gErrors.length + len + 74 >= kErrorLogSize) return;
  int added = std::snprintf(gErrors.log + gErrors.length, kErrorLogSize - gErrors.length, "%i: %s | %s\r\n",
                            code, tz3DErrorText(code), message);
  if (added > 0) {
    gErrors.length += static_cast<size_t>(added);
    if (gErrors.length >= kErrorLogSize) gErrors.length = kErrorLogSize - 1;
  }
}

void tz3DErrorF(int code, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off here, before tz3DError takes the lock.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tz3DError(code, text);
}

int32_t tz3DGetLastError() {
  std::lock_guard<std::mutex> guard(gErrors.lock);
  return gErrors.lastCode;
}

const char* tz3DGetErrorLog() { return gErrors.log; }

void tz3DResetErrors() {
  std::lock_guard<std::mutex> guard(gErrors.lock);
  gErrors.lastCode = 0;
  gErrors.length = 0;
  // Zeroing the first byte is enough, as appending restarts at offset 0.
  gErrors.log[0] = 0;
}

}  // namespace kova
