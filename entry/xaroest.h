// The estimator's server-task body and the entry layers above it.
#ifndef XAROEST_ENTRY_XAROEST_H_
#define XAROEST_ENTRY_XAROEST_H_

#include "platform/kavel_types.h"

extern HMODULE hModule;
// The status the run driver returned; the process exit code follows it.
extern STATUS XAROLastRunStatus;

STATUS AddInMain(HMODULE module, int argc, char** argv);
STATUS KavelMain(int argc, char** argv);

#endif  // XAROEST_ENTRY_XAROEST_H_
