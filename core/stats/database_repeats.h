// The repeats inside one database, found by fingerprint: what a database's
// own block needs when no one prints its attachments by name (every run
// without -v). A set of the database's distinct fingerprints, 16 bytes
// each, in place of a tree that keeps every name; emptied when the
// database ends and reused by the next.
#ifndef XAROEST_CORE_STATS_DATABASE_REPEATS_H_
#define XAROEST_CORE_STATS_DATABASE_REPEATS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stats/attachment_fingerprint.h"
#include "core/stats/stats.h"

class DatabaseRepeats {
 public:
  DatabaseRepeats();
  ~DatabaseRepeats();
  DatabaseRepeats(const DatabaseRepeats&) = delete;
  DatabaseRepeats& operator=(const DatabaseRepeats&) = delete;

  // Counts the attachment in `list` as AddEntry does, finding a repeat by
  // its fingerprint; `isNew` is set to whether it was counted and new to
  // the database. Returns 0, or ERR_NO_MEMORY (with the run's out-of-memory
  // flag set) when a new one could not be kept; it still counts as new.
  STATUS Add(ListHeader* list, const HashedAttachment& attachment, bool* isNew);

  // Forgets the database's fingerprints, for the next database. A table
  // grown for a very large database is given back.
  void Clear();

  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t low;
    uint64_t high;
  };

  enum class Inserted { kNew, kRepeat, kNoRoom };
  Inserted Insert(const Slot& slot);
  bool Grow(size_t slots);

  std::unique_ptr<Slot[]> slots_;
  // Where each kept fingerprint sits, so that emptying the table after a
  // small database costs as little as that database did.
  std::unique_ptr<uint32_t[]> used_;
  size_t capacity_ = 0;  // a power of two
  size_t size_ = 0;
  // The all-zero fingerprint marks an empty slot; it is kept here instead.
  bool zeroSeen_ = false;
};

#endif  // XAROEST_CORE_STATS_DATABASE_REPEATS_H_
