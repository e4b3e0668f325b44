// Once any allocation of a run has failed, the run stops: figures that
// silently miss attachments are worse than none. Every producer checks the
// flag and stops; the driver then prints "Not enough memory to continue"
// and fails the run.
#ifndef XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_
#define XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_

void NoteOutOfMemory();
bool OutOfMemory();

// Part of ResetRun (core/run/run_reset.h), which callers use instead.
void ResetOutOfMemory();

#endif  // XAROEST_CORE_OUTPUT_OUT_OF_MEMORY_H_
