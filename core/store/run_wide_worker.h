// The worker of the run-wide count by fingerprints (core/store/
// fingerprint_store.h) and the item it hands over.
#ifndef XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_
#define XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_

#include <cstdint>

#include "core/stats/attachment_fingerprint.h"
#include "core/store/batch_worker.h"

// What the run-wide block needs of one attachment: its fingerprint (which
// holds its stored size), hashed on the run's thread.
struct RunWideItem {
  AttachmentFingerprint fingerprint;
  uint32_t database;      // the database's number in the run
  uint16_t compressionType;
  bool firstInDatabase;   // not a repeat inside its database
};

using RunWideWorker = BatchWorker<RunWideItem>;

#endif  // XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_
