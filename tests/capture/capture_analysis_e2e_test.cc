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

// The attachment tables' rows of a report: each table's lines from its
// underline to the blank line that ends it.
std::vector<std::string> AttachmentRows(const std::string& report) {
  std::vector<std::string> rows;
  bool inTable = false;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = report.substr(start, end - start);
    if (line.rfind(" =========================", 0) == 0) {
      inTable = true;
    } else if (line.empty()) {
      inTable = false;
    } else if (inTable) {
      rows.push_back(line);
    }
  }
  return rows;
}

// A report file's rows wait in a buffer while the console's go out one by
// one, and a large run-wide table is formatted by two threads taking turns:
// tables of thousands of rows, with names that take the slower way (control
// bytes, cut characters) among them, come out the same every way.
TEST_F(CaptureReportFileTest, BufferedRowsAreTheConsolesRows) {
  std::string capture;
  for (int database = 0; database < 3; ++database) {
    capture += "DBASE*/data/db" + std::to_string(database) + ".qdx*900000*1\n";
    for (int i = 0; i < 3000; ++i) {
      // Half the names are the database's own: the run-wide table holds
      // 6,000 rows.
      const std::string own = i % 2 == 0 ? "" : "-" + std::to_string(database);
      const std::string name = i % 97 == 0   ? "tab\there" + std::to_string(i) + own
                               : i % 89 == 0 ? std::string(24, 'u') + "\xc3\xa9" + std::to_string(i) + own
                                             : "file" + std::to_string(i) + own + ".pdf";
      const std::string size = std::to_string(3000 + i);
      capture += "ATTMT*" + std::to_string(i % 300) + "*" + name + "*" + std::to_string(name.size()) +
                 "*" + size + "*" + size + "*" + std::to_string(i % 4) + "\n";
    }
  }
  capture += "FOOTR*0\n";
  WriteFile(Path("run.csv"), capture);
  ProcessResult console = Run({"-a", "run.csv", "-v"});
  ProcessResult file = Run({"-o", "report.txt", "-a", "run.csv", "-v"});
  ASSERT_EQ(console.exitCode, 0);
  ASSERT_EQ(file.exitCode, 0);
  const std::vector<std::string> rows = AttachmentRows(console.out);
  EXPECT_EQ(rows.size(), 3u * 3000 + 6000) << "every database's rows and the run-wide ones";
  EXPECT_EQ(AttachmentRows(ReadFile(Path("report.txt"))), rows);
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

constexpr const char* kHubOne =
    "HEADR*/hub1*0*0*0\n"
    "DBASE*/hub1/a.qdx*100*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"
    "FOOTR*0\n";
constexpr const char* kHubTwo =
    "HEADR*/hub2*0*0*0\n"
    "DBASE*/hub2/b.qdx*200*1\nATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*5010*budget.xlsx*11*4994*5120*2\nFOOTR*0\n";

class SeveralCapturesTest : public EstimatorTest {
 protected:
  void SetUp() override {
    WriteFile(Path("hub1.csv"), kHubOne);
    WriteFile(Path("hub2.csv"), kHubTwo);
    WriteFile(Path("hubs.ind"), "hub1.csv\nhub2.csv\n");
  }
};

// Every capture named is analysed, together, as the list of the same
// captures is: none is dropped.
TEST_F(SeveralCapturesTest, EveryCaptureNamedIsAnalysedTogether) {
  const ProcessResult list = Run({"-a", "hubs.ind", "-Z"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  const std::string summary = list.out.substr(list.out.find("\nSummary:"));
  EXPECT_NE(summary.find("Total Duplicate Attachments found:                 1"),
            std::string::npos)
      << summary;
  const std::vector<std::vector<std::string>> forms = {
      {"-a", "hub1.csv", "hub2.csv", "-Z"},
      {"-a", "hub1.csv", "-a", "hub2.csv", "-Z"},
      {"hub1.csv", "-Z", "-a", "hub2.csv"},
  };
  for (const std::vector<std::string>& args : forms) {
    const ProcessResult run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args[1];
    ASSERT_NE(run.out.find("\nSummary:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find("\nSummary:")), summary) << args[1];
    EXPECT_NE(run.out.find("Analyzing input file name hub1.csv\n"), std::string::npos);
    EXPECT_NE(run.out.find("Analyzing input file name hub2.csv\n"), std::string::npos);
  }
}

// A capture named like a list is read as what its first line says it is,
// and a list under another name is refused with the name it needs.
TEST_F(SeveralCapturesTest, ContentDecidesWhereTheNameMisleads) {
  WriteFile(Path("hub1.independent.csv"), kHubOne);
  const ProcessResult capture = Run({"-a", "hub1.independent.csv", "-Z"});
  EXPECT_EQ(capture.exitCode, 0);
  EXPECT_EQ(capture.out.find("Unable to open file"), std::string::npos) << capture.out;
  EXPECT_NE(capture.out.find("Total Attachments found:                           1"),
            std::string::npos)
      << capture.out;

  WriteFile(Path("hubs.txt"), "hub1.csv\nhub2.csv\n");
  const ProcessResult misnamed = Run({"-a", "hubs.txt"});
  EXPECT_EQ(misnamed.exitCode, 1);
  EXPECT_NE(misnamed.out.find("xaroest: hubs.txt is not a capture file (it has no HEADR "
                              "record) and looks like a capture list: name it *.ind\n"),
            std::string::npos)
      << misnamed.out;
  EXPECT_EQ(misnamed.out.find("Summary:"), std::string::npos);
}

using SeveralPathsTest = EstimatorTest;

// A live scan of one path at a time: a second path was dropped without a
// word, so it is refused with the way to scan several.
TEST_F(SeveralPathsTest, AreRefusedWithTheWayToScanSeveral) {
  const ProcessResult run = Run({"mail", "apps"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("xaroest: 2 paths given (mail, apps): one run scans one path; to "
                         "scan several, list them one per line in a file and give it with "
                         "-i FILE\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Summary:"), std::string::npos);
}

}  // namespace
}  // namespace xaroest_test
