// The estimate with repeats across unanalysed databases, as a sampled run
// prints it: after the extrapolation block, the databases analysed and
// the two figures; a warning naming the largest unanalysed databases when
// the sample cannot support it; none of it for a single database or a
// capturing run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

constexpr const char* kHeading =
    "\nEstimate with repeats across unanalyzed databases (90% interval):\n";
constexpr const char* kWarning = "Warning: the sample cannot support an estimate: ";
constexpr const char* kLargest =
    "The largest unanalyzed databases (scan them with -i to complete it):\n";

class SampledEstimateTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(DataDir());
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "4", "--databases", "80",
                "--attachments", "6000", "--dup-share", "0.3", "--spread", "heavy-tail"});
  }

  // The sampled run of `percent` with the first seed that analyses at
  // least two databases.
  ProcessResult Sampled(const std::string& percent, nlohmann::json* record) {
    for (int seed = 1; seed < 50; ++seed) {
      options_.env["XAROEST_SAMPLE_SEED"] = std::to_string(seed);
      ProcessResult result = Run({"-p", percent, "-j", "run.json"});
      *record = nlohmann::json::parse(ReadFile(Path("run.json")));
      if ((*record)["summary"]["databases_analyzed"].get<int>() >= 2) return result;
    }
    ADD_FAILURE() << "no seed analysed two databases";
    return {};
  }
};

TEST_F(SampledEstimateTest, FollowsTheExtrapolationBlock) {
  nlohmann::json record;
  const ProcessResult result = Sampled("40", &record);
  EXPECT_EQ(result.exitCode, 0);
  const size_t block = result.out.find("Extrapolated Disk Savings:");
  const size_t heading = result.out.find(kHeading);
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(heading, std::string::npos);
  // Right after the block's last line, then the two lines of the estimate.
  EXPECT_EQ(result.out.find('\n', block) + 1, heading);
  std::string lines = result.out.substr(heading + std::string(kHeading).size());
  const int analysed = record["sampled_estimate"]["analyzed_databases"].get<int>();
  char share[80];
  std::snprintf(share, sizeof share, "     Databases analyzed:                     %d of 80 (%.1f%%)\n",
                analysed, 100.0 * analysed / 80);
  EXPECT_EQ(lines.rfind(share, 0), 0u) << lines;
  lines = lines.substr(lines.find('\n') + 1);
  EXPECT_EQ(lines.rfind("     Total Disk Savings:  ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\n     Estimate Size of XARO dir:  "), std::string::npos);
  EXPECT_EQ(result.out.find(kWarning), std::string::npos);
  EXPECT_FALSE(record["sampled_estimate"]["few_databases"].get<bool>());
  EXPECT_TRUE(record["sampled_estimate"]["supportable"].get<bool>());
  EXPECT_EQ(record["sampled_estimate"]["all_databases"].get<int>(), 80);
  // The value sits where the summary's values sit, its interval after it.
  const std::string first = lines.substr(0, lines.find('\n'));
  EXPECT_EQ(first[59], 'B') << first;
  EXPECT_EQ(first.substr(60, 2), " (") << first;
  EXPECT_EQ(first.back(), ')');
  // Seeds draw other samples.
  nlohmann::json other;
  options_.env["XAROEST_SAMPLE_SEED"] = "12345";
  Run({"-p", "40", "-j", "run.json"});
  other = nlohmann::json::parse(ReadFile(Path("run.json")));
  EXPECT_NE(other["databases"], record["databases"]);
}

TEST_F(SampledEstimateTest, ThinSampleWarns) {
  nlohmann::json record;
  const ProcessResult result = Sampled("5", &record);
  ASSERT_NE(result.out.find(kHeading), std::string::npos);
  const size_t warning = result.out.find(std::string(")\n") + kWarning);
  ASSERT_NE(warning, std::string::npos) << result.out;
  const size_t list = result.out.find(kLargest, warning);
  ASSERT_NE(list, std::string::npos) << result.out;
  // The largest first, as the record lists them.
  const nlohmann::json& record_estimate = record["sampled_estimate"];
  EXPECT_TRUE(record_estimate["few_databases"].get<bool>());
  EXPECT_FALSE(record_estimate["supportable"].get<bool>());
  const nlohmann::json& largest = record_estimate["largest_unanalyzed"];
  ASSERT_EQ(largest.size(), 5u);
  const std::string first = "     " + largest[0]["path"].get<std::string>() + " (";
  EXPECT_EQ(result.out.find(first, list), list + std::string(kLargest).size()) << result.out;
  for (size_t i = 1; i < largest.size(); ++i) {
    EXPECT_GE(largest[i - 1]["size_kb"].get<uint64_t>(), largest[i]["size_kb"].get<uint64_t>());
  }
}

// Every database analysed: the estimate is the summary's own figures,
// with nothing left to be unsure of.
TEST_F(SampledEstimateTest, EveryDatabaseAnalysedGivesTheSummary) {
  nlohmann::json record;
  const ProcessResult result = Sampled("100", &record);
  const nlohmann::json& e = record["sampled_estimate"];
  EXPECT_TRUE(e["exact"].get<bool>());
  EXPECT_TRUE(e["supportable"].get<bool>());
  for (const char* figure : {"savings", "store"}) {
    const std::string name = figure;
    const uint64_t summary = record["summary"][name + "_kb"].get<uint64_t>();
    EXPECT_EQ(e[name + "_kb"].get<uint64_t>(), summary) << name;
    EXPECT_EQ(e[name + "_low_kb"].get<uint64_t>(), summary) << name;
    EXPECT_EQ(e[name + "_high_kb"].get<uint64_t>(), summary) << name;
  }
  EXPECT_NE(result.out.find("     Databases analyzed:                     80 of 80 (100.0%)\n"),
            std::string::npos);
  EXPECT_EQ(result.out.find(kWarning), std::string::npos);
}

TEST_F(SampledEstimateTest, NoneWithoutRepeatsKnownOrWithOneDatabase) {
  const ProcessResult capturing = Run({"-c", "-p", "40"});
  EXPECT_NE(capturing.out.find("Extrapolated Estimate"), std::string::npos);
  EXPECT_EQ(capturing.out.find(kHeading), std::string::npos);
  const std::string database = std::filesystem::path(DataDir()) / "names.qdx";
  const ProcessResult single = Run({database, "-p", "100"});
  EXPECT_NE(single.out.find("Extrapolated Estimate"), std::string::npos);
  EXPECT_EQ(single.out.find(kHeading), std::string::npos);
}

}  // namespace
}  // namespace xaroest_test
