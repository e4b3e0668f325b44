// The run-wide savings and store of a database sample, with repeats across
// databases that the sample did not reach, and a 90% interval.
//
// Every database's stored attachments split into what the store would keep
// and what it would save. An attachment held by D databases is one stored
// copy: each database that holds it keeps 1/D of it. So database i's share
// of the store is the sum of b / D over its distinct attachments, and its
// savings are what it stores less that share; both add up over databases
// to the server's figures. The sample shows each attachment's k, the
// analysed databases that hold it, but not its D: with n of N databases
// analysed at random, k given D is hypergeometric, and a mixture over D
// (uniform components, so that fewer attachments sit in more databases) is
// fitted by EM to how many distinct attachments were seen at each k,
// giving E[1/D | k]. Where the sample shows that attachments of some sizes
// are shared more than others (a test of the share seen twice or more,
// band by band), each band of stored sizes is fitted apart, so that the
// bytes of large private files do not take the sharing of small logos.
//
// Each analysed database's savings and store share are then known; the
// unanalysed databases' are predicted in proportion to their sizes (the
// analysed databases' savings per kilobyte). The interval adds the two
// things the prediction does not know: the rate per kilobyte (a delete-a-
// group jackknife over ten groups of analysed databases, each replicate
// fitted again), and how far each unanalysed database may stray from it,
// as far as analysed databases of about its size stray; one larger than
// every analysed database may hold anything from nothing to all repeats.
// Student's t for the replicates; and never less than a share of the
// figure that shrinks with the sample, so that a sample in which every
// database looks alike still prints an interval. Every figure is clamped
// to what is known: savings only grow as databases are added (the sample's own are a
// lower bound) and can grow by no more than the unanalysed kilobytes; the
// same holds for the store. With every database analysed the figures are
// the summary's own, exactly.
#ifndef XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_
#define XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSampleGroups = 10;
// How many of the largest unanalysed databases a sample keeps by name.
inline constexpr size_t kLargestUnanalysedKept = 5;
// Fewer analysed databases than this never support an estimate.
inline constexpr uint64_t kSupportingDatabases = 10;

// Attachments are fitted in bands of stored size, so that a size that goes
// with how widely an attachment is shared (small logos everywhere, large
// private files) does not lend the bytes of one kind the sharing of the
// other: below 64 KB, to 1 MB, to 16 MB, and above.
inline constexpr int kSizeBands = 4;
int SizeBandOf(uint32_t storedSize);

// Distinct attachments that were seen in exactly `databases` analysed
// databases, and their stored kilobytes.
struct CoverageRow {
  uint64_t databases = 0;
  uint64_t distinct = 0;
  uint64_t kilobytes = 0;
  bool operator==(const CoverageRow&) const = default;
};

// Adds `rows` (by ascending k) into `into` (the same), row by row of equal k.
void AddCoverageRows(std::vector<CoverageRow>* into, const std::vector<CoverageRow>& rows);

// Rows of each size band, by ascending k.
struct BandedRows {
  std::vector<CoverageRow> band[kSizeBands];
  bool operator==(const BandedRows&) const = default;
  // The rows of every band added up by k.
  std::vector<CoverageRow> Merged() const;
};

// One analysed database: its own figures, and its distinct attachments by
// how many analysed databases hold each (rows as above, of its own).
struct AnalysedDatabase {
  uint64_t kilobytes = 0;          // its size
  uint64_t repeatKilobytes = 0;    // repeats inside it
  uint64_t distinctKilobytes = 0;  // its distinct attachments
  BandedRows held;
  bool operator==(const AnalysedDatabase&) const = default;
};

struct UnanalysedDatabase {
  std::string path;
  uint64_t kilobytes = 0;
  bool operator==(const UnanalysedDatabase&) const = default;
};

struct SampleInputs {
  // In the order they were analysed; the i-th falls in group i % 10.
  std::vector<AnalysedDatabase> analysed;
  uint64_t unanalysedDatabases = 0;
  uint64_t unanalysedKilobytes = 0;
  // KB, in no particular order (0 for a database under 1 KB, or one whose
  // size could not be had).
  std::vector<uint64_t> unanalysedSizes;
  // At most kLargestUnanalysedKept, largest first.
  std::vector<UnanalysedDatabase> largestUnanalysed;
  // The coverage of the whole sample, and with each group left out.
  BandedRows coverage;
  BandedRows coverageWithout[kSampleGroups];
};

struct IntervalEstimate {
  double value = 0;
  double low = 0;
  double high = 0;
};

struct SampledEstimate {
  bool available = false;  // two databases analysed, or every one
  bool exact = false;      // every database analysed
  // A sample too small, or whose unanalysed kilobytes sit in databases
  // larger than everything analysed or of sizes unknown, cannot support an
  // estimate: the figures are then shown with the largest unanalysed
  // databases.
  bool supportable = false;
  uint64_t analysedDatabases = 0;
  // Unanalysed databases of 0 KB in a run that shows sizes missing: an
  // analysed database holding attachments yet sized 0 KB.
  uint64_t unsizedDatabases = 0;
  uint64_t allDatabases = 0;
  double analysedShare = 0;   // of the databases
  double kilobyteShare = 0;   // of their kilobytes
  IntervalEstimate savingsKB;
  IntervalEstimate storeKB;  // distinct kilobytes and the objects' entries
  // What the analysed databases alone show: lower bounds of the figures.
  double seenSavingsKB = 0;
  double seenStoreKB = 0;
  std::vector<UnanalysedDatabase> largestUnanalysed;
  // The fitted stored kilobytes and objects that no analysed database
  // holds, each seen attachment standing for E[(1 - s) / s | k] missed ones.
  double unseenKB = 0;
  double unseenObjects = 0;
};

// REQUIRES: coverage rows have `databases` >= 1.
SampledEstimate EstimateFromSample(const SampleInputs& inputs);

#endif  // XAROEST_CORE_ESTIMATE_SAMPLED_ESTIMATE_H_
