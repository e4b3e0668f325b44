#include "core/stats/clickhouse_run_wide.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/clickhouse/row_binary.h"
#include "core/clickhouse/streamed_insert.h"
#include "core/stats/histogram.h"
#include "core/stats/sample_coverage.h"
#include "platform/kavel_os.h"

namespace {

constexpr uint16_t kSettingMax = 4095;
constexpr size_t kRunIdMax = 64;
constexpr size_t kFailureMax = 1024;

struct ClickHouseRun {
  std::unique_ptr<ClickHouseHttp> server;
  std::unique_ptr<StreamedInsert> attachments;
  std::unique_ptr<StreamedInsert> databases;
  std::string runId;
  std::string failure;
  bool active = false;
  bool keepNames = false;
  bool keepTables = false;
  // The shards of a cluster, where the run's local tables are.
  std::string cluster;
  std::vector<std::unique_ptr<ClickHouseHttp>> shards;
  // Each table is removed only when this run made it.
  std::vector<std::pair<const ClickHouseHttp*, std::string>> tablesMade;
  bool settled = false;
  bool settledWell = false;
  uint64_t arrival = 0;
  uint32_t source = 0;
  std::string sourceFile;
  FILE* walk = nullptr;  // the run-wide attachment table, as read back
};

ClickHouseRun& Run() {
  static ClickHouseRun* run = new ClickHouseRun();
  return *run;
}

std::string Setting(const char* name) {
  char value[kSettingMax + 1] = "";
  OSGetEnvironmentString(name, value, kSettingMax);
  return value;
}

bool Fail(const std::string& text) {
  ClickHouseRun& run = Run();
  if (run.failure.empty()) {
    run.failure = FirstLine(text.empty() ? "unknown failure" : text, kFailureMax);
  }
  return false;
}

// Run ids and cluster names become parts of SQL identifiers.
bool ValidName(const std::string& id) {
  if (id.empty() || id.size() > kRunIdMax) return false;
  for (char c : id) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

// Unique among the runs of one server: the start time and the process.
std::string NewRunId() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[48];
  std::strftime(text, sizeof(text), "r%Y%m%d%H%M%S", &parts);
  return std::string(text) + "_" + std::to_string(getpid());
}

bool Execute(const ClickHouseHttp& server, const std::string& statement,
             const ResponseSink& sink = nullptr) {
  std::string error;
  if (server.Run(statement, sink, &error)) return true;
  return Fail(error);
}

bool Execute(const std::string& statement, const ResponseSink& sink = nullptr) {
  return Execute(*Run().server, statement, sink);
}

// The identity of an attachment is (key, name, nameLength, fileSize,
// storedSize); `counted` marks sizes at or above the run's minimum and
// `bucket` is the histogram bucket the run's bounds give.
constexpr const char* kAttachmentColumns =
    " (arrival UInt64, server UInt32, db UInt64, key UInt32, name String,"
    " nameLength UInt32, fileSize UInt32, storedSize UInt32,"
    " compressionType UInt16, counted UInt8, bucket UInt8, sampleGroup UInt8)";
constexpr const char* kIdentity = "key, name, nameLength, fileSize, storedSize";

// The counted attachments grouped by identity, to select from.
std::string CountedByIdentity() {
  return " FROM " + ClickHouseAttachmentTable() + " WHERE counted = 1 GROUP BY " +
         kIdentity;
}

bool MakeTable(const ClickHouseHttp& server, const std::string& name,
               const std::string& definition) {
  if (!Execute(server, "CREATE TABLE " + name + definition)) return false;
  Run().tablesMade.push_back({&server, name});
  return true;
}

// On a cluster, each shard holds its part of the attachments in a local
// table, and a Distributed table on the entry server spreads the rows by a
// hash of their identity: every identity's repeats meet on one shard.
bool MakeAttachmentTables() {
  ClickHouseRun& run = Run();
  const std::string table = ClickHouseAttachmentTable();
  const std::string local = " ENGINE = MergeTree() ORDER BY (key, storedSize)";
  if (run.cluster.empty()) {
    return MakeTable(*run.server, table, kAttachmentColumns + local);
  }
  for (const std::unique_ptr<ClickHouseHttp>& shard : run.shards) {
    if (!MakeTable(*shard, table + "_local", kAttachmentColumns + local)) return false;
  }
  return MakeTable(*run.server, table,
                   kAttachmentColumns + std::string(" ENGINE = Distributed(") +
                       run.cluster + ", currentDatabase(), " + table + "_local, cityHash64(" +
                       kIdentity + "))");
}

bool MakeTables() {
  return MakeAttachmentTables() &&
         MakeTable(*Run().server, ClickHouseDatabaseTable(),
                   " (server UInt32, file String, db UInt64, path String,"
                   " sizeKB UInt64, analyzed Int32)"
                   " ENGINE = MergeTree() ORDER BY (server, db)");
}

// Removes every table the run made, the last made first; none it did not
// make. With `checked`, a failure fails the run; else it is best effort,
// for a run that has failed already.
bool DropTables(bool checked) {
  ClickHouseRun& run = Run();
  if (run.keepTables) return true;
  bool ok = true;
  while (!run.tablesMade.empty()) {
    const auto [server, name] = run.tablesMade.back();
    run.tablesMade.pop_back();
    std::string error;
    if (!server->Run("DROP TABLE IF EXISTS " + name, nullptr, &error) && checked) {
      ok = Fail(error);
    }
  }
  return ok;
}

bool FinishInsert(std::unique_ptr<StreamedInsert>* insert) {
  if (!*insert) return true;
  std::string error;
  const bool ok = (*insert)->Finish(&error);
  insert->reset();
  return ok || Fail(error);
}

// A complete RowBinary response, kept whole: the figures are a few rows.
struct Response {
  std::string bytes;
  ResponseSink Sink() {
    return [this](const char* data, size_t size) {
      bytes.append(data, size);
      return true;
    };
  }
};

bool ReadTotals() {
  Response response;
  if (!Execute("SELECT count(), countIf(compressionType = 0),"
               " countIf(compressionType = 1), countIf(compressionType = 2),"
               " countIf(compressionType = 3), countIf(counted = 1),"
               " toUInt64(sumIf(intDiv(storedSize, 1024), counted = 1))"
               " FROM " + ClickHouseAttachmentTable() + " FORMAT RowBinary",
               response.Sink())) {
    return false;
  }
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  ListHeader& all = AllDbList;
  bool ok = reader.Read(&all.numFiles);
  for (uint64_t& count : all.perCompression) ok = ok && reader.Read(&count);
  ok = ok && reader.Read(&all.numCounted) && reader.Read(&all.storedKB);
  return (ok && reader.AtEnd()) || Fail("unexpected answer to the totals query");
}

// Per bucket: attachments and their KB, distinct attachments and theirs.
bool ReadBuckets() {
  Response response;
  if (!Execute("SELECT bucket, toUInt64(sum(n)), toUInt64(sum(n * kb)),"
               " toUInt64(count()), toUInt64(sum(kb)) FROM (SELECT"
               " any(bucket) AS bucket, count() AS n,"
               " toUInt64(intDiv(any(storedSize), 1024)) AS kb" +
                   CountedByIdentity() + ") GROUP BY bucket FORMAT RowBinary",
               response.Sink())) {
    return false;
  }
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  uint64_t distinct = 0;
  uint64_t distinctKB = 0;
  while (!reader.AtEnd()) {
    uint8_t bucket = 0;
    uint64_t figures[4];
    bool ok = reader.Read(&bucket);
    for (uint64_t& figure : figures) ok = ok && reader.Read(&figure);
    if (!ok || bucket >= kHistBuckets) {
      return Fail("unexpected answer to the histogram query");
    }
    HistogramBucket& into = HistBucket[bucket];
    into.count += figures[0];
    into.sizeKB += figures[1];
    into.uniqueCount += figures[2];
    into.uniqueKB += figures[3];
    distinct += figures[2];
    distinctKB += figures[3];
  }
  AllDbList.uniqueStoredKB = distinctKB;
  AllDbList.numDups = SizeLeft(AllDbList.numCounted, distinct);
  AllDbList.dupStoredKB = SizeLeft(AllDbList.storedKB, distinctKB);
  return true;
}

// For a sampled run: per number of analysed databases k, the distinct
// attachments met in k of them, for the whole sample (g = 10) and with
// each group g of analysed databases left out.
bool ReadSampleCoverage() {
  std::string groupCounts;
  for (int g = 0; g < kSampleGroups; ++g) {
    groupCounts += (g == 0 ? "" : ", ") + std::string("uniqExactIf(db, sampleGroup = ") +
                   std::to_string(g) + ")";
  }
  Response response;
  if (!Execute("SELECT toUInt8(g), toUInt64(kk), toUInt64(count()), toUInt64(sum(kb))"
               " FROM (SELECT arrayJoin(range(11)) AS g,"
               " toUInt64(k - if(g = 10, 0, c[g + 1])) AS kk, kb FROM (SELECT"
               " toUInt64(uniqExact(db)) AS k, [" + groupCounts + "] AS c,"
               " toUInt64(intDiv(any(storedSize), 1024)) AS kb" +
                   CountedByIdentity() +
                   ")) WHERE kk > 0 GROUP BY g, kk ORDER BY g, kk FORMAT RowBinary",
               response.Sink())) {
    return false;
  }
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  std::vector<CoverageRow> whole;
  std::vector<CoverageRow> without[kSampleGroups];
  while (!reader.AtEnd()) {
    uint8_t g = 0;
    CoverageRow row;
    if (!reader.Read(&g) || !reader.Read(&row.databases) || !reader.Read(&row.distinct) ||
        !reader.Read(&row.kilobytes) || g > kSampleGroups) {
      return Fail("unexpected answer to the sample coverage query");
    }
    (g == kSampleGroups ? whole : without[g]).push_back(row);
  }
  SetSampleCoverage(std::move(whole), without);
  return true;
}

// The walk's rows go to a file of their own: a table of any length is read
// back whole before a line of it is printed.
bool FetchWalk() {
  ClickHouseRun& run = Run();
  run.walk = std::tmpfile();
  if (run.walk == nullptr) return Fail("no temporary file for the attachment table");
  FILE* walk = run.walk;
  if (!Execute("SELECT key, name, nameLength, fileSize, storedSize,"
               " argMin(compressionType, arrival) AS firstType,"
               " toUInt64(count()) AS refs, min(arrival) AS firstArrival" +
                   CountedByIdentity() +
                   " ORDER BY key ASC, firstArrival DESC FORMAT RowBinary",
               [walk](const char* data, size_t size) {
                 return std::fwrite(data, 1, size, walk) == size;
               })) {
    return false;
  }
  if (std::fflush(walk) != 0) return Fail("the attachment table could not be kept");
  std::rewind(walk);
  return true;
}

void CloseWalk() {
  ClickHouseRun& run = Run();
  if (run.walk != nullptr) std::fclose(run.walk);
  run.walk = nullptr;
}

// One row of the walk's response; false at its end or at a short row.
bool ReadWalkRow(RowBinaryReader* reader, AttachmentNode* node, uint64_t* refs) {
  const char* name = nullptr;
  size_t nameBytes = 0;
  uint64_t firstArrival = 0;
  if (!reader->Read(&node->key) || !reader->ReadString(&name, &nameBytes) ||
      !reader->Read(&node->nameLength) || !reader->Read(&node->fileSize) ||
      !reader->Read(&node->storedSize) ||
      !reader->Read(&node->compressionType) || !reader->Read(refs) ||
      !reader->Read(&firstArrival)) {
    return false;
  }
  node->name = name;
  node->nameBytes = static_cast<uint16_t>(nameBytes);
  node->refCount = static_cast<uint32_t>(*refs);
  return true;
}

// XAROEST_CLICKHOUSE_CLUSTER names a cluster of the entry server's
// configuration; XAROEST_CLICKHOUSE_SHARDS gives the HTTP address of each
// of its servers, separated by blanks.
bool ReadClusterSettings() {
  ClickHouseRun& run = Run();
  run.cluster = Setting("XAROEST_CLICKHOUSE_CLUSTER");
  if (run.cluster.empty()) return true;
  if (!ValidName(run.cluster)) {
    return Fail("XAROEST_CLICKHOUSE_CLUSTER must be 1 to 64 letters, digits or _");
  }
  std::istringstream addresses(Setting("XAROEST_CLICKHOUSE_SHARDS"));
  for (std::string address; addresses >> address;) {
    run.shards.push_back(std::make_unique<ClickHouseHttp>(address));
  }
  if (run.shards.empty()) {
    return Fail("XAROEST_CLICKHOUSE_CLUSTER needs XAROEST_CLICKHOUSE_SHARDS, the HTTP address of every server of the cluster");
  }
  return true;
}

}  // namespace

