#include "core/output/run_record.h"

#include <utility>

namespace {

bool g_enabled = false;
std::string g_mode;
std::vector<DatabaseRecord> g_databases;

}  // namespace

void EnableRunRecord() { g_enabled = true; }

bool RunRecordEnabled() { return g_enabled; }

void RecordRunMode(const char* mode) { g_mode = mode; }

const std::string& RecordedRunMode() { return g_mode; }

void RecordDatabase(DatabaseRecord record) {
  if (g_enabled) g_databases.push_back(std::move(record));
}

void RecordDatabaseError(const char* path, STATUS status) {
  if (!g_enabled) return;
  DatabaseRecord record;
  record.path = path;
  record.status = status;
  g_databases.push_back(std::move(record));
}

const std::vector<DatabaseRecord>& RecordedDatabases() { return g_databases; }

void ResetRunRecord() {
  g_enabled = false;
  g_mode.clear();
  g_databases.clear();
}
