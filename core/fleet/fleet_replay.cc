/*
 * Rebuilds a fleet run's report from its ClickHouse tables as though the servers' capture files
 * were read one after another. ReadFleetServers folds the event rows, sorted by server and time,
 * into one FleetServer per server: its newest start and the latest state of that attempt.
 * ReplayFleetDatabases then fetches the database rows of exactly those attempts into a temporary
 * file, sorted in the servers' order. It walks the file and the server list together, opening a
 * source per server, replaying its rows as databases and reporting its errors and unfinished
 * state. The globals firstdb and FirstHeader carry the capture reader's per-file and per-run state
 * across these calls.
 */
#include "core/fleet/fleet_replay.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/capture/capture_reader.h"
#include "core/clickhouse/row_file.h"
#include "core/output/console_output.h"
#include "core/output/progress.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/store/run_accounting.h"

namespace {

// Closing a tmpfile stream also removes the file, so the fetched rows last only as long as the
// TemporaryFile.
struct ClosedFile {
  void operator()(FILE* file) const { std::fclose(file); }
};
using TemporaryFile = std::unique_ptr<FILE, ClosedFile>;

// Comma-separated attempt numbers, used both in the IN filter and in indexOf to order rows as
// `servers` is ordered; attempts 7 then 3 give "7, 3".
std::string AttemptList(const std::vector<FleetServer>& servers) {
  std::string text;
  for (const FleetServer& s : servers) {
    text += (text.empty() ? "" : ", ") + std::to_string(s.attempt);
  }
  return text;
}

// Each server's newest start, then that attempt's last word.
void AddEvent(const FleetEvent& event, std::vector<FleetServer>* servers,
              std::vector<uint64_t>* startedAt) {
  // Events arrive sorted by server, so a new name always starts a new entry; startedAt grows with
  // servers, one slot per entry.
  if (servers->empty() || servers->back().name != event.server) {
    FleetServer fresh;
    fresh.name = event.server;
    servers->push_back(fresh);
    startedAt->push_back(0);
  }
  FleetServer& server = servers->back();
  if (event.event == kFleetStarted) {
    // A start older than the one already taken is ignored; with rows sorted by atMicros the newest
    // start wins, and a tie on atMicros goes to the later row, the larger attempt.
    if (server.attempt != 0 && event.atMicros < startedAt->back()) return;
    // A newer start replaces the whole entry, so an earlier attempt's errors and detail never
    // carry into it.
    server = {event.server, event.attempt, kFleetStarted, event.percent, 0, ""};
    startedAt->back() = event.atMicros;
  } else if (event.attempt == server.attempt) {
    server.state = event.event;
    server.databaseErrors = event.databaseErrors;
    server.detail = event.detail;
  }
}

void ReplayDatabase(const FleetDatabase& d, ScanRequest* request) {
  totaldbs += 1;
  // firstdb is 0 once a database of this server has been replayed, so the previous database is
  // closed before the next is named; after each server ReplayFleetDatabases sets it back to 1.
  if (firstdb == 0) CloseCaptureDatabase(request);
  CopyBounded(request->name, d.path.c_str(), sizeof(request->name));
  AccountDatabase(&DbList, request->name, d.sizeKB, d.analyzed);
  BlockFiguresOf(d, &DbList);
  firstdb = 0;
  AddProgress(1, d.numFiles);
}

// What a capture's footer says, or its missing footer: the databases the
// server could not read, and a server that did not finish.
void EndReplayedServer(const FleetServer& server) {
  DSI.dbErrors += server.databaseErrors;
  if (server.databaseErrors != 0) {
    NoteUnread(UnreadKind::kDatabase, server.name.c_str(), NOERROR, server.databaseErrors);
  }
  // Only a server that did not finish is named as unread; its database errors were counted above
  // whatever its state.
  if (server.state == kFleetFinished) return;
  const std::string shown = ShownText(server.name.c_str());
  if (server.state == kFleetStarted) {
    ConsoleOut("Server %s has not finished sending: its figures may be incomplete\n",
               shown.c_str());
  } else {
    ConsoleOut("Server %s %s while sending%s%s: its figures are incomplete\n", shown.c_str(),
               server.state == kFleetInterrupted ? "was interrupted" : "failed",
               server.detail.empty() ? "" : ": ",
               ShownText(server.detail.c_str()).c_str());
  }
  NoteUnread(UnreadKind::kServer, server.name.c_str(), ERR_FILE_INCOMPLETE);
}

}  // namespace

