// Writing the capture file of a -c run.
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_

#include <cstddef>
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

// A name or path of `length` bytes as its capture field holds it and reads
// back: "*" and line ends become "_", and an empty one is "_". Written to
// `out`, which has room for length + 2 bytes, and terminated; returns its
// length.
size_t CapturedField(const char* text, size_t length, char* out);

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_WRITER_H_
