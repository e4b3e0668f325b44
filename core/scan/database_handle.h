// The one owner of each database or directory handle that a run opens.
//
// A handle lives in its ScanRequest slot (dbHandle, dirHandle), where the
// search callbacks read it. Whoever opens a handle into a slot guards the
// slot with a ScopedDatabase first; the guard closes the handle exactly
// once, when it goes out of scope or on Close(), and clears the slot.
// Nothing else closes these handles: ScanDb and the callbacks only borrow
// them.
#ifndef XAROEST_CORE_SCAN_DATABASE_HANDLE_H_
#define XAROEST_CORE_SCAN_DATABASE_HANDLE_H_

#include "platform/kavel_db.h"

class ScopedDatabase {
 public:
  explicit ScopedDatabase(DBHANDLE* slot) : slot_(slot) {}
  ~ScopedDatabase() { Close(); }
  ScopedDatabase(const ScopedDatabase&) = delete;
  ScopedDatabase& operator=(const ScopedDatabase&) = delete;

  void Close() {
    if (*slot_ == 0) return;
    QDXDbClose(*slot_);
    *slot_ = 0;
  }

 private:
  DBHANDLE* slot_;
};

#endif  // XAROEST_CORE_SCAN_DATABASE_HANDLE_H_