bool ReadFleetServers(const ClickHouseHttp& server, const FleetTables& tables,
                      std::vector<FleetServer>* servers, std::string* error) {
  std::string exists;
  if (!server.Run("EXISTS TABLE " + tables.servers + " FORMAT TSV",
                  [&exists](const char* bytes, size_t size) {
                    exists.append(bytes, size);
                    return true;
                  },
                  error)) {
    return false;
  }
  // Any answer but "1\n" means no server has streamed into the run: an empty list, not an error.
  if (exists != "1\n") return true;
  std::string rows;
  if (!server.Run("SELECT " + FleetEventColumns() + " FROM " + tables.servers +
                      " ORDER BY server, atMicros, attempt FORMAT RowBinary",
                  [&rows](const char* bytes, size_t size) {
                    rows.append(bytes, size);
                    return true;
                  },
                  error)) {
    return false;
  }
  RowBinaryReader reader(rows.data(), rows.size());
  std::vector<uint64_t> startedAt;
  while (!reader.AtEnd()) {
    FleetEvent event;
    if (!ReadFleetEvent(&reader, &event)) {
      *error = "unexpected answer to the query of the fleet's servers";
      return false;
    }
    AddEvent(event, servers, &startedAt);
  }
  // A server whose start never arrived has no attempt to read.
  std::erase_if(*servers, [](const FleetServer& s) { return s.attempt == 0; });
  return true;
}

bool ReplayFleetDatabases(ScanRequest* request, const ClickHouseHttp& server,
                          const FleetTables& tables, const std::vector<FleetServer>& servers,
                          std::string* error) {
  TemporaryFile file(std::tmpfile());
  if (!file) {
    *error = "no temporary file for the fleet's databases";
    return false;
  }
  FILE* into = file.get();
  const std::string attempts = AttemptList(servers);
  // Rows go to the file rather than memory; the callback returns false when a write falls short,
  // which stops the query.
  if (!server.Run("SELECT " + FleetDatabaseColumns() + " FROM " + tables.databases +
                      " WHERE attempt IN (" + attempts + ") ORDER BY indexOf([" + attempts +
                      "], attempt), db FORMAT RowBinary",
                  [into](const char* bytes, size_t size) {
                    return std::fwrite(bytes, 1, size, into) == size;
                  },
                  error)) {
    return false;
  }
  // Flushed before rewinding so RowFile reads back every byte written.
  if (std::fflush(into) != 0) {
    *error = "the fleet's databases could not be kept";
    return false;
  }
  std::rewind(into);
  RowFile rows(into);
  FleetDatabase d;
  // pending says whether d holds a row not yet replayed; reading one ahead lets each server's loop
  // stop at the first row of the next attempt.
  bool pending = rows.Next([&d](RowBinaryReader* r) { return ReadFleetDatabase(r, &d); });
  for (const FleetServer& s : servers) {
    BeginSourceSavings(s.name.c_str());
    BeginCaptureSource(s.name.c_str());
    // Only the run's first server sets the request's percent.
    if (FirstHeader != 0) {
      request->percent = s.percent;
      FirstHeader = 0;
    }
    // Rows are sorted by the position of their attempt in `servers`, then by db, so each server's
    // rows are contiguous and come in turn: with "7, 3" every row of 7 comes first.
    for (; pending && d.attempt == s.attempt;
         pending = rows.Next([&d](RowBinaryReader* r) { return ReadFleetDatabase(r, &d); })) {
      ReplayDatabase(d, request);
    }
    // Closes the server's last database; firstdb = 1 then tells the next server's first database
    // that nothing is open.
    CloseCaptureDatabase(request);
    firstdb = 1;
    EndReplayedServer(s);
  }
  return true;
}
