// The table of backends: Init starts the one KOVA_PLATFORM names from the program's table, and
// says why when the name is not in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace kova {
namespace {

namespace p = platform;

class BackendTable : public ::testing::Test {
 protected:
  void TearDown() override {
    p::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
  }
  // Init after a fresh start with KOVA_PLATFORM set to `name` (nullptr: unset).
  static bool InitWith(const char* name, const p::BackendEntry* table = nullptr, int count = 0) {
    p::Shutdown();
    if (name)
      setenv("KOVA_PLATFORM", name, 1);
    else
      unsetenv("KOVA_PLATFORM");
    return table ? p::Init(table, count) : p::Init();
  }
};

TEST_F(BackendTable, AProgramWithoutWindowsHasHeadlessAlone) {
  p::ResetPlatform();
  struct Case {
    const char* name;
    bool starts;
    const char* error;
  } cases[] = {
      {"headless", true, ""},
      {nullptr, false, "KOVA_PLATFORM=sdl: this program is built without the SDL backend"},
      {"", false, "KOVA_PLATFORM=sdl: this program is built without the SDL backend"},
      {"sdl", false, "KOVA_PLATFORM=sdl: this program is built without the SDL backend"},
      {"web", false, "KOVA_PLATFORM must be sdl or headless, not 'web'"},
      {"Headless", false, "KOVA_PLATFORM must be sdl or headless, not 'Headless'"},
  };
  for (const Case& c : cases) {
    const char* shown = c.name ? c.name : "(unset)";
    ASSERT_EQ(InitWith(c.name), c.starts) << shown;
    if (c.starts)
      EXPECT_EQ(p::ActiveBackend(), p::Backend::Headless) << shown;
    else
      EXPECT_EQ(p::LastError(), c.error) << shown;
  }
}

TEST_F(BackendTable, TheProgramsTableIsTheOneInitChoosesFrom) {
  // The desktop's table has headless too.
  ASSERT_TRUE(InitWith("headless", p::kDesktopBackends, p::kDesktopBackendCount)) << p::LastError();
  EXPECT_EQ(p::ActiveBackend(), p::Backend::Headless);
  // A table of the caller's own, kept for the later Init calls of the run.
  static const p::BackendEntry kProbe[] = {{"probe", &p::detail::StartHeadlessDriver}};
  ASSERT_TRUE(InitWith("probe", kProbe, 1)) << p::LastError();
  EXPECT_EQ(p::ActiveBackend(), p::Backend::Headless);
  ASSERT_TRUE(InitWith("probe")) << p::LastError();
  EXPECT_FALSE(InitWith("headless"));
  EXPECT_EQ(p::LastError(), "KOVA_PLATFORM must be sdl or headless, not 'headless'");
  // The reset puts back the platform's own table.
  p::ResetPlatform();
  EXPECT_FALSE(InitWith("probe"));
  EXPECT_TRUE(InitWith("headless"));
}

}  // namespace
}  // namespace kova
