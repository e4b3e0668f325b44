/*
 * Begin adds an entry for a capture. Add raises that entry's count and kilobytes and feeds the
 * shared table. End writes the table's distinct count and kilobytes into the entry.
 */
#include "core/store/source_savings.h"

#include "core/stats/histogram.h"

void SourceSavings::Begin(const std::string& name) {
  sources_.push_back({name});
  open_ = true;
}

bool SourceSavings::Add(const AttachmentFingerprint& fingerprint) {
  if (!open_) return true;
  SourceFigures& source = sources_.back();
  source.attachments += 1;
  source.storedKB += SizeToKB(fingerprint.storedSize);
  return own_.Add(fingerprint);
}

bool SourceSavings::End() {
  if (!open_) return true;
  open_ = false;
  DistinctAttachments::Totals totals;
  const bool counted = own_.Count(HistogramBucketOf, &totals);
  // The table is cleared even when counting fails, so the next capture starts empty.
  own_.Clear();
  if (!counted) return false;
  sources_.back().distinct = totals.distinct;
  sources_.back().distinctKB = totals.kilobytes;
  return true;
}