std::string ClickHouseAddress() { return Setting("XAROEST_CLICKHOUSE"); }

bool StartClickHouseRun(const std::string& address, bool keepNames) {
  ResetClickHouseRun();
  ClickHouseRun& run = Run();
  run.active = true;
  run.keepNames = keepNames;
  run.keepTables = Setting("XAROEST_CLICKHOUSE_KEEP") == "1";
  run.server = std::make_unique<ClickHouseHttp>(address);
  const std::string named = Setting("XAROEST_CLICKHOUSE_RUN");
  if (!named.empty() && !ValidName(named)) {
    return Fail("XAROEST_CLICKHOUSE_RUN must be 1 to 64 letters, digits or _");
  }
  run.runId = named.empty() ? NewRunId() : named;
  if (!ReadClusterSettings() || !MakeTables()) return false;
  // Rows reach their shard before the insert counts as done.
  const std::string spread = run.cluster.empty() ? "" : "insert_distributed_sync=1";
  run.attachments = std::make_unique<StreamedInsert>(
      *run.server, "INSERT INTO " + ClickHouseAttachmentTable() + " FORMAT RowBinary",
      spread);
  run.databases = std::make_unique<StreamedInsert>(
      *run.server, "INSERT INTO " + ClickHouseDatabaseTable() + " FORMAT RowBinary", "");
  return true;
}

