// The sampled estimate on samples drawn here from populations whose truth
// is known.
#include "core/estimate/sampled_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// A server: its databases' sizes, and its distinct attachments, each with
// its kilobytes and the databases that hold it.
struct Attachment {
  uint64_t kilobytes;
  std::vector<uint64_t> holders;
};

struct Server {
  std::vector<uint64_t> sizes;  // KB; at least what each holds
  std::vector<Attachment> attachments;

  double Savings() const {
    double sum = 0;
    for (const Attachment& a : attachments) sum += a.kilobytes * (a.holders.size() - 1.0);
    return sum;
  }
  double Store() const {
    double sum = 0;
    for (const Attachment& a : attachments) sum += a.kilobytes + 40.0 / 1024;
    return sum;
  }
};

// `count` attachments of `kilobytes`, each in `holders` databases drawn at
// random; the databases are sized by what they hold.
void AddAttachments(Server* server, uint64_t count, uint64_t kilobytes, uint64_t holders,
                    std::mt19937_64* random) {
  std::uniform_int_distribution<uint64_t> pick(0, server->sizes.size() - 1);
  for (uint64_t i = 0; i < count; ++i) {
    std::set<uint64_t> chosen;
    while (chosen.size() < holders) chosen.insert(pick(*random));
    Attachment a{kilobytes, {chosen.begin(), chosen.end()}};
    for (uint64_t d : a.holders) server->sizes[d] += kilobytes;
    server->attachments.push_back(std::move(a));
  }
}

// Rows by size band and k, as a sample's tables hold them.
using Table = std::map<std::pair<int, uint64_t>, CoverageRow>;

void AddRow(Table* rows, uint64_t k, uint64_t kilobytes) {
  const int band = SizeBandOf(static_cast<uint32_t>(kilobytes << 10));
  CoverageRow& row = (*rows)[{band, k}];
  row.databases = k;
  row.distinct += 1;
  row.kilobytes += kilobytes;
}

BandedRows Rows(const Table& rows) {
  BandedRows out;
  for (const auto& [at, row] : rows) out.band[at.first].push_back(row);
  return out;
}

// What a run that analysed the databases `analysed` says in the order
// given, as the stores hand it over.
SampleInputs Sample(const Server& server, const std::vector<uint64_t>& analysed) {
  SampleInputs inputs;
  std::map<uint64_t, size_t> indexOf;
  for (uint64_t d : analysed) {
    indexOf[d] = inputs.analysed.size();
    inputs.analysed.push_back({server.sizes[d], 0, 0, {}});
  }
  std::vector<Table> held(analysed.size());
  Table whole;
  Table without[kSampleGroups];
  for (const Attachment& a : server.attachments) {
    std::vector<size_t> in;
    for (uint64_t d : a.holders) {
      if (indexOf.count(d)) in.push_back(indexOf[d]);
    }
    if (in.empty()) continue;
    AddRow(&whole, in.size(), a.kilobytes);
    uint64_t inGroup[kSampleGroups] = {};
    for (size_t i : in) {
      inGroup[i % kSampleGroups] += 1;
      AddRow(&held[i], in.size(), a.kilobytes);
      inputs.analysed[i].distinctKilobytes += a.kilobytes;
    }
    for (int g = 0; g < kSampleGroups; ++g) {
      if (in.size() > inGroup[g]) AddRow(&without[g], in.size() - inGroup[g], a.kilobytes);
    }
  }
  for (size_t i = 0; i < analysed.size(); ++i) inputs.analysed[i].held = Rows(held[i]);
  inputs.coverage = Rows(whole);
  for (int g = 0; g < kSampleGroups; ++g) inputs.coverageWithout[g] = Rows(without[g]);
  std::vector<UnanalysedDatabase> unanalysed;
  for (uint64_t d = 0; d < server.sizes.size(); ++d) {
    if (indexOf.count(d)) continue;
    inputs.unanalysedDatabases += 1;
    inputs.unanalysedKilobytes += server.sizes[d];
    inputs.unanalysedSizes.push_back(server.sizes[d]);
    unanalysed.push_back({"db" + std::to_string(d), server.sizes[d]});
  }
  std::stable_sort(unanalysed.begin(), unanalysed.end(),
                   [](const auto& a, const auto& b) { return a.kilobytes > b.kilobytes; });
  if (unanalysed.size() > kLargestUnanalysedKept) unanalysed.resize(kLargestUnanalysedKept);
  inputs.largestUnanalysed = unanalysed;
  return inputs;
}

std::vector<uint64_t> EveryNth(uint64_t all, uint64_t n) {
  std::vector<uint64_t> chosen;
  for (uint64_t d = 0; d < all; d += n) chosen.push_back(d);
  return chosen;
}

