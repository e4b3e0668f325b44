// A capture analysis with the run-wide accounting on a ClickHouse server
// prints exactly what the in-memory analysis of the same input prints. Each
// case runs both, side by side, and compares the whole console output, the
// report file and the exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "tests/capture/analysis_cases.h"
#include "tests/clickhouse/clickhouse_test_server.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

class BothAnalyses : public EstimatorTest {
 protected:
  void SetUp() override { XAROEST_NEED_CLICKHOUSE(address_); }

  // Runs `args` in memory, then on the server, and compares. A report
  // file named by -o is compared as well.
  void ExpectSameAnalysis(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) {
    for (const auto& [name, value] : env) options_.env[name] = value;
    const std::string report = ReportFileOf(args);
    options_.env["XAROEST_CLICKHOUSE"] = std::nullopt;
    const ProcessResult memory = Run(args);
    const std::string memoryReport = report.empty() ? "" : ReadFile(Path(report));
    options_.env["XAROEST_CLICKHOUSE"] = address_;
    const ProcessResult server = Run(args);
    EXPECT_EQ(server.exitCode, memory.exitCode);
    EXPECT_EQ(server.out, memory.out);
    EXPECT_EQ(server.err, memory.err);
    if (!report.empty()) {
      EXPECT_EQ(ReadFile(Path(report)), memoryReport);
    }
    EXPECT_EQ(server.out.find("ClickHouse error"), std::string::npos) << server.out;
  }

  static std::string ReportFileOf(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "-o") return args[i + 1];
    }
    return "";
  }

  std::string address_;
};

class SameAsInMemoryTest : public BothAnalyses,
                           public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(SameAsInMemoryTest, EveryReviewedCaptureCase) {
  const AnalysisCase& c = GetParam();
  for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
  ExpectSameAnalysis(c.args);
}

INSTANTIATE_TEST_SUITE_P(Captures, SameAsInMemoryTest,
                         ::testing::ValuesIn(CaptureAnalysisCases()),
                         [](const auto& info) { return info.param.name; });

// Names that a text format would have to escape, names cut at 258
// characters, equal keys with different identities (their order is the
// order they were first met, newest first) and one identity met with two
// compression types (the first one met is the one shown).
constexpr const char* kAwkwardNames =
    "HEADR*/data*0*0*0\n"
    "DBASE*/data/a.qdx*9000*1\n"
    "ATTMT*20*tab\there.txt*13*7*7000*0\n"
    "ATTMT*20*back\\slash.txt*14*6*7000*1\n"
    "ATTMT*20*quote'\"name*12*8*7000*2\n"
    "ATTMT*20*bell\x07name*9*11*7000*3\n"
    "ATTMT*20*caf\xc3\xa9.doc*9*11*8000*1\n"
    "ATTMT*20*tab\there.txt*13*7*7000*2\n"
    "DBASE*/data/b.qdx*9000*1\n"
    "ATTMT*20*back\\slash.txt*14*6*7000*1\n"
    "ATTMT*20*bad\xff\xfeutf8*11*9*300*1\n"
    "ATTMT*999*%LONG%*300*699*5000000*2\n"
    "ATTMT*999*%LONG%*300*699*5000000*2\n"
    "ATTMT*1*x*1*0*0*0\n"
    "FOOTR*0\n";

std::string AwkwardNames() {
  std::string text = kAwkwardNames;
  const std::string longName(300, 'L');
  for (size_t at; (at = text.find("%LONG%")) != std::string::npos;) {
    text.replace(at, 6, longName);
  }
  return text;
}

TEST_F(BothAnalyses, NamesOrderAndFirstCompressionType) {
  WriteFile(Path("names.csv"), AwkwardNames());
  ExpectSameAnalysis({"-a", "names.csv", "-v"});
  ExpectSameAnalysis({"-a", "names.csv", "-o", "names.txt"});
}

// Generated databases, captured whole and sampled, merged in a list that
// also holds a repeated and a missing file.
class GeneratedFleetTest : public BothAnalyses {
 protected:
  void SetUp() override {
    BothAnalyses::SetUp();
    if (IsSkipped()) return;
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "11", "--databases",
                "24", "--attachments", "3000", "--dup-share", "0.35"});
    Capture({"-c"}, "whole.csv");
    Capture({"-c", "-p", "40"}, "sampled.csv");
    WriteFile(Path("fleet.ind"), "whole.csv\nsampled.csv\nmissing.csv\nwhole.csv\n");
  }

  void Capture(const std::vector<std::string>& args, const std::string& name) {
    ASSERT_EQ(Run(args).exitCode, 0);
    std::vector<std::string> made = FilesStartingWith("XAROEST_");
    ASSERT_EQ(made.size(), 1u);
    std::filesystem::rename(Path(made[0]), Path(name));
  }
};

TEST_F(GeneratedFleetTest, CaptureListInEveryMode) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"-a", "fleet.ind"},
      {"-a", "fleet.ind", "-v"},
      {"-a", "fleet.ind", "-Z", "-p"},
      {"-a", "sampled.csv", "-p", "-v", "-o", "sampled.txt"},
      {"-a", "whole.csv", "-o", "whole.txt", "-Z"},
  };
  for (const std::vector<std::string>& args : commandLines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectSameAnalysis(args);
  }
}

