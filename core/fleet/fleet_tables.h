// A fleet run's tables on its ClickHouse server, shared by every server
// that streams into the run and by the run that reads them back:
//   _attachments  slim rows; a row's database is its attempt (high 32 bits)
//                 and the database's number in that attempt's scan
//   _databases    one row per database: name, size, sample flag and the
//                 figures of its own block
//   _servers      events of each attempt: started, then finished, failed
//                 or interrupted
// An attempt is one capturing run of one server; a server that runs again
// starts a new attempt, and the newest one is the server's. The rows'
// layouts are here only, for the writer and the reader alike.
#ifndef XAROEST_CORE_FLEET_FLEET_TABLES_H_
#define XAROEST_CORE_FLEET_FLEET_TABLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/clickhouse/row_binary.h"
#include "core/stats/stats.h"

// The events an attempt writes to the servers table.
inline constexpr const char* kFleetStarted = "started";
inline constexpr const char* kFleetFinished = "finished";
inline constexpr const char* kFleetFailed = "failed";
inline constexpr const char* kFleetInterrupted = "interrupted";

// Server names are labels in the report: printable, without line ends.
inline constexpr size_t kServerNameMax = 64;
bool ValidServerName(const std::string& name);

// A fleet run's name becomes part of its table names: ValidClickHouseName
// (core/clickhouse/clickhouse_store.h) checks it.

struct FleetTables {
  explicit FleetTables(const std::string& run);
  std::string attachments;
  std::string databases;
  std::string servers;
};

// Makes the tables that do not exist yet. False with `error` set when the
// server refuses.
bool MakeFleetTables(const ClickHouseHttp& server, const FleetTables& tables,
                     std::string* error);

struct FleetEvent {
  uint32_t attempt = 0;
  std::string server;
  std::string event;
  uint64_t atMicros = 0;  // the sender's clock
  uint16_t percent = 0;   // the sample's percentage, as a capture's header has it
  uint64_t databaseErrors = 0;
  std::string detail;  // why it failed
};
std::string FleetEventColumns();
void AppendFleetEvent(std::vector<char>* row, const FleetEvent& event);
bool ReadFleetEvent(RowBinaryReader* reader, FleetEvent* event);

// A database as a capture of it reads back: its path as the capture
// writes it, its size in 32-bit KB, and its own block's figures.
struct FleetDatabase {
  uint32_t attempt = 0;
  uint32_t db = 0;  // from 1, in the order the server scanned them
  std::string path;
  uint32_t sizeKB = 0;
  int32_t analyzed = 0;
  uint64_t numFiles = 0;
  uint64_t numCounted = 0;
  uint64_t numDups = 0;
  uint64_t storedKB = 0;
  uint64_t dupStoredKB = 0;
  uint64_t uniqueStoredKB = 0;
  uint64_t perCompression[kCompressionTypes] = {};
};
std::string FleetDatabaseColumns();
void AppendFleetDatabase(std::vector<char>* row, const FleetDatabase& database);
bool ReadFleetDatabase(RowBinaryReader* reader, FleetDatabase* database);

// A database's own block's figures into its row, and back.
void BlockFiguresInto(const ListHeader& block, FleetDatabase* database);
void BlockFiguresOf(const FleetDatabase& database, ListHeader* block);

#endif  // XAROEST_CORE_FLEET_FLEET_TABLES_H_
