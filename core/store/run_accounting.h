// The one way the live scan and the capture replay hand over what they
// read: each database as it starts and ends, and each attachment, to the
// database's own block (DbList) and to the run's store. The driver starts
// the accounting with the store it chose and settles it once at the end.
#ifndef XAROEST_CORE_STORE_RUN_ACCOUNTING_H_
#define XAROEST_CORE_STORE_RUN_ACCOUNTING_H_

#include <memory>

#include "core/store/run_wide_store.h"
#include "core/store/source_savings.h"

// How each database's own block counts its attachments.
enum class DatabaseBlocks {
  kNotCounted,     // a live scan that writes a capture file
  kByFingerprint,  // no one prints a database's attachments by name
  kByName,         // -v prints them, in walk order
};

// The run's store from now on.
void StartRunAccounting(std::unique_ptr<RunWideStore> store,
                        DatabaseBlocks databaseBlocks);

// The store of the run in progress.
// REQUIRES: StartRunAccounting was called for this run.
RunWideStore& RunStore();

// The capture file whose records follow.
void BeginCaptureSource(const char* name);

// A merged analysis (several captures, or a list) counts each capture's
// own savings too: from now on, each capture between its Begin and End.
void StartSourceSavings();
void BeginSourceSavings(const char* listedName);
// False when memory ran out (the run's out-of-memory flag is then set).
bool EndSourceSavings();

// Names, sizes and counts the database that `list` now stands for
// (CountDatabase), and tells the store.
void AccountDatabase(ListHeader* list, const char* name, uint64_t sizeKB,
                     int32_t analyzed);

// One attachment of the current database. Returns 0, or the status that
// stops the run (ERR_NO_MEMORY with the run's out-of-memory flag set).
STATUS AccountAttachment(const AttachmentEntry& entry);
// The same, hashed already (core/stats/attachment_fingerprint.h). When the
// databases count their repeats by fingerprint, only `hashed` is read of
// it, unless the store keeps names.
STATUS AccountAttachment(const AttachmentEntry& entry, const HashedAttachment& hashed);

// The end of the current database, after its report.
void EndAccountedDatabase(const ListHeader& list);

// After the last database: the store settles, once, and its figures go to
// AllDbList and HistBucket. Returns 0, or the store's failure (then
// AllDbList and HistBucket keep no attachment figures).
STATUS SettleRunAccounting();

// The figures the store settled; null before it did or when it failed.
const RunWideFigures* SettledRunWideFigures();

// Where the run's store keeps its rows outside the process; empty when the
// run has no store (it ended before its mode) or keeps them in memory.
StoreFacts RunStoreFacts();

#endif  // XAROEST_CORE_STORE_RUN_ACCOUNTING_H_
