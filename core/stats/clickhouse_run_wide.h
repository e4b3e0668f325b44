// The run-wide block's accounting handed to a ClickHouse server, for
// capture analyses too large for one machine's memory: every accepted
// attachment record is streamed to a table of the run's own, and the
// run-wide figures, histogram and (with -v) attachment table are read back
// with SQL. Only the per-database blocks stay in memory.
#ifndef XAROEST_CORE_STATS_CLICKHOUSE_RUN_WIDE_H_
#define XAROEST_CORE_STATS_CLICKHOUSE_RUN_WIDE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/stats/stats.h"

// The XAROEST_CLICKHOUSE setting: the server's HTTP address, or empty.
std::string ClickHouseAddress();

// Creates the run's tables and starts streaming into them. `keepNames`
// reads the run-wide attachment table back when the run settles. Returns
// false once the run has failed (ClickHouseFailure tells why).
bool StartClickHouseRun(const std::string& address, bool keepNames);
bool ClickHouseRunActive();

// The capture file whose records follow, and its databases.
void NoteClickHouseSource(const char* file);
void AddDatabaseToClickHouse(const char* path, uint64_t sizeKB, int32_t analyzed);
// One accepted attachment record, in arrival order.
void AddEntryToClickHouse(const AttachmentEntry& entry);

// Ends the streams and fills AllDbList's figures and the histogram from
// the server, then removes the run's tables unless XAROEST_CLICKHOUSE_KEEP
// is 1. Returns false once the run has failed.
bool SettleClickHouseRun();

// Visits the run-wide distinct attachments in walk order (ascending key,
// the most recently first met first among equal keys), as read back when
// the run settled.
void WalkClickHouseRun(const std::function<void(const AttachmentNode&)>& visit);

// The run's id (its tables are named after it), for the run record.
const std::string& ClickHouseRunId();
std::string ClickHouseAttachmentTable();
std::string ClickHouseDatabaseTable();
bool ClickHouseRunKept();

// The first failure's text, one line; empty while none.
const std::string& ClickHouseFailure();

// Ends the run's use of the server: unfinished streams are ended, the
// tables removed unless kept. The run id and failure stay for the report.
void EndClickHouseRun();

// Part of ResetRunState: a run's tables are removed, nothing is kept.
void ResetClickHouseRun();

#endif  // XAROEST_CORE_STATS_CLICKHOUSE_RUN_WIDE_H_
