/*
 * Routes what a live scan or capture replay reads to three counters kept in the run state: the
 * current database's block (DbList), the run's store and, in a merged analysis, each source's own
 * savings. StartRunAccounting must run first, since it installs the store and picks how blocks
 * count repeats: not at all, by fingerprint through a DatabaseRepeats set, or by name through
 * AddEntry. Each attachment is hashed at most once, and that hash serves the block, the store and
 * the savings alike. SettleRunAccounting ends the run, moving the store's figures into AllDbList
 * and HistBucket.
 */
#include "core/store/run_accounting.h"

#include <utility>

#include "core/output/out_of_memory.h"
#include "core/output/run_state.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"
#include "core/stats/database_repeats.h"
#include "core/stats/database_accounting.h"
#include "core/store/source_savings.h"

void StartRunAccounting(std::unique_ptr<RunWideStore> store,
                        DatabaseBlocks databaseBlocks) {
  RunState& run = TheRun();
  run.store = std::move(store);
  // Both kByFingerprint and kByName count blocks; only kByFingerprint gets a DatabaseRepeats, and
  // the reset drops one left by an earlier run.
  run.databaseBlocksCount = databaseBlocks != DatabaseBlocks::kNotCounted;
  run.databaseRepeats.reset();
  if (databaseBlocks == DatabaseBlocks::kByFingerprint) {
    run.databaseRepeats = std::make_shared<DatabaseRepeats>();
  }
  // Keeps SettledRunWideFigures null until this run settles.
  run.runWide.reset();
}

RunWideStore& RunStore() { return *TheRun().store; }

void BeginCaptureSource(const char* name) { RunStore().BeginSource(name); }

void StartSourceSavings() {
  // A store that counts sources itself needs no in-memory savings; BeginSourceSavings then hands
  // it the listed name instead.
  if (RunStore().CountsSources()) return;
  TheRun().sourceSavings = std::make_shared<SourceSavings>();
}

void BeginSourceSavings(const char* listedName) {
  if (TheRun().sourceSavings) {
    TheRun().sourceSavings->Begin(listedName);
  } else {
    RunStore().NameSource(listedName);
  }
}

bool EndSourceSavings() {
  // False only when the in-memory savings exist and their End fails.
  if (!TheRun().sourceSavings || TheRun().sourceSavings->End()) return true;
  NoteOutOfMemory();
  return false;
}

void AccountDatabase(ListHeader* list, const char* name, uint64_t sizeKB,
                     int32_t analyzed) {
  CountDatabase(list, name, sizeKB, analyzed);
  // The database is counted into its block before the store hears of it, with totaldbs as its
  // number.
  RunStore().BeginDatabase({name, sizeKB, analyzed, totaldbs});
}

namespace {

// Hashed once: the database's block, the store and the capture's own
// savings all find repeats by the same fingerprint.
STATUS AccountFingerprinted(RunState& run, const AttachmentEntry& entry,
                            const HashedAttachment& hashed) {
  bool firstInDatabase = true;
  // DatabaseRepeats clears firstInDatabase for a repeat inside this database, and the store then
  // sees that flag.
  STATUS status = run.databaseRepeats->Add(&DbList, hashed, &firstInDatabase);
  if (status == NOERROR) status = run.store->AddFingerprinted(entry, hashed, firstInDatabase);
  // Only attachments at or above XAROMinimum reach the savings; a failed Add there stops the run
  // as ERR_NO_MEMORY.
  if (status == NOERROR && run.sourceSavings &&
      hashed.fingerprint.storedSize >= XAROMinimum &&
      !run.sourceSavings->Add(hashed.fingerprint)) {
    status = ERR_NO_MEMORY;
  }
  return status;
}

// `hashed` is null when the entry was not hashed: a run that counts no
// database block (a capturing run) has no use for it.
STATUS AccountByName(RunState& run, const AttachmentEntry& entry,
                     const HashedAttachment* hashed) {
  bool firstInDatabase = true;
  STATUS status = NOERROR;
  // A capturing run leaves firstInDatabase true, since no block tells repeats apart.
  if (run.databaseBlocksCount) {
    status = hashed != nullptr
                 ? AddHashedEntry(&DbList, &entry, AttachmentTree::Hash(entry, *hashed),
                                  nullptr, &firstInDatabase)
                 : AddEntry(&DbList, &entry, nullptr, &firstInDatabase);
  }
  if (status == NOERROR) {
    status = hashed != nullptr ? run.store->AddFingerprinted(entry, *hashed, firstInDatabase)
                               : run.store->Add(entry, firstInDatabase);
  }
  if (status == NOERROR && run.sourceSavings && entry.storedSize >= XAROMinimum &&
      !run.sourceSavings->Add(hashed != nullptr ? hashed->fingerprint : FingerprintOf(entry))) {
    status = ERR_NO_MEMORY;
  }
  return status;
}

STATUS NotingOutOfMemory(STATUS status) {
  if (status == ERR_NO_MEMORY) NoteOutOfMemory();
  return status;
}

}  // namespace

// The database's block first: the store learns whether the attachment
// repeats one inside its database. Hashed once for the block, the store and
// the capture's own savings.
STATUS AccountAttachment(const AttachmentEntry& entry) {
  RunState& run = TheRun();
  // Counting blocks needs the hash, so it is made once here and the two-argument overload decides
  // the path.
  if (run.databaseBlocksCount) return AccountAttachment(entry, HashAttachment(entry));
  return NotingOutOfMemory(AccountByName(run, entry, nullptr));
}

STATUS AccountAttachment(const AttachmentEntry& entry, const HashedAttachment& hashed) {
  RunState& run = TheRun();
  // A DatabaseRepeats set exists only for kByFingerprint; kByName takes the by-name path with the
  // hash.
  return NotingOutOfMemory(run.databaseRepeats ? AccountFingerprinted(run, entry, hashed)
                                               : AccountByName(run, entry, &hashed));
}

void EndAccountedDatabase(const ListHeader& list) {
  // Cleared before the store's EndDatabase, so the next database starts with no repeats.
  if (TheRun().databaseRepeats) TheRun().databaseRepeats->Clear();
  RunStore().EndDatabase(list);
}

STATUS SettleRunAccounting() {
  auto figures = std::make_shared<RunWideFigures>();
  const STATUS status = RunStore().Settle(figures.get());
  if (status == ERR_NO_MEMORY) NoteOutOfMemory();
  // On failure AllDbList keeps no store figures and runWide stays null.
  if (status != NOERROR) return status;
  // Only present when the store does not count sources, so this never overwrites the store's own
  // list.
  if (TheRun().sourceSavings) figures->sources = TheRun().sourceSavings->Sources();
  ApplyRunWideFigures(*figures);
  TheRun().runWide = std::move(figures);
  return NOERROR;
}

const RunWideFigures* SettledRunWideFigures() { return TheRun().runWide.get(); }

StoreFacts RunStoreFacts() {
  const RunState& run = TheRun();
  return run.store ? run.store->Facts() : StoreFacts{};
}
