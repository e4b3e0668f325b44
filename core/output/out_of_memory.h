// Once any allocation of a run has failed, the run stops: figures that
// silently miss attachments are worse than none. Every producer checks the
// flag and stops; the driver then prints "Not enough memory to continue"
// and fails the run. The flag is the run's own (core/output/run_state.h)
// and is set and read on the run's thread only.
#ifndef XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_
#define XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_

#include "core/output/run_state.h"

inline void NoteOutOfMemory() { TheRun().outcome.outOfMemory = true; }
inline bool OutOfMemory() { return TheRun().outcome.outOfMemory; }

#endif  // XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_
