// What a run learns of each database, kept for the machine-readable run
// record (-j) only when one was asked for.
#ifndef XAROEST_CORE_OUTPUT_RUN_RECORD_H_
#define XAROEST_CORE_OUTPUT_RUN_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kavel_types.h"

struct DatabaseRecord {
  std::string path;
  STATUS status = NOERROR;  // the open or search error, if any
  bool analyzed = false;    // false: skipped by sampling (or failed)
  uint64_t sizeKB = 0;
  uint64_t newSizeKB = 0;
  uint64_t attachments = 0;
  uint64_t duplicates = 0;
  uint64_t distinct = 0;
  uint64_t storedKB = 0;
  uint64_t duplicateStoredKB = 0;
  uint64_t distinctStoredKB = 0;
};

void EnableRunRecord();
bool RunRecordEnabled();

// "directory", "database", "list", "capture" or "capture list".
void RecordRunMode(const char* mode);
const std::string& RecordedRunMode();

void RecordDatabase(DatabaseRecord record);
void RecordDatabaseError(const char* path, STATUS status);
const std::vector<DatabaseRecord>& RecordedDatabases();

// Part of ResetRun (core/run/run_reset.h), which callers use instead.
void ResetRunRecord();

#endif  // XAROEST_CORE_OUTPUT_RUN_RECORD_H_