// Most attachments in one mailbox, fewer the more mailboxes.
Server MailServer(uint64_t databases, uint64_t seed) {
  Server server;
  server.sizes.assign(databases, 0);
  std::mt19937_64 random(seed);
  AddAttachments(&server, 20000, 10, 1, &random);
  for (uint64_t d = 2; d <= std::min<uint64_t>(40, databases); ++d) {
    AddAttachments(&server, 3000 / (d * d), 10, d, &random);
  }
  return server;
}

TEST(SampledEstimateTest, RecoversAKnownServerFromAFifthOfItsDatabases) {
  const Server server = MailServer(1000, 1);
  const SampledEstimate e = EstimateFromSample(Sample(server, EveryNth(1000, 5)));
  ASSERT_TRUE(e.available);
  EXPECT_TRUE(e.supportable);
  EXPECT_FALSE(e.exact);
  EXPECT_EQ(e.analysedDatabases, 200u);
  EXPECT_EQ(e.allDatabases, 1000u);
  EXPECT_NEAR(e.savingsKB.value / server.Savings(), 1.0, 0.10);
  EXPECT_NEAR(e.storeKB.value / server.Store(), 1.0, 0.05);
  EXPECT_LT(e.savingsKB.low, server.Savings());
  EXPECT_GT(e.savingsKB.high, server.Savings());
}

// Size and sharing that go together: widely shared attachments small,
// private ones large. Fitted to counts, the shares of the shared ones were
// applied to the private bytes.
TEST(SampledEstimateTest, SharedSmallAndPrivateLargeAttachments) {
  Server server;
  server.sizes.assign(1000, 0);
  std::mt19937_64 random(2);
  AddAttachments(&server, 3000, 5000, 1, &random);  // large, private
  AddAttachments(&server, 300, 20, 200, &random);   // small, everywhere
  const SampledEstimate e = EstimateFromSample(Sample(server, EveryNth(1000, 10)));
  EXPECT_NEAR(e.savingsKB.value / server.Savings(), 1.0, 0.10);
  EXPECT_NEAR(e.storeKB.value / server.Store(), 1.0, 0.05);
}

// With every database analysed the estimate is the scan's own figures,
// the store's entries counted in whole kilobytes as the summary counts.
TEST(SampledEstimateTest, WholeServerGivesTheExactFigures) {
  const Server server = MailServer(100, 3);
  std::vector<uint64_t> all = EveryNth(100, 1);
  const SampledEstimate e = EstimateFromSample(Sample(server, all));
  ASSERT_TRUE(e.available);
  EXPECT_TRUE(e.exact);
  EXPECT_TRUE(e.supportable);
  EXPECT_DOUBLE_EQ(e.savingsKB.value, server.Savings());
  EXPECT_DOUBLE_EQ(e.savingsKB.low, e.savingsKB.value);
  EXPECT_DOUBLE_EQ(e.savingsKB.high, e.savingsKB.value);
  double distinctKB = 0;
  for (const Attachment& a : server.attachments) distinctKB += a.kilobytes;
  const double entries = static_cast<double>(server.attachments.size() * 40 / 1024);
  EXPECT_DOUBLE_EQ(e.storeKB.value, distinctKB + entries);
  EXPECT_DOUBLE_EQ(e.storeKB.low, e.storeKB.high);
}

// Repeats across databases need two of them, even when one is all there is.
TEST(SampledEstimateTest, NeedsTwoAnalysedDatabases) {
  const Server server = MailServer(30, 4);
  EXPECT_FALSE(EstimateFromSample(Sample(server, {7})).available);
  EXPECT_TRUE(EstimateFromSample(Sample(server, {7, 8})).available);
  Server alone;
  alone.sizes = {100};
  alone.attachments = {{10, {0}}};
  EXPECT_FALSE(EstimateFromSample(Sample(alone, {0})).available);
}

// A sample never reads below what it saw, nor above what the unanalysed
// databases could add; and a sample in which everything looks alike still
// prints no interval of width zero.
TEST(SampledEstimateTest, BoundsHoldWhatIsKnown) {
  Server server;
  server.sizes.assign(200, 0);
  std::mt19937_64 random(5);
  AddAttachments(&server, 1, 250, 200, &random);  // the same file everywhere
  const SampledEstimate e = EstimateFromSample(Sample(server, EveryNth(200, 10)));
  ASSERT_TRUE(e.available);
  EXPECT_DOUBLE_EQ(e.seenSavingsKB, 19 * 250.0);
  EXPECT_GE(e.savingsKB.low, e.seenSavingsKB);
  EXPECT_GE(e.storeKB.low, e.seenStoreKB);
  EXPECT_LE(e.savingsKB.high, e.seenSavingsKB + 180 * 250.0);
  EXPECT_GT(e.savingsKB.high, e.savingsKB.low);
  EXPECT_GT(e.storeKB.high, e.storeKB.low);
  EXPECT_LE(e.storeKB.low, server.Store());
  EXPECT_GE(e.storeKB.high, server.Store());
  EXPECT_LE(e.savingsKB.low, server.Savings());
  EXPECT_GE(e.savingsKB.high, server.Savings());
}