bool ClickHouseRunActive() { return Run().active; }

void NoteClickHouseSource(const char* file) {
  ClickHouseRun& run = Run();
  run.source += 1;
  run.sourceFile = file;
}

void AddDatabaseToClickHouse(const char* path, uint64_t sizeKB, int32_t analyzed) {
  ClickHouseRun& run = Run();
  if (!run.databases) return;
  std::vector<char>* row = &run.databases->Row();
  AppendInteger(row, run.source);
  AppendString(row, run.sourceFile.data(), run.sourceFile.size());
  AppendInteger(row, totaldbs);
  AppendString(row, path, std::strlen(path));
  AppendInteger(row, sizeKB);
  AppendInteger(row, analyzed);
  run.databases->RowWritten();
}

void AddEntryToClickHouse(const AttachmentEntry& entry) {
  ClickHouseRun& run = Run();
  if (!run.attachments) return;
  std::vector<char>* row = &run.attachments->Row();
  AppendInteger(row, run.arrival++);
  AppendInteger(row, run.source);
  AppendInteger(row, CurrentSampleDatabase());
  AppendInteger(row, entry.key);
  AppendString(row, entry.name, strnlen(entry.name, kAttachmentNameMax));
  AppendInteger(row, entry.nameLength);
  AppendInteger(row, entry.fileSize);
  AppendInteger(row, entry.storedSize);
  AppendInteger(row, entry.compressionType);
  AppendInteger(row, static_cast<uint8_t>(entry.storedSize >= XAROMinimum));
  AppendInteger(row, static_cast<uint8_t>(HistogramBucketOf(entry.storedSize)));
  AppendInteger(row, static_cast<uint8_t>(CurrentSampleGroup()));
  run.attachments->RowWritten();
}

