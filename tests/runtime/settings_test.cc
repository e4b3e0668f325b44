/*
 * Checks reading a setting from the process environment, and choosing the data directory, where
 * KAVEL_DATA comes before any default.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kavel_os.h"

namespace xaroest_test {
namespace {

TEST(SettingsTest, ProcessEnvironmentIsReadAndCutToTheBuffer) {
  setenv("XAROEST_TEST_SETTING", "4,8,16", 1);
  char value[16];
  EXPECT_TRUE(OSGetEnvironmentString("XAROEST_TEST_SETTING", value, 15));
  EXPECT_STREQ(value, "4,8,16");
  // The size limits the characters copied, so "4,8,16" is cut to its first three, "4,8".
  EXPECT_TRUE(OSGetEnvironmentString("XAROEST_TEST_SETTING", value, 3));
  EXPECT_STREQ(value, "4,8");
  unsetenv("XAROEST_TEST_SETTING");
}

TEST(SettingsTest, AbsentSettingReadsAsEmpty) {
  char value[8] = "junk";
  EXPECT_FALSE(OSGetEnvironmentString("XAROEST_TEST_ABSENT", value, 7));
  EXPECT_STREQ(value, "");
}

TEST(DataDirectoryTest, SettingWinsOverCurrentDirectory) {
  setenv("KAVEL_DATA", "/srv/kavel/data", 1);
  char path[KAVEL_MAXPATH + 1];
  // The result is the path's length: "/srv/kavel/data" has 15 characters.
  EXPECT_EQ(OSGetDataDirectory(path), 15);
  EXPECT_STREQ(path, "/srv/kavel/data");
  unsetenv("KAVEL_DATA");
  // Without KAVEL_DATA a directory is still given.
  OSGetDataDirectory(path);
  EXPECT_STRNE(path, "");
}

}  // namespace
}  // namespace xaroest_test
