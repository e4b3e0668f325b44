// Reading a fleet run back: which attempt is each server's, and each
// server's databases replayed as a list of the servers' captures would
// replay them, so that the fleet's report is that list's.
#ifndef XAROEST_CORE_FLEET_FLEET_REPLAY_H_
#define XAROEST_CORE_FLEET_FLEET_REPLAY_H_

#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/fleet/fleet_tables.h"
#include "core/stats/stats.h"

// A server with its newest attempt: the last event of that attempt says
// how it ended ("started" when it has not).
struct FleetServer {
  std::string name;
  uint32_t attempt = 0;
  std::string state;
  uint16_t percent = 0;
  uint64_t databaseErrors = 0;
  std::string detail;
};

// The run's servers by name. False with `error` set when the server
// cannot be asked; an empty list when no server has streamed into the run.
bool ReadFleetServers(const ClickHouseHttp& server, const FleetTables& tables,
                      std::vector<FleetServer>* servers, std::string* error);

// Each server's databases, in the order `servers` gives: each database's
// block reported and handed to the run's store, the servers' database
// errors counted, and a server that did not finish named as unread. False
// with `error` set when the rows cannot be read.
bool ReplayFleetDatabases(ScanRequest* request, const ClickHouseHttp& server,
                          const FleetTables& tables, const std::vector<FleetServer>& servers,
                          std::string* error);

#endif  // XAROEST_CORE_FLEET_FLEET_REPLAY_H_
