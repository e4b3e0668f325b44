/*
 * Starts a new run state first, then resets records and globals.
 */
#include "core/run/run_reset.h"

#include "core/output/run_globals.h"
#include "core/output/run_state.h"
#include "core/stats/stats.h"

void ResetRun() {
  NewRunState();
  ResetRunRecords();
  ResetRunGlobals();
}
