// Start-up, server log entries, runtime failures and exit codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

using EntryChainTest = EstimatorTest;

// Each search restarts one character after the last hit, so overlapping hits count: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A successful run logs start and shutdown once each, and the shutdown line carries no status
// after it.
TEST_F(EntryChainTest, SuccessfulRunLogsStartAndShutdownWithoutStatus) {
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(result.exitCode, 0);
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "XAROEST: XARO Estimator started\n"), 1) << log;
  EXPECT_EQ(CountOf(log, "XAROEST: XARO Estimator shutdown\n"), 1) << log;
  EXPECT_EQ(result.err, "");
}

// The shutdown line of a failed run carries the status name followed by its hex code.
TEST_F(EntryChainTest, FailedRunLogsItsStatusAndExitsOne) {
  ProcessResult result = Run({"-a", "missing.csv"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(LogText().find("XAROEST: XARO Estimator shutdown: File does not exist (0x306)\n"),
            std::string::npos) << LogText();
}

TEST_F(EntryChainTest, LogWithoutSettingGoesToStandardError) {
  // std::nullopt removes the variable, so log entries go to standard error instead.
  options_.env["KAVEL_LOG"] = std::nullopt;
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(CountOf(result.err, "XAROEST: XARO Estimator started\n"), 1) << result.err;
  EXPECT_EQ(CountOf(result.err, "XAROEST: XARO Estimator shutdown\n"), 1) << result.err;
}

// When the log cannot be opened nothing runs, not even the help; the runtime error text is framed
// in CR LF pairs and the exit code is 255.
TEST_F(EntryChainTest, UnwritableLogRunsNothingAndReportsTheRuntimeError) {
  options_.env["KAVEL_LOG"] = Path("missing-dir/server.log");
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(result.out, "\r\nServer log entry cannot be written\r\n\r\n");
  EXPECT_EQ(result.exitCode, 255);
}

// "-x" alone would end with exit code 1, so the codes here come from the injected fault;
// "init-noprint" and "sdkinit" print nothing.
TEST_F(EntryChainTest, RuntimeFailuresPrintTheirTextAndExitCode) {
  struct Case {
    const char* fault;
    std::string out;
    int exitCode;
  } kCases[] = {
      {"init", "\r\nInjected test fault\r\n\r\n", 2},
      {"init-noprint", "", 2},
      {"cmdline", "\r\nInjected test fault\r\n\r\n", 2},
      {"sdkinit", "", 255},
      {"addin-init", "\r\nInjected test fault\r\n\r\n", 255},
  };
  for (const Case& c : kCases) {
    options_.env["KAVEL_TEST_FAULTS"] = c.fault;
    ProcessResult result = Run({"-x"});
    EXPECT_EQ(result.out, c.out) << c.fault;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.fault;
  }
}

// The run goes ahead, naming the option and printing the banner first, and the failure at task end
// is printed last with exit code 255.
TEST_F(EntryChainTest, FailedTaskEndIsReportedAfterTheRun) {
  options_.env["KAVEL_TEST_FAULTS"] = "addin-term";
  ProcessResult result = Run({"-x"});
  const std::string kRuntimeText = "\r\nInjected test fault\r\n\r\n";
  const std::string kNamed = "xaroest: unknown option '-x'\n";
  ASSERT_GT(result.out.size(), kRuntimeText.size());
  EXPECT_EQ(result.out.substr(0, kNamed.size() + std::string(kBanner).size()),
            kNamed + kBanner);
  EXPECT_EQ(result.out.substr(result.out.size() - kRuntimeText.size()), kRuntimeText);
  EXPECT_EQ(result.exitCode, 255);
}

TEST_F(EntryChainTest, FailedShutdownEntryFailsTheProcessAfterTheRun) {
  options_.env["KAVEL_TEST_FAULTS"] = "log-shutdown";
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(result.exitCode, 255);
  // 40 is the length of the framed message: 2 + 34 + 4 characters.
  EXPECT_EQ(result.out.substr(result.out.size() - 40),
            "\r\nServer log entry cannot be written\r\n\r\n");
  // The shutdown entry could not be written, so only the start entry is in the log.
  EXPECT_EQ(CountOf(LogText(), "started"), 1);
  EXPECT_EQ(CountOf(LogText(), "shutdown"), 0);
}

// A settings file that cannot be read and a data directory that does not exist both stop the run
// with exit code 2.
TEST_F(EntryChainTest, SettingsFileAndDataDirectoryAreChecked) {
  options_.env["KAVEL_INI"] = Path("missing.ini");
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(result.out, "\r\nSettings file (KAVEL_INI) cannot be read\r\n\r\n");
  EXPECT_EQ(result.exitCode, 2);

  options_.env["KAVEL_INI"] = std::nullopt;
  options_.env["KAVEL_DATA"] = Path("missing-data");
  result = Run({"-h"});
  EXPECT_EQ(result.out, "\r\nData directory (KAVEL_DATA) does not exist\r\n\r\n");
  EXPECT_EQ(result.exitCode, 2);
}

TEST_F(EntryChainTest, SettingsFileSuppliesLogAndDataDirectory) {
  options_.env["KAVEL_LOG"] = std::nullopt;
  options_.env["KAVEL_DATA"] = std::nullopt;
  // The settings file uses CR LF line ends and a comment line, and still supplies both the log and
  // the data directory; the log then holds the start and shutdown entries.
  WriteFile(Path("kavel.ini"), "# server settings\r\nKAVEL_LOG=" + Path("from-ini.log") +
                                   "\r\nKAVEL_DATA=" + DataDir() + "\r\n");
  options_.env["KAVEL_INI"] = Path("kavel.ini");
  ProcessResult result = Run({"-h"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(CountOf(ReadFile(Path("from-ini.log")), "XAROEST: XARO Estimator"), 2);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace xaroest_test
