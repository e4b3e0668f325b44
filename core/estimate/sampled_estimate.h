// The run-wide savings of a database sample, with repeats across databases
// that the sample did not reach, and a 90% interval.
//
// Repeats inside one database scale with the sample: every analysed
// database shows all of its own. Repeats across databases do not: an
// attachment held by D databases is seen in k ~ Binomial(D, q) of them,
// q being the analysed share of the databases. A nonparametric mixture
// over D is fitted by EM to how many distinct attachments were seen in k
// databases. Each database that holds an attachment holds 1/D of the one
// copy the store keeps; with E[1/D | k] from the fit, the store's share of
// the sample is  sum over seen attachments of  bytes * k * E[1/D | k],  and
// scaled by r, the analysed share of the kilobytes:
//   store   = share / r
//   savings = (W + V - share) / r
// W the repeats inside analysed databases, V the analysed databases' own
// distinct kilobytes summed. (Scaling V by q and taking away the seen and
// the fitted unseen distinct kilobytes gave the same median but a wider
// spread over samples.) The interval comes from a delete-a-group jackknife
// over ten groups of analysed databases, each replicate fitted again, with
// Student's t for the ten replicates' nine degrees of freedom.
#ifndef XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_
#define XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_

#include <cstdint>
#include <vector>

inline constexpr int kSampleGroups = 10;

// Distinct attachments that were seen in exactly `databases` analysed
// databases, and their stored kilobytes.
struct CoverageRow {
  uint64_t databases = 0;
  uint64_t distinct = 0;
  uint64_t kilobytes = 0;
  bool operator==(const CoverageRow&) const = default;
};

// What one group of analysed databases holds of its own.
struct SampleGroup {
  uint64_t databases = 0;
  uint64_t kilobytes = 0;          // the databases' sizes
  uint64_t repeatKilobytes = 0;    // W: repeats inside each database
  uint64_t distinctKilobytes = 0;  // V: each database's distinct attachments
  bool operator==(const SampleGroup&) const = default;
};

struct SampleInputs {
  uint64_t allDatabases = 0;  // analysed and skipped
  uint64_t allKilobytes = 0;
  SampleGroup groups[kSampleGroups];
  // The coverage of the whole sample, and with each group left out.
  std::vector<CoverageRow> coverage;
  std::vector<CoverageRow> coverageWithout[kSampleGroups];
};

struct IntervalEstimate {
  double value = 0;
  double low = 0;
  double high = 0;
};

struct SampledEstimate {
  bool available = false;  // at least two databases analysed
  double analysedShare = 0;   // q
  double kilobyteShare = 0;   // r
  IntervalEstimate savingsKB;
  IntervalEstimate storeKB;  // distinct kilobytes and the objects' entries
  // The fitted stored kilobytes and objects that no analysed database
  // holds, each seen attachment standing for E[(1 - s) / s | k] missed ones.
  double unseenKB = 0;
  double unseenObjects = 0;
};

// REQUIRES: `coverage` rows have `databases` >= 1.
SampledEstimate EstimateFromSample(const SampleInputs& inputs);

#endif  // XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_
