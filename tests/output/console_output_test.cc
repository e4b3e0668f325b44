/*
 * Checks that MessageOut passes printf-style text through byte for byte, at any length. The
 * fixture points RedirectFD at an in-memory stream and reads back what it holds; the last test
 * uses no fixture and captures standard output after ResetRun instead.
 */
#include "core/output/console_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"

namespace xaroest_test {
namespace {

class MessageOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRun();
    RedirectFD = open_memstream(&buffer_, &size_);
  }
  void TearDown() override {
    std::fclose(RedirectFD);
    ResetRun();
    std::free(buffer_);
  }
  std::string Written() {
    // open_memstream updates buffer_ and size_ only on a flush or close, so the flush must come
    // before reading them.
    std::fflush(RedirectFD);
    return std::string(buffer_, size_);
  }

  char* buffer_ = nullptr;
  size_t size_ = 0;
};

TEST_F(MessageOutTest, WritesFormattedTextUnchanged) {
  MessageOut("%s %d%%", "row", 7);
  MessageOut("\n");
  EXPECT_EQ(Written(), "row 7%\n");
}

TEST_F(MessageOutTest, LongMessagesAreWrittenWhole) {
  std::string expected;
  // Lengths on either side of 255 and 256, and one far past them; each message must arrive whole.
  for (size_t length : {254u, 255u, 256u, 1000u}) {
    std::string path(length, 'p');
    MessageOut("\n\nAttachments in %s\n", path.c_str());
    expected += "\n\nAttachments in " + path + "\n";
  }
  EXPECT_EQ(Written(), expected);
}

TEST(ConsoleOutputTest, WithoutReportFileMessagesGoToStandardOutput) {
  ResetRun();
  testing::internal::CaptureStdout();
  MessageOut("to the console\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console\n");
}

}  // namespace
}  // namespace xaroest_test
