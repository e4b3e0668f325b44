/*
 * Runs the estimator between a start and a shutdown log event, keeping the run's status globally.
 */
#include "entry/xaroest.h"

#include "core/run/run_driver.h"
#include "platform/kavel_runtime.h"

HMODULE hModule = 0;
STATUS XAROLastRunStatus = NOERROR;

STATUS AddInMain(HMODULE module, int argc, char** argv) {
  hModule = module;
  STATUS status = LogEventText("XAROEST: XARO Estimator started", module, 0, 0);
  // When the start cannot be logged, the run is skipped.
  if (status != NOERROR) return status;
  XAROLastRunStatus = XAROEstMain(argc, argv);
  return LogEventText("XAROEST: XARO Estimator shutdown", hModule,
                      XAROLastRunStatus, 0);
}
