/*
 * Sets and reads the out-of-memory flag held in the run's outcome.
 */
#include "core/output/out_of_memory.h"

#include "core/output/run_state.h"

void NoteOutOfMemory() { TheRun().outcome.outOfMemory = true; }

bool OutOfMemory() { return TheRun().outcome.outOfMemory; }
