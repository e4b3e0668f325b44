// What a run learns of each database, kept for the machine-readable run
// record (-j) only when one was asked for.
#ifndef XAROEST_CORE_OUTPUT_RUN_RECORD_H_
#define XAROEST_CORE_OUTPUT_RUN_RECORD_H_

#include <chrono>
#include <string>
#include <vector>

#include "core/output/run_state.h"
#include "platform/kavel_types.h"

void EnableRunRecord();
bool RunRecordEnabled();

// "directory", "database", "list", "capture" or "capture list".
void RecordRunMode(const char* mode);
const std::string& RecordedRunMode();

void RecordRunStart();
std::chrono::system_clock::time_point RecordedRunStart();
void RecordScanned(const std::string& what);
const std::vector<std::string>& RecordedScanned();

void RecordDatabase(DatabaseRecord record);
void RecordDatabaseError(const char* path, STATUS status);
const std::vector<DatabaseRecord>& RecordedDatabases();

#endif  // XAROEST_CORE_OUTPUT_RUN_RECORD_H_
