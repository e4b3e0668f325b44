/*
 * Keeps the run record's facts in TheRun().record, so NewRunState drops them with the rest of the
 * run. Mode, start time and scanned inputs are stored whether or not the record is enabled;
 * database entries are stored only after EnableRunRecord.
 */
#include "core/output/run_record.h"

#include <utility>

namespace {

RunRecordState& Record() { return TheRun().record; }

}  // namespace

void EnableRunRecord() { Record().enabled = true; }

bool RunRecordEnabled() { return Record().enabled; }

void RecordRunMode(const char* mode) { Record().mode = mode; }

const std::string& RecordedRunMode() { return Record().mode; }

void RecordRunStart() { Record().started = std::chrono::system_clock::now(); }

std::chrono::system_clock::time_point RecordedRunStart() { return Record().started; }

void RecordScanned(const std::string& what) { Record().scanned.push_back(what); }

const std::vector<std::string>& RecordedScanned() { return Record().scanned; }

void RecordDatabase(DatabaseRecord record) {
  if (Record().enabled) Record().databases.push_back(std::move(record));
}

void RecordDatabaseError(const char* path, STATUS status) {
  if (!Record().enabled) return;
  // An error entry has only path and status; analyzed stays false and every size is zero.
  DatabaseRecord record;
  record.path = path;
  record.status = status;
  Record().databases.push_back(std::move(record));
}

const std::vector<DatabaseRecord>& RecordedDatabases() {
  return Record().databases;
}
