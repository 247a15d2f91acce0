// A test fixture that gives every test a freshly started headless backend and clean display state.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/report.h"
#include "display/display.h"
#include "display/input.h"
#include "platform/platform.h"
#include "reset_globals.h"

namespace kova::test {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override {
    ResetThroughDisplay();
    platform::ResetPlatform();
  }
  // Starts the backend again, e.g. after changing a KOVA_* variable.
  void Restart() {
    ResetThroughDisplay();
    platform::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
    ASSERT_TRUE(platform::Init()) << platform::LastError();
  }
};

}  // namespace kova::test
