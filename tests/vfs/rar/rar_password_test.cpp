// The password build setting, compiled here with a known value: it is served without the
// environment variable, the variable overrides it, and the object file never holds it in clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "vfs/rar/rar.h"

namespace kova {
namespace {

constexpr char kProbePassword[] = "Kova-Test7";  // the value the probe object is built with

TEST(RarPasswordBuildSetting, ServedUnscrambledAndOverriddenByTheEnvironment) {
  const char* saved = std::getenv("KOVA_RAR_PASSWORD");
  const std::string keep = saved ? saved : "";
  unsetenv("KOVA_RAR_PASSWORD");
  {
    const RarPasswordSetting password;
    EXPECT_EQ(std::string(password.data(), password.size()), kProbePassword);
  }
  setenv("KOVA_RAR_PASSWORD", "other", 1);
  {
    const RarPasswordSetting password;
    EXPECT_EQ(std::string(password.data(), password.size()), "other");
  }
  if (saved) {
    setenv("KOVA_RAR_PASSWORD", keep.c_str(), 1);
  } else {
    unsetenv("KOVA_RAR_PASSWORD");
  }
}

TEST(RarPasswordBuildSetting, ObjectFileHoldsOnlyTheScrambledForm) {
  std::string object;
  ASSERT_EQ(platform::ReadHostFile(KOVA_RAR_PROBE_OBJECT, size_t(1) << 30, &object), platform::HostRead::Ok)
      << KOVA_RAR_PROBE_OBJECT;
  EXPECT_EQ(object.find(kProbePassword), std::string::npos);
  std::string scrambled = kProbePassword;
  for (char& c : scrambled) c = char(c ^ 0xA7);
  EXPECT_NE(object.find(scrambled), std::string::npos);
}

}  // namespace
}  // namespace kova
