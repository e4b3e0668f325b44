// What the console says when something goes wrong, and the exit code that
// goes with it, run end to end: every error line with a status code also
// names the status, the run's own path that cannot be opened is shown
// before the footer, a failed search names its database, and command-line
// mistakes fail the run instead of scanning the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

using namespace std::string_literals;

constexpr const char* kManifest =
    "database mail/a.qdx\n"
    "note\n"
    "file name=report.pdf size=204800 stored=150000 compression=1\n"
    "database mail/b.qdx\n"
    "note\n"
    "file name=report.pdf size=204800 stored=150000 compression=1\n"
    "plainfile mail/broken.qdx text=\"not a database\"\n";

struct ErrorCase {
  std::string name = {};
  std::vector<std::pair<std::string, std::string>> files = {};  // scratch files
  std::string faults = {};  // KAVEL_TEST_FAULTS
  std::vector<std::string> args = {};
  int exitCode = 0;
  std::string golden = {};  // standard output
  // The report file the run wrote and its golden.
  std::optional<std::pair<std::string, std::string>> report = {};
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }

std::vector<ErrorCase> Cases() {
  const std::string kLongPath(300, 'p');
  return {
      // Error lines name the status.
      {.name = "DatabaseInAListThatCannotBeOpened",
       .files = {{"list.txt", "mail/a.qdx\nmail/missing.qdx\nmail/broken.qdx\n"}},
       .args = {"-i", "list.txt", "-Z"},
       .exitCode = 3,
       .golden = "errors_list_open"},
      {.name = "DatabaseInAListThatCannotBeOpenedIntoAReport",
       .files = {{"list.txt", "mail/missing.qdx\n"}},
       .args = {"-i", "list.txt", "-Z", "-o", "report.txt"},
       .exitCode = 3,
       .golden = "errors_list_open_console",
       .report = {{"report.txt", "errors_list_open_report"}}},
      // The run's own path.
      {.name = "PathThatDoesNotExist",
       .args = {"no/such/path"},
       .exitCode = 1,
       .golden = "errors_path_missing"},
      {.name = "PathThatDoesNotExistWithAReportFile",
       .args = {"-o", "report.txt", "no/such/path"},
       .exitCode = 1,
       .golden = "errors_path_missing_console",
       .report = {{"report.txt", "errors_path_missing_report"}}},
      {.name = "PathThatIsNoDatabase",
       .args = {"mail/broken.qdx"},
       .exitCode = 1,
       .golden = "errors_path_not_database"},
      // A relative path is taken from the data directory; one found only
      // in the working directory is said to be there.
      {.name = "PathInTheWorkingDirectoryOnly",
       .files = {{"here.qdx", "x"}},
       .args = {"here.qdx"},
       .exitCode = 1,
       .golden = "errors_path_in_working_directory"},
      {.name = "PathTooLongForItsField",
       .args = {kLongPath},
       .exitCode = 1,
       .golden = "errors_path_too_long"},
      // A failed search names its database.
      {.name = "SearchThatFailsNamesItsDatabase",
       .faults = "search",
       .args = {"-Z", "mail/a.qdx"},
       .exitCode = 1,
       .golden = "errors_search"},
      {.name = "SearchThatFailsIntoAReport",
       .faults = "search",
       .args = {"-Z", "-o", "report.txt", "mail"},
       .exitCode = 3,
       .golden = "errors_search_console",
       .report = {{"report.txt", "errors_search_report"}}},
      // -q: the console keeps warnings, errors and the closing lines; a
      // report file is the same as without it.
      {.name = "QuietScanShowsTheErrorsAndTheAnswer",
       .files = {{"list.txt", "mail/a.qdx\nmail/missing.qdx\n\nmail/b.qdx\n"}},
       .args = {"-q", "-i", "list.txt", "-Z"},
       .exitCode = 3,
       .golden = "quiet_console"},
      {.name = "QuietScanWithAReportFile",
       .files = {{"list.txt", "mail/a.qdx\nmail/missing.qdx\n"}},
       .args = {"-q", "-i", "list.txt", "-Z", "-o", "report.txt"},
       .exitCode = 3,
       .golden = "quiet_console_with_report",
       .report = {{"report.txt", "quiet_report"}}},
      // Command-line mistakes.
      {.name = "UnknownOptionShowsTheHelpAndFails",
       .args = {"-x", "mail"},
       .exitCode = 1,
       .golden = "errors_unknown_option"},
      {.name = "CaptureOptionWithoutItsFileName",
       .args = {"-Z", "-a"},
       .exitCode = 1,
       .golden = "errors_missing_after_a"},
      {.name = "ListOptionWithoutItsFileName",
       .args = {"-i"},
       .exitCode = 1,
       .golden = "errors_missing_after_i"},
      {.name = "ReportOptionWithoutItsFileNameAsTyped",
       .args = {"mail", "-out"},
       .exitCode = 1,
       .golden = "errors_missing_after_out"},
      {.name = "PercentFollowedByAPathLeavesThePath",
       .args = {"-p", "mail", "-Z"},
       .exitCode = 3,
       .golden = "errors_percent_then_path"},
      {.name = "PercentZeroAndBeyondAHundredAreFifty",
       .args = {"-p", "0", "-Z", "mail"},
       .exitCode = 3,
       .golden = "errors_percent_zero"},
      // A percentage other than typed is said on the console.
      {.name = "PercentWithAFractionIsItsWholePart",
       .args = {"-p", "10.5", "-Z", "mail"},
       .exitCode = 3,
       .golden = "errors_percent_fraction"},
      {.name = "PercentBelowOneIsFifty",
       .args = {"-p", "0.5", "-Z", "mail"},
       .exitCode = 3,
       .golden = "errors_percent_below_one"},
      {.name = "PercentAttachedToTheOptionIsNotItsPercentage",
       .args = {"-p10", "-Z", "mail"},
       .exitCode = 3,
       .golden = "errors_percent_attached"},
      {.name = "PercentPastSixteenBitsWraps",
       .args = {"-p", "65636", "-Z", "mail"},
       .exitCode = 3,
       .golden = "errors_percent_wraps"},
  };
}

class ConsoleErrorTest : public EstimatorTest,
                         public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    WriteFile(Path("data.manifest"), kManifest);
    std::filesystem::remove(DataDir());
    RunQdxtool({"build", "data.manifest", DataDir()});
  }
};

TEST_P(ConsoleErrorTest, SaysWhatWentWrong) {
  const ErrorCase& c = GetParam();
  for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
  if (!c.faults.empty()) options_.env["KAVEL_TEST_FAULTS"] = c.faults;
  ProcessResult result = Run(c.args);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, GoldenFile("run", c.golden));
  if (c.report) {
    ExpectMatchesGolden(ReadFile(Path(c.report->first)),
                        GoldenFile("run", c.report->second));
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ConsoleErrorTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Nothing is scanned after a mistake: -a without its file name must never
// fall back to the server's whole data directory.
TEST_F(EstimatorTest, MissingFileNameScansNothing) {
  WriteFile(Path("data.manifest"), kManifest);
  std::filesystem::remove(DataDir());
  RunQdxtool({"build", "data.manifest", DataDir()});
  for (const char* option : {"-a", "-i", "-o"}) {
    ProcessResult result = Run({"-c", option});
    EXPECT_EQ(result.exitCode, 1) << option;
    EXPECT_EQ(result.out.find("Database Name"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Missing file name after "s + option + "\n"),
              std::string::npos)
        << result.out;
  }
}

}  // namespace
}  // namespace xaroest_test
