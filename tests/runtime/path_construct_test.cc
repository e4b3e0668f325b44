/*
 * Checks that OSPathNetConstruct copies a file name unchanged into a sized buffer, puts
 * "!!server!!" in front of it when a server is given, and returns an error with an emptied buffer
 * when the name does not fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kavel_os.h"

namespace xaroest_test {
namespace {

TEST(PathConstructTest, LocalNameComesBackUnchanged) {
  char out[128];
  EXPECT_EQ(OSPathNetConstruct(nullptr, nullptr, "mail/user.qdx", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "mail/user.qdx");
  EXPECT_EQ(OSPathNetConstruct(nullptr, nullptr, "", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "");
}

TEST(PathConstructTest, NameThatDoesNotFitIsAnErrorNeverAnOverflow) {
  struct Case {
    size_t length;
    STATUS want;
  } kCases[] = {{126, NOERROR}, {127, NOERROR}, {128, ERR_PATH_TOO_LONG}, {500, ERR_PATH_TOO_LONG}};
  for (const Case& c : kCases) {
    char out[129];
    // A marker byte past the stated size shows any write beyond the 128 bytes.
    out[128] = 'X';
    std::string name(c.length, 'n');
    EXPECT_EQ(OSPathNetConstruct(nullptr, nullptr, name.c_str(), out, 128), c.want) << c.length;
    EXPECT_EQ(out[128], 'X') << c.length;
    if (c.want == NOERROR) {
      EXPECT_EQ(std::string(out), name);
    } else {
      EXPECT_STREQ(out, "");
    }
  }
}

TEST(PathConstructTest, ServerNameIsPrefixed) {
  char out[64];
  EXPECT_EQ(OSPathNetConstruct(nullptr, "hub", "mail.qdx", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "!!hub!!mail.qdx");
}

}  // namespace
}  // namespace xaroest_test
