// The progress line: on standard error when it is a terminal (or when
// XAROEST_PROGRESS=1 forces it), never otherwise, and never a byte of
// difference on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

// Makes a fresh data set of 12 databases holding 3000 attachments from seed 5, so every run in a
// test scans the same input.
class ProgressTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(DataDir());
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "5", "--databases", "12",
                "--attachments", "3000"});
    // A missing value unsets the variable in the child, so a setting in the test runner's own
    // environment cannot switch the progress line on.
    options_.env["XAROEST_PROGRESS"] = std::nullopt;
  }

  // Sets whether the child's standard error looks like a terminal and what XAROEST_PROGRESS holds,
  // with no value meaning unset, then runs; both stay in options_ for any later Run.
  ProcessResult RunWith(const std::vector<std::string>& args, bool terminal,
                        std::optional<std::string> setting) {
    options_.stderrTerminal = terminal;
    options_.env["XAROEST_PROGRESS"] = setting;
    return Run(args);
  }
};

TEST_F(ProgressTest, ShownOnATerminalOnlyAndStandardOutputUnchanged) {
  WriteFile(Path("list.txt"), "names.qdx\nlog.qdx\n");
  const std::vector<std::vector<std::string>> kRuns = {
      {"-Z"}, {"-Z", "-o", "report.txt"}, {"-i", "list.txt", "-Z"}, {"-Z", "names.qdx"}};
  for (const std::vector<std::string>& args : kRuns) {
    const ProcessResult plain = RunWith(args, false, std::nullopt);
    const ProcessResult terminal = RunWith(args, true, std::nullopt);
    // A setting of "0" hides the line even on a terminal, and "1" shows it without one.
    const ProcessResult forcedOff = RunWith(args, true, "0");
    const ProcessResult forcedOn = RunWith(args, false, "1");
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(terminal.err.find("xaroest: "), std::string::npos) << args.back();
    EXPECT_NE(terminal.err.find(" databases, "), std::string::npos) << terminal.err;
    EXPECT_EQ(forcedOff.err, "");
    ASSERT_NE(forcedOn.err.find("xaroest: "), std::string::npos) << args.back();
    // The line is taken away at the end: the last thing written clears it.
    EXPECT_EQ(forcedOn.err.back(), '\r');
    // Every variant must match the plain run's standard output and exit code exactly.
    for (const ProcessResult* r : {&terminal, &forcedOff, &forcedOn}) {
      EXPECT_EQ(r->out, plain.out) << args[0];
      EXPECT_EQ(r->exitCode, plain.exitCode);
    }
  }
}

TEST_F(ProgressTest, DirectoryScanKnowsItsTotal) {
  // The 12 databases made in SetUp are counted before the scan starts, so the line shows its
  // total.
  const ProcessResult r = RunWith({"-Z"}, false, "1");
  EXPECT_NE(r.err.find("/12 databases"), std::string::npos) << r.err;
}

TEST_F(ProgressTest, CaptureAnalysisCountsBytesOrFiles) {
  // A capture run with progress off leaves exactly one XAROEST_ file to analyse.
  RunWith({"-c", "-Z"}, false, "0");
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  // The list names that capture twice, so the count reads "/2".
  WriteFile(Path("all.ind"), captures[0] + "\n" + captures[0] + "\n");
  const ProcessResult file = RunWith({"-a", captures[0], "-Z"}, false, "1");
  EXPECT_NE(file.err.find(" MB, "), std::string::npos) << file.err;
  const ProcessResult list = RunWith({"-a", "all.ind", "-Z"}, false, "1");
  EXPECT_NE(list.err.find("/2 capture files"), std::string::npos) << list.err;
  // The run with progress unset must print the same standard output as the forced one.
  EXPECT_EQ(RunWith({"-a", "all.ind", "-Z"}, false, std::nullopt).out, list.out);
}

}  // namespace
}  // namespace xaroest_test
