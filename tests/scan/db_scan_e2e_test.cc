// Sizing, sampling, searching and reporting each database: sampling with
// reproducible choices, the report file with its progress lines, the
// capture file, and the failures that files cannot produce.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/scan/scan_test_support.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

std::string Mail() { return ScanFixture("mail_directory.manifest"); }
std::string Sampled() { return ScanFixture("sampled_directory.manifest"); }

constexpr int kSampledDatabases = 10;

std::vector<ScanCase> Cases() {
  return {
      {"SamplingAll", Sampled(), {}, "", {"-p", "100", "-Z", "p"}, "sampling_100"},
      {"SamplingOnePercent", Sampled(), {}, "", {"-p", "1", "-Z", "p"}, "sampling_1"},
      {"SamplingHalf", Sampled(), {}, "", {"-p", "50", "-v", "p"}, "sampling_50"},
      // A compiled selection is the first thing a database needs: without it
      // the database leaves nothing but its error.
      {"SelectionFormulaThatDoesNotCompile",
       Mail(),
       {},
       "formula",
       {"mail"},
       "formula_fault"},
      // Sizes that cannot be had are 0; a skipped database then returns the
      // failed size query, which counts as its error.
      {"DatabaseSizesThatCannotBeHad",
       Sampled(),
       {},
       "quota",
       {"-p", "50", "-Z", "p"},
       "quota_fault"},
      {"SearchFailingAfterItsFirstDocument",
       Mail(),
       {},
       "search",
       {"-v", "-Z", "mail"},
       "search_fault"},
  };
}

class DbScanTest : public ScanRunTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DbScanTest, PrintsTheReviewedReport) {
  ProcessResult result = RunCase(GetParam());
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, "tests/scan/golden/" + GetParam().golden + ".txt");
}

INSTANTIATE_TEST_SUITE_P(Scans, DbScanTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The database rows of a report, keyed by the name column.
std::vector<std::string> DatabaseRows(const std::string& report) {
  std::vector<std::string> rows;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("p/db", 0) == 0) rows.push_back(line);
  }
  return rows;
}

class SamplingTest : public ScanRunTest,
                     public ::testing::WithParamInterface<unsigned> {};

// The databases skipped are those the C library's generator, seeded with
// the percentage, rejects in the order the directory search meets them;
// a second run makes the same choices.
TEST_P(SamplingTest, ChoicesFollowTheSeededGenerator) {
  const unsigned percent = GetParam();
  BuildData(Sampled());
  ProcessResult first = Run({"-p", std::to_string(percent), "-Z", "p"});
  std::vector<std::string> rows = DatabaseRows(first.out);
  std::vector<bool> skipped = SkippedBySampling(percent, kSampledDatabases);
  ASSERT_EQ(rows.size(), skipped.size()) << first.out;
  for (size_t i = 0; i < rows.size(); ++i) {
    bool rowSkipped = rows[i].find("...SKIPPED...") != std::string::npos;
    EXPECT_EQ(rowSkipped, skipped[i]) << rows[i];
  }
  EXPECT_EQ(Run({"-p", std::to_string(percent), "-Z", "p"}).out, first.out);
}

INSTANTIATE_TEST_SUITE_P(Percentages, SamplingTest, ::testing::Values(1u, 7u, 50u, 100u));

using ScanOutputTest = ScanRunTest;

// With -o the report goes to the file in its 100-column layout, and the
// console shows one progress line per database opened, skipped ones
// included, between banner and footer.
TEST_F(ScanOutputTest, ReportFileWithProgressLines) {
  BuildData(Mail() + Sampled());
  ProcessResult result = Run({"-o", "report.txt", "-p", "50", "-Z"});
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, "tests/scan/golden/report_file_console.txt");
  ExpectMatchesGolden(ReadFile(Path("report.txt")), "tests/scan/golden/report_file.txt");
}

// With -c the attachments go to the capture file and the run-wide block
// only: the database rows show no files, and the summary says that
// duplicates were not looked for.
TEST_F(ScanOutputTest, CaptureFileWithSampling) {
  BuildData(Mail() + Sampled());
  ProcessResult result = Run({"-c", "-p", "50", "-Z"});
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(WithFixedCaptureName(result.out),
                      "tests/scan/golden/capture_console.txt");
  ExpectMatchesGolden(ReadFile(Path(CaptureName())),
                      "tests/scan/golden/capture_file.txt");
}

// The run-wide attachment table without its heading, which names the
// scanned directory in one run and nothing in the other.
std::string RunWideRows(const std::string& report) {
  size_t heading = report.rfind("\n\nAttachments in ");
  size_t summary = report.find("\nSummary:\n");
  if (heading == std::string::npos || summary == std::string::npos) return "";
  size_t rows = report.find('\n', heading + 2);
  return report.substr(rows, summary - rows);
}

std::string WithoutIncompleteLine(std::string report) {
  const size_t at = report.find("\nIncomplete: ");
  if (at != std::string::npos) report.erase(at + 1, report.find('\n', at + 1) - at);
  return report;
}

class CaptureAnalysisTest
    : public ScanRunTest,
      public ::testing::WithParamInterface<std::vector<std::string>> {};

// Analysing the capture file afterwards gives the run-wide figures of the
// same scan made without -c: duplicates, errors, summary, extrapolation and
// histogram.
TEST_P(CaptureAnalysisTest, MatchesTheScanWithoutCapture) {
  const std::vector<std::string>& options = GetParam();
  BuildData(Mail() + Sampled() + ScanFixture("damaged_documents.manifest"));
  ProcessResult direct = Run(options);
  std::vector<std::string> capturing = options;
  capturing.push_back("-c");
  ASSERT_EQ(Run(capturing).err, "");
  std::vector<std::string> analysing = options;
  analysing.insert(analysing.end(), {"-a", CaptureName()});
  ProcessResult analysed = Run(analysing);

  EXPECT_NE(RunWideRows(direct.out), "");
  EXPECT_EQ(RunWideRows(analysed.out), RunWideRows(direct.out));
  // Both say the run is partial; the scan names its databases, the
  // analysis the capture that could not hold them.
  EXPECT_NE(direct.out.find("Incomplete: 2 databases skipped due to errors, 2 damaged "
                            "documents skipped ("),
            std::string::npos)
      << direct.out;
  // A capture counts its errors only.
  EXPECT_NE(analysed.out.find("Incomplete: 4 databases skipped due to errors ("),
            std::string::npos)
      << analysed.out;
  EXPECT_EQ(direct.exitCode, 3);
  EXPECT_EQ(analysed.exitCode, 3);
  EXPECT_EQ(WithoutIncompleteLine(FromSummaryOn(analysed.out)),
            WithoutIncompleteLine(FromSummaryOn(direct.out)));
}

INSTANTIATE_TEST_SUITE_P(Options, CaptureAnalysisTest,
                         ::testing::Values(std::vector<std::string>{"-v"},
                                           std::vector<std::string>{"-p", "50", "-v"}),
                         [](const auto& info) {
                           return info.param.size() == 1 ? "All" : "Sampled";
                         });

}  // namespace
}  // namespace xaroest_test
