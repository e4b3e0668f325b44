// Watches the item-value locks that the scan takes through the library.
// The scan test binary is linked with the library's lock, unlock, next-item
// and note-close calls wrapped, so that every call made by the estimator's
// code passes through here on its way to the library.
#ifndef XAROEST_TESTS_SCAN_LIBRARY_CALL_LOG_H_
#define XAROEST_TESTS_SCAN_LIBRARY_CALL_LOG_H_

#include <string>
#include <vector>

namespace xaroest_test {

struct LockLog {
  int locks = 0;
  int unlocks = 0;
  int mostHeldAtOnce = 0;
  // Calls made while a value was still locked, and unlocks of values that
  // were not locked.
  std::vector<std::string> faults;
};

// Clears the log; calls are recorded from here on.
void StartLockLog();
const LockLog& CurrentLockLog();

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SCAN_LIBRARY_CALL_LOG_H_
