// Ctrl-C or SIGTERM in the middle of a scan that writes a capture: the run
// stops at the next attachment and reports what it read. The report file
// is a FIFO whose buffer the test has filled, so the estimator is caught
// in its flush after the first database; the signal arrives there, and
// the test then drains the FIFO and lets the run end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/reliability/reliability_test_support.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

struct StopCase {
  int signal;
  int exitCode;
};

class CleanStopTest : public EstimatorTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CleanStopTest, EndsWithWhatItReadAndSaysSo) {
  WriteFile(Path("data.manifest"), ReliabilityManifest());
  RunQdxtool({"build", Path("data.manifest"), DataDir()});
  FullFifo fifo;
  ASSERT_TRUE(MakeFullFifo(Path("report.fifo"), &fifo));

  auto run = std::async(std::launch::async, [&] {
    return RunProcess({XAROEST_BINARY, "-c", "-o", "report.fifo", "-j", "run.json", "--html",
                       "page.html", "-Z", "mail"},
                      options_);
  });
  const bool blocked = WaitUntilBlockedInWrite(dir_.path());
  EXPECT_TRUE(blocked) << "the estimator did not stop in its first flush";
  if (blocked) kill(FindEstimator(dir_.path()), GetParam().signal);
  close(fifo.filler);
  const std::string report = ReadAll(fifo.reader).substr(fifo.filled);
  close(fifo.reader);
  const ProcessResult result = run.get();

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  // The summary of what was read, then the line that says it is partial,
  // last in the report and on the console.
  const std::string interrupted = "Interrupted: 1 of 4 databases analysed; figures are partial.\n";
  EXPECT_NE(report.find("\nSummary:\n"), std::string::npos) << report;
  EXPECT_NE(report.find(interrupted), std::string::npos) << report;
  EXPECT_NE(result.out.find(interrupted), std::string::npos) << result.out;
  EXPECT_EQ(report.find("mail/second.qdx"), std::string::npos) << report;

  const nlohmann::json record = nlohmann::json::parse(ReadFile(Path("run.json")));
  EXPECT_TRUE(record["interrupted"].get<bool>());
  EXPECT_FALSE(record["complete"].get<bool>());
  EXPECT_EQ(record["summary"]["databases_analyzed"], 1);
  const std::string page = ReadFile(Path("page.html"));
  EXPECT_NE(page.find("<div class=\"banner\" id=\"interrupted\"><strong>Interrupted:</strong>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("the figures are partial (databases analysed: 1)"), std::string::npos);

  // The capture ends at a whole record and without FOOTR, so that every
  // reader sees it is incomplete.
  const std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  const std::string capture = ReadFile(Path(captures[0]));
  ASSERT_FALSE(capture.empty());
  EXPECT_EQ(capture.back(), '\n');
  EXPECT_EQ(capture.find("FOOTR"), std::string::npos) << capture;
  const ProcessResult analysis = Run({"-a", captures[0], "-Z"});
  EXPECT_EQ(analysis.exitCode, 1);
  EXPECT_NE(analysis.out.find("has no FOOTR record: it may be incomplete"), std::string::npos);

  EXPECT_NE(LogText().find("XARO Estimator shutdown"), std::string::npos) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Signals, CleanStopTest,
                         ::testing::Values(StopCase{SIGINT, 130}, StopCase{SIGTERM, 143}),
                         [](const auto& info) {
                           return info.param.signal == SIGINT ? std::string("Interrupt")
                                                              : std::string("Terminate");
                         });

}  // namespace
}  // namespace xaroest_test
