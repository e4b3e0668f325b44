// Puts everything a run leaves behind back to its start values, so that
// several runs can share one process (tests, fuzz targets, benchmarks).
#ifndef XAROEST_CORE_RUN_RUN_RESET_H_
#define XAROEST_CORE_RUN_RUN_RESET_H_

// Frees the attachment trees and resets the statistics records, the
// histogram, the file names and streams (open ones are forgotten, not
// closed), and starts a fresh run state (the last run's store ended).
void ResetRun();

#endif  // XAROEST_CORE_RUN_RUN_RESET_H_
