#include "core/output/out_of_memory.h"

#include <atomic>

namespace {

// The run-wide accounting's worker thread may be the one that runs out.
std::atomic<bool> g_outOfMemory{false};

}  // namespace

void NoteOutOfMemory() { g_outOfMemory.store(true, std::memory_order_relaxed); }

bool OutOfMemory() { return g_outOfMemory.load(std::memory_order_relaxed); }

void ResetOutOfMemory() { g_outOfMemory.store(false, std::memory_order_relaxed); }
