// Fuzzes the KOVA_SCRIPT parser: any bytes either parse into time-ordered events or name a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

// Parses the input with 5 as the number passed in and aborts when the outcome breaks a rule.
// Accepted events must have times of at least 5 that never decrease, keys a nonzero code and snaps
// a file name. A refusal must carry an error beginning with "fuzz line ".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kova::platform::detail::ParseScript;
  using kova::platform::detail::ScriptEvent;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptEvent> events;
  std::string error;
  if (ParseScript(text, "fuzz", 5, &events, &error)) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].time < 5 || (i && events[i].time < events[i - 1].time)) std::abort();
      if (events[i].kind == ScriptEvent::Key && events[i].vk == 0) std::abort();
      if (events[i].kind == ScriptEvent::Snap && events[i].file.empty()) std::abort();
    }
  } else if (error.find("fuzz line ") != 0) {
    std::abort();
  }
  return 0;
}
