// For a sampled run: in how many analysed databases each distinct
// attachment was met, and what each of ten groups of analysed databases
// holds of its own, so that the savings of the whole server can be
// estimated with repeats across databases the sample did not reach
// (core/stats/sampled_estimate.h).
#ifndef XAROEST_CORE_STATS_SAMPLE_COVERAGE_H_
#define XAROEST_CORE_STATS_SAMPLE_COVERAGE_H_

#include <cstdint>
#include <vector>

#include "core/stats/sampled_estimate.h"
#include "core/stats/stats.h"

// At the start of a run: coverage is kept only when the run samples.
void StartSampleCoverage(bool sampling);
bool SampleCoverageActive();

// The database whose attachments arrive now: its number in the run (from
// 1; every database closed counts) and the group it falls in if analysed.
uint64_t CurrentSampleDatabase();
int CurrentSampleGroup();

// A counted attachment of the current database. Returns false when memory
// ran out (the run's flag is set).
bool AddToSampleCoverage(const AttachmentEntry& entry);

// The end of a database, with its own figures.
void CloseSampleDatabase(const ListHeader& list);

// Coverage tables computed elsewhere (on a ClickHouse server) replace the
// ones kept here.
void SetSampleCoverage(std::vector<CoverageRow> coverage,
                       std::vector<CoverageRow> (&without)[kSampleGroups]);

// Everything the estimate needs, with the run's totals.
SampleInputs CollectSampleInputs();

// Part of ResetRunState: nothing kept, not active.
void ResetSampleCoverage();

#endif  // XAROEST_CORE_STATS_SAMPLE_COVERAGE_H_
