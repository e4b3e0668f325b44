#include "core/run/run_reset.h"

#include "core/output/out_of_memory.h"
#include "core/output/output_errors.h"
#include "core/output/run_record.h"
#include "core/output/run_globals.h"
#include "core/stats/stats.h"

void ResetRun() {
  ResetRunState();
  ResetRunGlobals();
  ResetOutputErrors();
  ResetOutOfMemory();
  ResetRunRecord();
}
