/*
 * Defines the fleet tables' names, the statements that make them, and the RowBinary layouts of
 * event rows and database rows, so a streaming server and the reading run share one column order.
 * Each row kind has a column-list builder (typed for CREATE, names alone otherwise), an Append
 * that writes fields in that order and a Read that reads them back in it. The kFigures table of
 * member pointers drives a database row's figure columns, its encoding, its decoding and its copy
 * to and from a ListHeader block.
 */
#include "core/fleet/fleet_tables.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "core/clickhouse/run_wide_queries.h"

namespace {

// Compression columns are named compression0, compression1 and so on, one per type index.
std::string CompressionColumn(int type) { return "compression" + std::to_string(type); }

using Column = std::pair<const char*, const char*>;  // name, type

// "name Type, ..." for CREATE TABLE, or the names alone for SELECT.
std::string ColumnList(std::initializer_list<Column> columns, bool typed) {
  std::string text;
  for (const auto& [name, type] : columns) {
    // Every column after the first is preceded by ", "; with typed set, {"db", "UInt32"} gives "db
    // UInt32".
    text += (text.empty() ? "" : ", ") + std::string(name) + (typed ? std::string(" ") + type : "");
  }
  return text;
}

std::string EventColumns(bool typed) {
  // This order must match AppendFleetEvent and ReadFleetEvent field by field, because RowBinary
  // rows carry no column names.
  return ColumnList({{"attempt", "UInt32"},
                     {"server", "String"},
                     {"event", "String"},
                     {"atMicros", "UInt64"},
                     {"percent", "UInt16"},
                     {"databaseErrors", "UInt64"},
                     {"detail", "String"}},
                    typed);
}

// A database's figures, each as its row holds it and as its block does, in
// the order of their columns.
struct Figure {
  const char* column;
  // Member pointers let one loop reach the same figure in a FleetDatabase row and in a ListHeader
  // block.
  uint64_t FleetDatabase::*row;
  uint64_t ListHeader::*block;
};
// A figure added here gets its UInt64 column, its place in the row's encoding and decoding, and
// its copy in both directions between block and row.
constexpr Figure kFigures[] = {
    {"numFiles", &FleetDatabase::numFiles, &ListHeader::numFiles},
    {"numCounted", &FleetDatabase::numCounted, &ListHeader::numCounted},
    {"numDups", &FleetDatabase::numDups, &ListHeader::numDups},
    {"storedKB", &FleetDatabase::storedKB, &ListHeader::storedKB},
    {"dupStoredKB", &FleetDatabase::dupStoredKB, &ListHeader::dupStoredKB},
    {"uniqueStoredKB", &FleetDatabase::uniqueStoredKB, &ListHeader::uniqueStoredKB},
};

std::string DatabaseColumns(bool typed) {
  std::string text = ColumnList({{"attempt", "UInt32"},
                                 {"db", "UInt32"},
                                 {"path", "String"},
                                 {"sizeKB", "UInt32"},
                                 {"analyzed", "Int32"}},
                                typed);
  // After the five fixed columns come the figures in kFigures order, then one column per
  // compression type, all of them UInt64.
  for (const Figure& figure : kFigures) {
    text += ", " + std::string(figure.column) + (typed ? " UInt64" : "");
  }
  for (int type = 0; type < kCompressionTypes; ++type) {
    text += ", " + CompressionColumn(type) + (typed ? " UInt64" : "");
  }
  return text;
}

bool ReadString(RowBinaryReader* reader, std::string* text) {
  const char* bytes = nullptr;
  size_t size = 0;
  // When the read fails, text is left as it was.
  if (!reader->ReadString(&bytes, &size)) return false;
  text->assign(bytes, size);
  return true;
}

void Append(std::vector<char>* row, const std::string& text) {
  AppendString(row, text.data(), text.size());
}

}  // namespace