bool SettleClickHouseRun() {
  ClickHouseRun& run = Run();
  if (run.settled) return run.settledWell;
  run.settled = true;
  if (!run.failure.empty()) return false;
  bool ok = FinishInsert(&run.attachments) && FinishInsert(&run.databases) &&
            ReadTotals() && ReadBuckets() &&
            (!SampleCoverageActive() || ReadSampleCoverage()) &&
            (!run.keepNames || FetchWalk());
  if (ok) ok = DropTables(true);
  if (!ok) EndClickHouseRun();
  run.settledWell = ok;
  return ok;
}

void WalkClickHouseRun(const std::function<void(const AttachmentNode&)>& visit) {
  ClickHouseRun& run = Run();
  if (run.walk == nullptr) return;
  // Rows are read a block at a time; a row cut by the block's end is moved
  // to the front and completed by the next read.
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> block(kBlock);
  size_t held = 0;
  for (;;) {
    held += std::fread(block.data() + held, 1, block.size() - held, run.walk);
    if (held == 0) break;
    RowBinaryReader reader(block.data(), held);
    size_t used = 0;
    AttachmentNode node{};
    uint64_t refs = 0;
    std::string name;
    while (ReadWalkRow(&reader, &node, &refs)) {
      name.assign(node.name, node.nameBytes);
      node.name = name.c_str();
      visit(node);
      used = held - reader.Remaining();
    }
    if (used == 0) break;  // a row larger than a block cannot be: the end
    std::memmove(block.data(), block.data() + used, held - used);
    held -= used;
  }
  CloseWalk();
}

const std::string& ClickHouseRunId() { return Run().runId; }
std::string ClickHouseAttachmentTable() { return "xaroest_" + Run().runId + "_attachments"; }
std::string ClickHouseDatabaseTable() { return "xaroest_" + Run().runId + "_databases"; }
bool ClickHouseRunKept() { return Run().keepTables; }
const std::string& ClickHouseFailure() { return Run().failure; }

void EndClickHouseRun() {
  ClickHouseRun& run = Run();
  run.attachments.reset();
  run.databases.reset();
  DropTables(false);
  CloseWalk();
  run.active = false;
}

void ResetClickHouseRun() {
  EndClickHouseRun();
  Run() = ClickHouseRun();
}
