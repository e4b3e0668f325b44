// The estimator run with -a on small capture files and capture lists; each
// case compares the whole output with a reviewed golden file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/capture/analysis_cases.h"
#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

class CaptureAnalysisTest : public EstimatorTest,
                            public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(CaptureAnalysisTest, PrintsTheReviewedReport) {
  const AnalysisCase& c = GetParam();
  for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
  ProcessResult result = Run(c.args);
  // A capture whose last record is not its FOOTR record was cut off: its
  // golden shows the warning, and the run fails. One whose capturing run
  // could not read some databases (its FOOTR count) is partial.
  const bool complete =
      result.out.find("has no FOOTR record") == std::string::npos;
  const bool partial = result.out.find("\nIncomplete: ") != std::string::npos;
  EXPECT_EQ(result.exitCode, !complete ? 1 : partial ? 3 : 0);
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, "tests/capture/golden/" + c.golden + ".txt");
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureAnalysisTest, ::testing::ValuesIn(CaptureAnalysisCases()),
                         [](const auto& info) { return info.param.name; });

using CaptureReportFileTest = EstimatorTest;

// With -o the report goes to the file in its 100-column layout and the
// console keeps only its own lines.
TEST_F(CaptureReportFileTest, ReportFileAndConsoleAreSeparate) {
  WriteFile(Path("run.csv"), kTwoDatabases);
  WriteFile(Path("runs.ind"), "run.csv\nmissing.csv\n");
  ProcessResult result = Run({"-o", "report.txt", "-a", "runs.ind", "-v"});
  EXPECT_EQ(result.exitCode, 3) << "a capture of the list could not be read";
  ExpectMatchesGolden(ReadFile(Path("report.txt")),
                      "tests/capture/golden/report_file.txt");
  ExpectMatchesGolden(result.out, "tests/capture/golden/report_file_console.txt");
}

// An analysis run writes no HEADR and no records of its own: a capture
// file opened with -c gets only the footer, with the errors read.
TEST_F(CaptureReportFileTest, CaptureWrittenDuringAnAnalysisHoldsOnlyTheFooter) {
  WriteFile(Path("run.csv"), kTwoDatabases);
  ProcessResult result = Run({"-c", "-a", "run.csv", "-Z"});
  EXPECT_EQ(result.exitCode, 3) << "its capturing run could not read two databases";
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(ReadFile(Path(captures[0])), "FOOTR*2\n");
}

}  // namespace
}  // namespace xaroest_test
