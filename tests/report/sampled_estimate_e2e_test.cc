// The estimate with repeats across unanalysed databases, as a sampled run
// prints it: three lines after the extrapolation block, a warning when the
// sample is thin, none of it for a single database or a capturing run.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

constexpr const char* kHeading =
    "\nEstimate with repeats across unanalyzed databases (90% interval):\n";
constexpr const char* kWarning =
    "Warning: fewer than 10% of the databases were analyzed; the interval may not hold.\n";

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
  const std::string lines = result.out.substr(heading + std::string(kHeading).size());
  EXPECT_EQ(lines.rfind("     Total Disk Savings:  ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\n     Estimate Size of XARO dir:  "), std::string::npos);
  EXPECT_EQ(result.out.find(kWarning), std::string::npos);
  EXPECT_FALSE(record["sampled_estimate"]["few_databases"].get<bool>());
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
  EXPECT_NE(result.out.find(std::string(")\n") + kWarning), std::string::npos) << result.out;
  EXPECT_TRUE(record["sampled_estimate"]["few_databases"].get<bool>());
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
