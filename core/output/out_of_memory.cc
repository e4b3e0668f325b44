#include "core/output/out_of_memory.h"

namespace {

bool g_outOfMemory = false;

}  // namespace

void NoteOutOfMemory() { g_outOfMemory = true; }

bool OutOfMemory() { return g_outOfMemory; }

void ResetOutOfMemory() { g_outOfMemory = false; }
