// Test helper: the globals of every library up to a layer back to their start values, lowest
// layer first, so a fixture names the layer it runs on instead of each global it touched.
#pragma once

#include "aua/aua.h"
#include "base/report.h"
#include "display/input.h"
#include "text/notice.h"

namespace kova::test {

// The fatal report, the input state and the notices.
inline void ResetThroughText() {
  ResetReports();
  ResetInput();
  ResetNotice();
}

// And the AUA library's layout, links, save folder and parse position.
inline void ResetThroughAua() {
  ResetThroughText();
  ResetAua();
}

}  // namespace kova::test
