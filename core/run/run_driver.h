#ifndef XAROEST_CORE_RUN_RUN_DRIVER_H_
#define XAROEST_CORE_RUN_RUN_DRIVER_H_

#include "platform/kavel_types.h"

// One whole run of the estimator over the command line.
STATUS XAROEstMain(int argc, char** argv);

#endif  // XAROEST_CORE_RUN_RUN_DRIVER_H_