TEST(SampledEstimateTest, SupportableOnlyWithEnoughDatabasesAndNoUnanalysedGiant) {
  Server server = MailServer(400, 6);
  EXPECT_TRUE(EstimateFromSample(Sample(server, EveryNth(400, 20))).supportable);
  EXPECT_FALSE(EstimateFromSample(Sample(server, EveryNth(400, 50))).supportable)
      << "8 databases analysed";
  // One database as large as all the others together, not analysed.
  uint64_t all = 0;
  for (uint64_t s : server.sizes) all += s;
  server.sizes[1] += all;
  const SampledEstimate giant = EstimateFromSample(Sample(server, EveryNth(400, 20)));
  EXPECT_FALSE(giant.supportable);
  ASSERT_FALSE(giant.largestUnanalysed.empty());
  EXPECT_EQ(giant.largestUnanalysed.front().path, "db1");
}

// The more of the unanalysed kilobytes sit in a few databases, the wider
// the interval, all else equal: here the same kilobytes in ten of the
// unanalysed databases, each larger than any analysed one.
TEST(SampledEstimateTest, ConcentratedUnanalysedKilobytesWidenTheInterval) {
  const Server server = MailServer(1000, 7);
  SampleInputs spread = Sample(server, EveryNth(1000, 10));
  SampleInputs concentrated = spread;
  concentrated.unanalysedSizes.assign(spread.unanalysedSizes.size(), 0);
  for (int i = 0; i < 10; ++i) concentrated.unanalysedSizes[i] = spread.unanalysedKilobytes / 10;
  const SampledEstimate a = EstimateFromSample(spread);
  const SampledEstimate b = EstimateFromSample(concentrated);
  EXPECT_DOUBLE_EQ(a.savingsKB.value, b.savingsKB.value);
  EXPECT_GT(b.savingsKB.high - b.savingsKB.low, 1.5 * (a.savingsKB.high - a.savingsKB.low));
}

}  // namespace

namespace {

// Twenty analysed databases alike, five more unanalysed of their size:
// each holds one attachment of its own (200 KB) and repeats of 100 KB
// inside itself. Every figure follows by hand: the rate per kilobyte is
// the same in every database, so the interval is its floor, the unanalysed
// share of the figure over the sample's size, times Student's t for the
// ten groups' nine degrees of freedom (1.833): the normal 1.645 is too
// narrow for ten jackknife replicates.
SampleInputs TwentyAlike() {
  SampleInputs in;
  for (int d = 0; d < 20; ++d) {
    AnalysedDatabase db{1000, 100, 200, {}};
    db.held.band[SizeBandOf(200u << 10)].push_back({1, 1, 200});
    in.analysed.push_back(db);
  }
  in.coverage.band[SizeBandOf(200u << 10)].push_back({1, 20, 4000});
  for (BandedRows& rows : in.coverageWithout) {
    rows.band[SizeBandOf(200u << 10)].push_back({1, 18, 3600});
  }
  in.unanalysedDatabases = 5;
  in.unanalysedKilobytes = 5000;
  in.unanalysedSizes.assign(5, 1000);
  for (int d = 0; d < 5; ++d) in.largestUnanalysed.push_back({"db" + std::to_string(d), 1000});
  return in;
}

}  // namespace

TEST(SampledEstimateTest, IntervalOfAHandComputedSample) {
  const SampledEstimate e = EstimateFromSample(TwentyAlike());
  ASSERT_TRUE(e.available);
  EXPECT_FALSE(e.exact);
  EXPECT_TRUE(e.supportable);
  // Savings: (6000 stored - 4000 kept) per 20000 KB, times 25000 KB.
  EXPECT_NEAR(e.savingsKB.value, 2500.0, 1e-6);
  // 1.833 * 2500 * (5000 / 25000) / 20 = 45.825.
  EXPECT_NEAR(e.savingsKB.high - e.savingsKB.value, 45.825, 1e-6);
  EXPECT_NEAR(e.savingsKB.value - e.savingsKB.low, 45.825, 1e-6);
  EXPECT_NEAR(e.seenSavingsKB, 2000.0, 1e-9);
}
