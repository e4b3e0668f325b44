// What each capture of a merged analysis would save with a store of its
// own, beside what the whole run saves: a store is per server, so an
// administrator needs both, and the difference is what only repeats
// across servers save. Each capture's own distinct attachments are
// counted while it is read, in a table of their own that is emptied for
// the next: memory stays within the largest capture's.
#ifndef XAROEST_CORE_STORE_SOURCE_SAVINGS_H_
#define XAROEST_CORE_STORE_SOURCE_SAVINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/stats/stats.h"
#include "core/store/distinct_attachments.h"
#include "core/store/run_wide_figures.h"

class SourceSavings {
 public:
  // Starts the capture `name`; the one before must have ended.
  void Begin(const std::string& name);
  // A counted attachment of the current capture, by its fingerprint. False
  // when memory ran out.
  bool Add(const AttachmentFingerprint& fingerprint);
  // Counts the current capture's own distinct attachments and forgets
  // them. False when memory ran out.
  bool End();

  const std::vector<SourceFigures>& Sources() const { return sources_; }

 private:
  // Compacted only when counted: a capture is read once, so repeats are
  // dropped in one pass at its end.
  DistinctAttachments own_{UINT64_MAX};
  std::vector<SourceFigures> sources_;
  bool open_ = false;
};

#endif  // XAROEST_CORE_STORE_SOURCE_SAVINGS_H_