bool ValidServerName(const std::string& name) {
  // Length is counted in bytes, so a name of multibyte characters reaches kServerNameMax sooner;
  // bytes from 0x80 up pass, and only control bytes and DEL are refused.
  if (name.empty() || name.size() > kServerNameMax) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The run's name goes into each table name unchanged: run "r1" gives xaroest_fleet_r1_attachments.
FleetTables::FleetTables(const std::string& run)
    : attachments("xaroest_fleet_" + run + "_attachments"),
      databases("xaroest_fleet_" + run + "_databases"),
      servers("xaroest_fleet_" + run + "_servers") {}

// Every attempt of every server makes them if they are not there: servers
// start in any order. Attachment rows are only appended and grouped, so no
// sort order is kept up while they arrive.
bool MakeFleetTables(const ClickHouseHttp& server, const FleetTables& tables,
                     std::string* error) {
  const std::string make = "CREATE TABLE IF NOT EXISTS ";
  // The && chain stops at the first statement the server refuses, with error set by that call, and
  // tables made before it stay; IF NOT EXISTS leaves an existing table's layout as it is.
  return server.Run(make + tables.attachments + kSlimColumns +
                        " ENGINE = MergeTree() ORDER BY tuple()",
                    nullptr, error) &&
         server.Run(make + tables.databases + " (" + DatabaseColumns(true) +
                        ") ENGINE = MergeTree() ORDER BY (attempt, db)",
                    nullptr, error) &&
         server.Run(make + tables.servers + " (" + EventColumns(true) +
                        ") ENGINE = MergeTree() ORDER BY (server, atMicros)",
                    nullptr, error);
}

std::string FleetEventColumns() { return EventColumns(false); }

void AppendFleetEvent(std::vector<char>* row, const FleetEvent& event) {
  // Field widths come from FleetEvent's member types, in EventColumns order.
  AppendInteger(row, event.attempt);
  Append(row, event.server);
  Append(row, event.event);
  AppendInteger(row, event.atMicros);
  AppendInteger(row, event.percent);
  AppendInteger(row, event.databaseErrors);
  Append(row, event.detail);
}

bool ReadFleetEvent(RowBinaryReader* reader, FleetEvent* event) {
  // Reading stops at the first field that fails, leaving event partly filled.
  return reader->Read(&event->attempt) && ReadString(reader, &event->server) &&
         ReadString(reader, &event->event) && reader->Read(&event->atMicros) &&
         reader->Read(&event->percent) && reader->Read(&event->databaseErrors) &&
         ReadString(reader, &event->detail);
}

std::string FleetDatabaseColumns() { return DatabaseColumns(false); }

void AppendFleetDatabase(std::vector<char>* row, const FleetDatabase& d) {
  AppendInteger(row, d.attempt);
  AppendInteger(row, d.db);
  Append(row, d.path);
  AppendInteger(row, d.sizeKB);
  AppendInteger(row, d.analyzed);
  for (const Figure& figure : kFigures) AppendInteger(row, d.*figure.row);
  for (uint64_t count : d.perCompression) AppendInteger(row, count);
}

bool ReadFleetDatabase(RowBinaryReader* reader, FleetDatabase* d) {
  bool ok = reader->Read(&d->attempt) && reader->Read(&d->db) && ReadString(reader, &d->path) &&
            reader->Read(&d->sizeKB) && reader->Read(&d->analyzed);
  // Once a read fails, ok stays false and && skips every later read.
  for (const Figure& figure : kFigures) ok = ok && reader->Read(&(d->*figure.row));
  for (uint64_t& count : d->perCompression) ok = ok && reader->Read(&count);
  return ok;
}

void BlockFiguresInto(const ListHeader& block, FleetDatabase* database) {
  // Only the kFigures fields and perCompression are copied; attempt, db, path, sizeKB and analyzed
  // are left to the caller.
  for (const Figure& figure : kFigures) database->*figure.row = block.*figure.block;
  std::copy(std::begin(block.perCompression), std::end(block.perCompression),
            database->perCompression);
}

void BlockFiguresOf(const FleetDatabase& database, ListHeader* block) {
  // The reverse copy touches only the same fields of block and leaves its others as they were.
  for (const Figure& figure : kFigures) block->*figure.block = database.*figure.row;
  std::copy(std::begin(database.perCompression), std::end(database.perCompression),
            block->perCompression);
}
