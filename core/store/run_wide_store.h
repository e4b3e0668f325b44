// Where a run keeps its distinct attachments: the run-wide side of the
// accounting, in the style of an aggregate function's state. The driver
// makes one store per run before the first database (core/run/
// run_wide_store_choice.cc is the only place that knows which) and the run
// state drops it at the run's end; the rest of the core never asks which
// one it has.
//
// Life of a store, all on the run's thread:
//   BeginSource?  BeginDatabase  Add*  EndDatabase  ...  Settle  Visit?  ~
// Databases arrive in run order; an attachment belongs to the database
// begun last (or, in a capture, to the next one when none was begun yet).
#ifndef XAROEST_CORE_STORE_RUN_WIDE_STORE_H_
#define XAROEST_CORE_STORE_RUN_WIDE_STORE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/stats/attachment_fingerprint.h"
#include "core/stats/share_halves.h"
#include "core/store/run_wide_figures.h"
#include "core/stats/stats.h"

// A database as it starts: named, sized and sampled.
struct DatabaseStart {
  const char* path;
  uint64_t sizeKB;
  int32_t analyzed;
  uint64_t number;  // totaldbs when it started
};

// The first failure of a store; later calls are then no-ops, and Settle
// returns the same status.
struct StoreFailure {
  STATUS status = NOERROR;
  std::string line;  // for the console, whole; empty for a lack of memory
};

// Where the store keeps the run's rows outside this process, for the run
// record; empty for a store in memory.
struct StoreFacts {
  std::string runId;
  std::string attachmentTable;
  std::string databaseTable;
  bool tablesKept = false;
};

using NodeVisitor = std::function<void(const AttachmentNode&)>;

// A store's distinct attachments in walk order, for two threads to visit.
struct TwoThreadWalk {
  size_t size;  // attachments in the walk
  // Visits positions [begin, end) of the walk; callable from both threads.
  std::function<void(size_t begin, size_t end, const NodeVisitor& visit)> visitRange;
  // Runs work(0, context) on the second thread and work(1, context) on
  // this one.
  ShareHalves share;
};

class RunWideStore {
 public:
  virtual ~RunWideStore() = default;

  // The capture file whose records follow (a capture list's next entry).
  virtual void BeginSource(const char* /*file*/) {}
  // A merged analysis counts each source's own savings. A store that counts
  // them itself says so, and is then told each source's listed name just
  // before its BeginSource; its Settle fills `RunWideFigures::sources`.
  // Otherwise they are counted in memory beside the store.
  virtual bool CountsSources() { return false; }
  virtual void NameSource(const std::string& /*listedName*/) {}
  // Whether the reading of what follows keeps the second core busy itself
  // (a capture file read ahead on a thread of its own); a store that
  // counts on a thread of its own may then count on the run's thread.
  virtual void ReadingUsesSecondCore(bool /*uses*/) {}
  virtual void BeginDatabase(const DatabaseStart& database) = 0;
  // One attachment, in arrival order; `firstInDatabase` is false for a
  // repeat inside its database. Returns 0, or the first failure's status
  // (ERR_NO_MEMORY when memory ran out).
  virtual STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) = 0;
  // The same, hashed already (core/stats/attachment_fingerprint.h): a
  // store that counts fingerprints reads `hashed` instead of hashing again,
  // and not the entry.
  virtual STATUS AddFingerprinted(const AttachmentEntry& entry,
                                  const HashedAttachment& /*hashed*/,
                                  bool firstInDatabase) {
    return Add(entry, firstInDatabase);
  }
  // The end of a database, with its own block's figures.
  virtual void EndDatabase(const ListHeader& database) = 0;
  // The run-wide figures. Called exactly once, after the last Add.
  virtual STATUS Settle(RunWideFigures* figures) = 0;
  // The distinct attachments in walk order (ascending key; among equal
  // keys the most recently first met first). Only a store that keeps names
  // visits any; after Settle, at most once.
  virtual void Visit(const NodeVisitor& visit) = 0;
  // The same walk, its visits shared by two threads when the store has a
  // second one idle: calls `use` once with the walk and returns true; else
  // returns false, having visited nothing, and the caller calls Visit.
  virtual bool VisitOnTwoThreads(const std::function<void(const TwoThreadWalk&)>& /*use*/) {
    return false;
  }
  virtual const StoreFailure& Failure() const = 0;
  virtual StoreFacts Facts() const { return {}; }
};

#endif  // XAROEST_CORE_STORE_RUN_WIDE_STORE_H_
