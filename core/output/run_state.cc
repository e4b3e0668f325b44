#include "core/output/run_state.h"

#include <new>

namespace {

// Made in place and never destroyed at exit: a fresh state allocates
// nothing, so that a run that ran out of memory can still end cleanly, and
// no store is ended after the process has begun to tear itself down.
alignas(RunState) unsigned char g_storage[sizeof(RunState)];

}  // namespace

RunState* run_state_internal::current = new (g_storage) RunState();

void NewRunState() {
  RunState*& run = run_state_internal::current;
  // The store may still use the run's other state while it ends (a worker
  // thread joined, a server's tables dropped).
  run->store.reset();
  run->~RunState();
  run = new (g_storage) RunState();
}
