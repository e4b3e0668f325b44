// Makes capture files for benchmarks: the same options always give the
// same file, byte for byte.
#ifndef XAROEST_BENCH_CAPTURE_CAPTURE_GENERATOR_H_
#define XAROEST_BENCH_CAPTURE_CAPTURE_GENERATOR_H_

#include <cstdint>
#include <cstdio>

struct CaptureGeneratorOptions {
  uint64_t attachments = 10'000'000;  // ATTMT records to write
  uint64_t seed = 1;
  // Average attachments per analysed database; every 20th database is
  // recorded as skipped by sampling and gets none.
  uint32_t attachmentsPerDatabase = 2000;
  // Share, in percent, of attachments that repeat an earlier one.
  uint32_t repeatPercent = 35;
};

struct CaptureGeneratorTotals {
  uint64_t lines = 0;  // every record, HEADR and FOOTR included
  uint64_t attachments = 0;
  uint64_t databases = 0;
  uint64_t bytes = 0;
};

// Writes HEADR, the DBASE and ATTMT records and FOOTR to `out`.
// Returns false when a write failed.
bool WriteCaptureFile(FILE* out, const CaptureGeneratorOptions& options,
                      CaptureGeneratorTotals* totals);

#endif  // XAROEST_BENCH_CAPTURE_CAPTURE_GENERATOR_H_
