// A clean stop on SIGINT or SIGTERM: the first signal asks the run to end
// at its next attachment with what it has read so far (summary, run record,
// capture ended at a whole record, the server's tables dropped); a second
// one stops the process at once.
#ifndef XAROEST_CORE_OUTPUT_STOP_SIGNAL_H_
#define XAROEST_CORE_OUTPUT_STOP_SIGNAL_H_

#include "platform/kavel_types.h"

// What a search callback or a reader returns to end its loop on a stop;
// the library itself never returns it.
inline constexpr STATUS kStoppedBySignal = static_cast<STATUS>(0x3f5a);

// For the run's duration; Remove restores what was there before.
void InstallStopHandlers();
void RemoveStopHandlers();

// Whether a stop was asked for, and by which signal (0: none).
bool StopRequested();
int StopSignal();

#endif  // XAROEST_CORE_OUTPUT_STOP_SIGNAL_H_