// Hashed rows whose first column is cut to 6 bits: nearly every group of
// it clashes, and the figures are still the in-memory run's, exactly.
TEST_F(GeneratedFleetTest, ForcedClashesOfTheFirstHashColumn) {
  ExpectSameAnalysis({"-a", "fleet.ind", "-p", "-o", "clashes.txt"},
                     {{"XAROEST_CLICKHOUSE_TEST_CLASH_BITS", "6"}});
}

// A large run's groupings go in passes by the first hash column's
// remainder; forced here to a pass for every 500 rows, with and without
// clashes, and the figures are still the in-memory run's.
TEST_F(GeneratedFleetTest, GroupingInPasses) {
  ExpectSameAnalysis({"-a", "fleet.ind", "-o", "passes.txt"},
                     {{"XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS", "500"}});
  ExpectSameAnalysis({"-a", "fleet.ind", "-Z"},
                     {{"XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS", "500"},
                      {"XAROEST_CLICKHOUSE_TEST_CLASH_BITS", "4"}});
}

// The page's figures, without the times and facts of the run that differ.
std::string PageFigures(const std::string& page) {
  std::string figures = page.substr(0, page.find("<section id=\"facts\">"));
  const size_t byline = figures.find("<p class=\"byline\">");
  if (byline != std::string::npos) figures.erase(byline, figures.find("</p>", byline) - byline);
  return figures;
}

// The HTML page renders the run record, which the server's analysis fills
// as the in-memory one does; its facts name the run's tables.
TEST_F(GeneratedFleetTest, HtmlPageIsTheInMemoryPage) {
  const std::vector<std::string> args = {"-a", "fleet.ind", "-p", "--html", "page.html"};
  options_.env["XAROEST_CLICKHOUSE"] = std::nullopt;
  Run(args);
  const std::string memory = ReadFile(Path("page.html"));
  options_.env["XAROEST_CLICKHOUSE"] = address_;
  Run(args);
  const std::string server = ReadFile(Path("page.html"));
  EXPECT_NE(memory.find("<h1 id=\"answer\">Answer: "), std::string::npos) << memory;
  EXPECT_EQ(PageFigures(server), PageFigures(memory));
  EXPECT_EQ(memory.find("<th>ClickHouse</th>"), std::string::npos);
  EXPECT_NE(server.find("<th>ClickHouse</th>"), std::string::npos);
}

TEST_F(GeneratedFleetTest, BucketSetting) {
  ExpectSameAnalysis({"-a", "fleet.ind", "-p"},
                     {{"XAROEST_BUCKETS", "1,2,3,5,8,13,21,34,55,89"}});
}

// Two servers as the two shards of a cluster: the rows are spread by
// identity, and the report is still the in-memory one.
TEST_F(GeneratedFleetTest, OnTwoShards) {
  const char* shards = std::getenv("XAROEST_TEST_CLICKHOUSE_SHARDS");
  ASSERT_NE(shards, nullptr) << "the test command starts two servers";
  options_.env["XAROEST_CLICKHOUSE_CLUSTER"] = "xaroest_test";
  options_.env["XAROEST_CLICKHOUSE_SHARDS"] = shards;
  ExpectSameAnalysis({"-a", "fleet.ind", "-v"});
  ExpectSameAnalysis({"-a", "fleet.ind", "-p", "-o", "fleet.txt"});

  const std::string run = "t_shards_" + std::to_string(getpid());
  options_.env["XAROEST_CLICKHOUSE_RUN"] = run;
  options_.env["XAROEST_CLICKHOUSE_KEEP"] = "1";
  const ProcessResult kept = Run({"-a", "fleet.ind"});
  // Whole, or partial where a capture's own run could not read some databases.
  ASSERT_EQ(kept.exitCode, kept.out.find("\nIncomplete: ") == std::string::npos ? 0 : 3);
  const std::string local = "xaroest_" + run + "_attachments_local";
  std::vector<std::set<std::string>> identities;
  std::istringstream addresses(shards);
  for (std::string address; addresses >> address;) {
    const std::string rows = RunSql(address,
        "SELECT DISTINCT cityHash64(key, name, nameLength, fileSize, storedSize) FROM " +
        local + " FORMAT TSV");
    std::istringstream lines(rows);
    identities.emplace_back(std::istream_iterator<std::string>(lines),
                            std::istream_iterator<std::string>());
    RunSql(address, "DROP TABLE " + local);
  }
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_GT(identities[0].size(), 100u);
  EXPECT_GT(identities[1].size(), 100u);
  for (const std::string& identity : identities[0]) {
    EXPECT_EQ(identities[1].count(identity), 0u) << identity;
  }
  RunSql(address_, "DROP TABLE xaroest_" + run + "_attachments");
  RunSql(address_, "DROP TABLE xaroest_" + run + "_databases");
}

// A cluster named without the addresses of its servers cannot make its
// tables: the run says so and fails.
TEST_F(BothAnalyses, ClusterWithoutShards) {
  WriteFile(Path("run.csv"), kTwoDatabases);
  options_.env["XAROEST_CLICKHOUSE"] = address_;
  options_.env["XAROEST_CLICKHOUSE_CLUSTER"] = "xaroest_test";
  const ProcessResult result = Run({"-a", "run.csv"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "ClickHouse error: XAROEST_CLICKHOUSE_CLUSTER needs "
                            "XAROEST_CLICKHOUSE_SHARDS, the HTTP address of every "
                            "server of the cluster\n");
}

}  // namespace
}  // namespace xaroest_test
