/*
 * Records every lock and unlock of an item value in one process-wide log, and flags next-item
 * queries and note closes made while any value is still held. Each wrapped call goes to its
 * __wrap_ function, which updates the shared log and the per-pool hold counts and then forwards to
 * the matching __real_ function. The log and the counts are reset only by StartLockLog, so it must
 * be called before the calls to be watched.
 */
#include "tests/scan/library_call_log.h"

#include <map>

#include "platform/kavel.h"

namespace xaroest_test {
namespace {

LockLog g_log;
// Hold count per pool handle; an unlocked pool stays in the map at zero, which is why an unlock
// also treats a zero count as not locked.
std::map<DHANDLE, int> g_held;

// Sums over all pools, so two locks of one pool and one of another give 3.
int HeldCount() {
  int held = 0;
  for (const auto& [pool, count] : g_held) held += count;
  return held;
}

void ExpectNothingLocked(const char* call) {
  if (HeldCount() != 0)
    g_log.faults.push_back(std::string(call) + " with a value locked");
}

}  // namespace

void StartLockLog() {
  g_log = LockLog{};
  g_held.clear();
}

const LockLog& CurrentLockLog() { return g_log; }

}  // namespace xaroest_test

using xaroest_test::ExpectNothingLocked;
using xaroest_test::g_held;
using xaroest_test::g_log;
using xaroest_test::HeldCount;

extern "C" {

void* __real_OSLockObject(DHANDLE pool);
KBOOL __real_OSUnlockObject(DHANDLE pool);
STATUS __real_QDXItemInfoNext(NOTEHANDLE note, BlockRef previousItem, const char* name,
                              uint16_t nameLength, BlockRef* item, uint16_t* dataType,
                              BlockRef* value, uint32_t* valueLength);
STATUS __real_QDXNoteClose(NOTEHANDLE note);

void* __wrap_OSLockObject(DHANDLE pool) {
  // Only a lock that returns an address is counted; a failed lock is not held, so a later unlock
  // of that pool is recorded as a fault.
  void* address = __real_OSLockObject(pool);
  if (address != nullptr) {
    ++g_log.locks;
    ++g_held[pool];
    if (HeldCount() > g_log.mostHeldAtOnce) g_log.mostHeldAtOnce = HeldCount();
  }
  return address;
}

KBOOL __wrap_OSUnlockObject(DHANDLE pool) {
  // The unlock is counted and forwarded even when it is flagged, so the library gets the same
  // calls it would get without the log.
  ++g_log.unlocks;
  auto held = g_held.find(pool);
  if (held == g_held.end() || held->second == 0) {
    g_log.faults.push_back("unlock of a value that is not locked");
  } else {
    --held->second;
  }
  return __real_OSUnlockObject(pool);
}

STATUS __wrap_QDXItemInfoNext(NOTEHANDLE note, BlockRef previousItem, const char* name,
                              uint16_t nameLength, BlockRef* item, uint16_t* dataType,
                              BlockRef* value, uint32_t* valueLength) {
  ExpectNothingLocked("next item query");
  return __real_QDXItemInfoNext(note, previousItem, name, nameLength, item, dataType,
                                value, valueLength);
}

STATUS __wrap_QDXNoteClose(NOTEHANDLE note) {
  ExpectNothingLocked("document close");
  return __real_QDXNoteClose(note);
}

}  // extern "C"
