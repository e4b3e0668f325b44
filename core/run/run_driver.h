#ifndef XAROEST_CORE_RUN_RUN_DRIVER_H_
#define XAROEST_CORE_RUN_RUN_DRIVER_H_

#include "platform/kavel_types.h"

// One whole run of the estimator over the command line.
STATUS XAROEstMain(int argc, char** argv);

// How the last run ended, for the process's exit code.
enum class RunEnding {
  kWhole,        // read everything it was asked to read
  kPartial,      // completed, but something asked for could not be read
  kInterrupted,  // stopped by a signal
  kSettingUnusable,  // a setting could not be used: the run did not start
};
RunEnding LastRunEnding();
// The signal that stopped the last run (kInterrupted only).
int LastRunSignal();

#endif  // XAROEST_CORE_RUN_RUN_DRIVER_H_
