// Work split in two halves that may run on two threads at once.
#ifndef XAROEST_CORE_STATS_SHARE_HALVES_H_
#define XAROEST_CORE_STATS_SHARE_HALVES_H_

#include <functional>

// Calls work(0, context) and work(1, context), on two threads at once when
// it has a second one, and returns once both are done.
using ShareHalves = std::function<void(void (*work)(int half, void* context), void* context)>;

// Calls fn(0) and fn(1) through `share`, or one after the other on this
// thread when there is none.
template <typename Fn>
void OnBothHalves(const ShareHalves* share, Fn& fn) {
  if (share == nullptr || !*share) {
    fn(0);
    fn(1);
    return;
  }
  (*share)([](int half, void* context) { (*static_cast<Fn*>(context))(half); }, &fn);
}

#endif  // XAROEST_CORE_STATS_SHARE_HALVES_H_
