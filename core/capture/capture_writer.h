// Writing the capture file of a -c run.
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_

#include <cstdint>

#include "core/stats/histogram.h"
#include "core/stats/stats.h"

// The run-wide accounting of a capturing run: every attachment is a first
// occurrence, and each counted one becomes an ATTMT line; a non-null
// `histogram` classifies it there. Always returns 0.
STATUS AddEntryToFile(ListHeader* list, const AttachmentEntry* entry,
                      HistogramCounts* histogram);

// The HEADR, DBASE and FOOTR lines, written to DatafileFD. No FOOTR line is
// written once a write to DatafileFD has failed.
void WriteHeaderRecord(const ScanRequest* request);
void WriteDatabaseRecord(const char* path, uint32_t sizeKB, int32_t analyzed);
void WriteFooterRecord(uint64_t errors);

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_
