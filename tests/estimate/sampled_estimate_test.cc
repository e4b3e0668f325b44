// The sampled estimate on coverage tables whose truth is known.
#include "core/estimate/sampled_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// A population of distinct attachments of `kilobytes` each, held by
// `databases` databases, `count` of them.
struct Kind {
  uint64_t databases;
  double count;
  uint64_t kilobytes;
};

double Binomial(uint64_t k, uint64_t d, double q) {
  return std::exp(std::lgamma(d + 1.0) - std::lgamma(k + 1.0) - std::lgamma(d - k + 1.0) +
                  k * std::log(q) + (d - k) * std::log1p(-q));
}

// The coverage a sample of `analysed` of `all` databases shows on average.
std::vector<CoverageRow> ExpectedCoverage(const std::vector<Kind>& kinds, uint64_t analysed,
                                          uint64_t all) {
  const double q = static_cast<double>(analysed) / static_cast<double>(all);
  std::map<uint64_t, double> distinct;
  std::map<uint64_t, double> kilobytes;
  for (const Kind& kind : kinds) {
    for (uint64_t k = 1; k <= kind.databases; ++k) {
      const double seen = kind.count * Binomial(k, kind.databases, q);
      distinct[k] += seen;
      kilobytes[k] += seen * static_cast<double>(kind.kilobytes);
    }
  }
  std::vector<CoverageRow> rows;
  for (const auto& [k, n] : distinct) {
    if (std::llround(n) == 0) continue;
    rows.push_back(CoverageRow{k, static_cast<uint64_t>(std::llround(n)),
                               static_cast<uint64_t>(std::llround(kilobytes[k]))});
  }
  return rows;
}

// Databases of equal size, none with repeats of its own, ten equal groups.
SampleInputs EvenSample(const std::vector<Kind>& kinds, uint64_t analysed, uint64_t all) {
  constexpr uint64_t kDatabaseKB = 1000;
  SampleInputs inputs;
  inputs.allDatabases = all;
  inputs.allKilobytes = all * kDatabaseKB;
  const double q = static_cast<double>(analysed) / static_cast<double>(all);
  double held = 0;  // kilobytes of (attachment, database) pairs in the sample
  for (const Kind& kind : kinds) held += kind.count * kind.kilobytes * kind.databases * q;
  for (SampleGroup& group : inputs.groups) {
    group.databases = analysed / kSampleGroups;
    group.kilobytes = group.databases * kDatabaseKB;
    group.distinctKilobytes = static_cast<uint64_t>(std::llround(held / kSampleGroups));
  }
  inputs.coverage = ExpectedCoverage(kinds, analysed, all);
  for (auto& without : inputs.coverageWithout) {
    without = ExpectedCoverage(kinds, analysed - analysed / kSampleGroups, all);
  }
  return inputs;
}

TEST(SampledEstimateTest, RecoversAKnownPopulationFromAFifthOfItsDatabases) {
  // Most attachments in one mailbox, fewer the more mailboxes.
  std::vector<Kind> kinds = {{1, 20000, 10}};
  for (uint64_t d = 2; d <= 40; ++d) kinds.push_back({d, 3000.0 / (d * d), 10});
  double savings = 0;
  double stored = 0;
  double objects = 0;
  double missed = 0;  // kilobytes no analysed database holds, on average
  for (const Kind& kind : kinds) {
    savings += kind.count * kind.kilobytes * (kind.databases - 1);
    stored += kind.count * kind.kilobytes;
    objects += kind.count;
    missed += kind.count * kind.kilobytes * std::pow(0.8, kind.databases);
  }
  const SampledEstimate e = EstimateFromSample(EvenSample(kinds, 200, 1000));
  ASSERT_TRUE(e.available);
  EXPECT_NEAR(e.analysedShare, 0.2, 1e-12);
  EXPECT_NEAR(e.savingsKB.value / savings, 1.0, 0.03);
  EXPECT_NEAR(e.storeKB.value / (stored + objects * 40.0 / 1024), 1.0, 0.03);
  EXPECT_NEAR(e.unseenKB / missed, 1.0, 0.05);
  EXPECT_LE(e.savingsKB.low, e.savingsKB.value);
  EXPECT_GE(e.savingsKB.high, e.savingsKB.value);
}

// With every database analysed each attachment's k is its D: the estimate
// is the scan's own figures.
TEST(SampledEstimateTest, WholeSampleGivesTheExactFigures) {
  SampleInputs inputs;
  inputs.allDatabases = 20;
  inputs.allKilobytes = 20 * 500;
  for (SampleGroup& group : inputs.groups) {
    group.databases = 2;
    group.kilobytes = 1000;
    group.repeatKilobytes = 30;
    group.distinctKilobytes = 70;
  }
  // 700 KB held in databases: 100 KB once, 100 KB in two, 100 KB in four.
  inputs.coverage = {{1, 10, 100}, {2, 5, 100}, {4, 2, 100}};
  const SampledEstimate e = EstimateFromSample(inputs);
  ASSERT_TRUE(e.available);
  const double distinct = 100 + 100 + 100;
  const double held = 100 * 1 + 100 * 2 + 100 * 4;
  EXPECT_DOUBLE_EQ(e.savingsKB.value, 300 + held - distinct);
  EXPECT_NEAR(e.storeKB.value, distinct + 17 * 40.0 / 1024, 1e-9);
  EXPECT_DOUBLE_EQ(e.unseenKB, 0);
}

TEST(SampledEstimateTest, NeedsTwoAnalysedDatabases) {
  SampleInputs inputs;
  inputs.allDatabases = 10;
  inputs.groups[0].databases = 1;
  inputs.coverage = {{1, 3, 30}};
  EXPECT_FALSE(EstimateFromSample(inputs).available);
  inputs.groups[1].databases = 1;
  EXPECT_TRUE(EstimateFromSample(inputs).available);
}

// Replicates that disagree widen the interval; it never goes below zero.
TEST(SampledEstimateTest, IntervalFollowsTheGroupsSpread) {
  const std::vector<Kind> kinds = {{1, 5000, 10}, {3, 500, 10}};
  SampleInputs inputs = EvenSample(kinds, 100, 1000);
  const SampledEstimate even = EstimateFromSample(inputs);
  inputs.groups[3].repeatKilobytes = 50000;  // one group's databases repeat a lot
  const SampledEstimate uneven = EstimateFromSample(inputs);
  EXPECT_GT(uneven.savingsKB.high - uneven.savingsKB.low,
            10 * (even.savingsKB.high - even.savingsKB.low) + 1);
  EXPECT_GE(uneven.savingsKB.low, 0);
  EXPECT_LE(uneven.savingsKB.low, uneven.savingsKB.value);
}

}  // namespace
