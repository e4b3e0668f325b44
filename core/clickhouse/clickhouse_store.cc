#include "core/clickhouse/clickhouse_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ctime>
#include <new>
#include <sstream>

#include "core/clickhouse/row_binary.h"
#include "core/clickhouse/row_file.h"
#include "core/clickhouse/run_wide_queries.h"
#include "core/output/whole_setting.h"
#include "core/store/distinct_attachments.h"
#include "core/stats/histogram.h"
#include "platform/kavel_os.h"

namespace {

constexpr size_t kRunIdMax = 64;
constexpr size_t kFailureMax = 1024;
constexpr const char* kFailurePrefix = "ClickHouse error: ";

std::string Setting(const char* name) { return WholeSetting(name); }


// Unique among the runs of one server: the start time and the process.
std::string NewRunId() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[48];
  std::strftime(text, sizeof(text), "r%Y%m%d%H%M%S", &parts);
  return std::string(text) + "_" + std::to_string(getpid());
}

// Full rows: the identity of an attachment is (key, name, nameLength,
// fileSize, storedSize); `counted` marks sizes at or above the run's
// minimum and `bucket` is the histogram bucket the run's bounds give.
constexpr const char* kAttachmentColumns =
    " (arrival UInt64, server UInt32, db UInt64, key UInt32, name String,"
    " nameLength UInt32, fileSize UInt32, storedSize UInt32,"
    " compressionType UInt16, counted UInt8, bucket UInt8, sampleGroup UInt8)";
constexpr const char* kIdentity = "key, name, nameLength, fileSize, storedSize";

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

}  // namespace

std::string ClickHouseAddress() { return Setting("XAROEST_CLICKHOUSE"); }

bool ValidClickHouseName(const std::string& name) {
  if (name.empty() || name.size() > kRunIdMax) return false;
  for (char c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

bool FailRemote(StoreFailure* failure, const std::string& text) {
  if (failure->status == NOERROR) {
    failure->status = ERR_REMOTE_SERVER;
    failure->line = kFailurePrefix +
                    FirstLine(text.empty() ? "unknown failure" : text, kFailureMax);
  }
  return false;
}

ClickHouseStore::ClickHouseStore(const std::string& address, bool keepNames,
                                 bool sampling)
    : keepNames_(keepNames), sampling_(sampling) {
  if (!Start(address)) End();
}

ClickHouseStore::~ClickHouseStore() {
  try {
    End();
  } catch (const std::bad_alloc&) {
    // Removing the tables is best effort once the run is out of memory.
  }
}

bool ClickHouseStore::Fail(const std::string& text) { return FailRemote(&failure_, text); }

bool ClickHouseStore::Execute(const ClickHouseHttp& server,
                              const std::string& statement,
                              const ResponseSink& sink) {
  std::string error;
  if (server.Run(statement, sink, &error)) return true;
  return Fail(error);
}

bool ClickHouseStore::Execute(const std::string& statement,
                              const ResponseSink& sink) {
  return Execute(*server_, statement, sink);
}

std::string ClickHouseStore::AttachmentTable() const {
  return "xaroest_" + runId_ + "_attachments";
}

std::string ClickHouseStore::DatabaseTable() const {
  return "xaroest_" + runId_ + "_databases";
}

bool ClickHouseStore::MakeTable(const ClickHouseHttp& server,
                                const std::string& name,
                                const std::string& definition) {
  if (!Execute(server, "CREATE TABLE " + name + definition)) return false;
  tablesMade_.push_back({&server, name});
  return true;
}

// On a cluster, each shard holds its part of the attachments in a local
// table, and a Distributed table on the entry server spreads the rows by a
// hash of their identity: every identity's repeats meet on one shard.
// Slim rows are only appended and grouped: no sort order to keep up while
// they arrive.
bool ClickHouseStore::MakeAttachmentTables() {
  const std::string table = AttachmentTable();
  const std::string columns = fullRows_ ? kAttachmentColumns : kSlimColumns;
  const std::string local = fullRows_ ? " ENGINE = MergeTree() ORDER BY (key, storedSize)"
                                      : " ENGINE = MergeTree() ORDER BY tuple()";
  if (cluster_.empty()) {
    return MakeTable(*server_, table, columns + local);
  }
  for (const std::unique_ptr<ClickHouseHttp>& shard : shards_) {
    if (!MakeTable(*shard, table + "_local", columns + local)) return false;
  }
  // Every identity's rows meet on one shard; slim rows by their first hash
  // column, so that its clashes are resolved on one shard too.
  const std::string spread = fullRows_ ? "cityHash64(" + std::string(kIdentity) + ")" : "h1";
  return MakeTable(*server_, table,
                   columns + " ENGINE = Distributed(" + cluster_ + ", currentDatabase(), " +
                       table + "_local, " + spread + ")");
}

bool ClickHouseStore::MakeTables() {
  return MakeAttachmentTables() &&
         MakeTable(*server_, DatabaseTable(),
                   " (server UInt32, file String, db UInt64, path String,"
                   " sizeKB UInt64, analyzed Int32)"
                   " ENGINE = MergeTree() ORDER BY (server, db)");
}

// Removes every table the run made, the last made first; none it did not
// make. With `checked`, a failure fails the run; else it is best effort,
// for a run that has failed already.
bool ClickHouseStore::DropTables(bool checked) {
  if (keepTables_) return true;
  bool ok = true;
  // A server that gave no answer to one removal is not asked again: the
  // run would wait out its limit once per table.
  std::vector<const ClickHouseHttp*> silent;
  while (!tablesMade_.empty()) {
    const auto [server, name] = tablesMade_.back();
    tablesMade_.pop_back();
    if (std::find(silent.begin(), silent.end(), server) != silent.end()) continue;
    std::string error;
    if (!server->Run("DROP TABLE IF EXISTS " + name, nullptr, &error)) {
      if (checked) ok = Fail(error);
      if (server->FellSilent()) silent.push_back(server);
    }
  }
  return ok;
}

bool ClickHouseStore::FinishInsert(std::unique_ptr<StreamedInsert>* insert) {
  std::string error;
  return FinishAndEnd(insert, &error) || Fail(error);
}

// XAROEST_CLICKHOUSE_CLUSTER names a cluster of the entry server's
// configuration; XAROEST_CLICKHOUSE_SHARDS gives the HTTP address of each
// of its servers, separated by blanks.
bool ClickHouseStore::ReadClusterSettings() {
  cluster_ = Setting("XAROEST_CLICKHOUSE_CLUSTER");
  if (cluster_.empty()) return true;
  if (!ValidClickHouseName(cluster_)) {
    return Fail("XAROEST_CLICKHOUSE_CLUSTER must be 1 to 64 letters, digits or _");
  }
  std::istringstream addresses(Setting("XAROEST_CLICKHOUSE_SHARDS"));
  for (std::string address; addresses >> address;) {
    shards_.push_back(std::make_unique<ClickHouseHttp>(address, limits_));
  }
  if (shards_.empty()) {
    return Fail("XAROEST_CLICKHOUSE_CLUSTER needs XAROEST_CLICKHOUSE_SHARDS, the HTTP address of every server of the cluster");
  }
  return true;
}

namespace {

constexpr long kLimitSecondsMax = 86400;

// Whole seconds, 1 to a day; absent: the default.
bool ReadSeconds(const char* name, long* seconds) {
  const std::string text = Setting(name);
  if (text.empty()) return true;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > kLimitSecondsMax) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLimitSecondsMax) return false;
  *seconds = value;
  return true;
}

}  // namespace

// XAROEST_CLICKHOUSE_CONNECT_SECONDS and XAROEST_CLICKHOUSE_SILENT_SECONDS
// bound how long a request waits on a server.
bool ClickHouseLimitsFromSettings(ClickHouseLimits* limits, std::string* error) {
  for (const auto& [name, seconds] :
       {std::pair{"XAROEST_CLICKHOUSE_CONNECT_SECONDS", &limits->connectSeconds},
        std::pair{"XAROEST_CLICKHOUSE_SILENT_SECONDS", &limits->silentSeconds}}) {
    if (!ReadSeconds(name, seconds)) {
      *error = std::string(name) + " must be a whole number of seconds from 1 to " +
               std::to_string(kLimitSecondsMax);
      return false;
    }
  }
  return true;
}

bool ClickHouseStore::ReadLimitSettings() {
  std::string error;
  return ClickHouseLimitsFromSettings(&limits_, &error) || Fail(error);
}

bool ClickHouseStore::Start(const std::string& address) {
  keepTables_ = Setting("XAROEST_CLICKHOUSE_KEEP") == "1";
  fullRows_ = keepNames_ || keepTables_;
  const std::string clashBits = Setting("XAROEST_CLICKHOUSE_TEST_CLASH_BITS");
  clashBits_ = clashBits.empty() ? 0 : std::atoi(clashBits.c_str());
  if (clashBits_ < 0 || clashBits_ > 63) clashBits_ = 0;
  if (!ReadLimitSettings()) return false;
  server_ = std::make_unique<ClickHouseHttp>(address, limits_);
  const std::string named = Setting("XAROEST_CLICKHOUSE_RUN");
  if (!named.empty() && !ValidClickHouseName(named)) {
    return Fail("XAROEST_CLICKHOUSE_RUN must be 1 to 64 letters, digits or _");
  }
  runId_ = named.empty() ? NewRunId() : named;
  if (!ReadClusterSettings() || !MakeTables()) return false;
  // Rows reach their shard before the insert counts as done.
  const std::string spread = cluster_.empty() ? "" : "insert_distributed_sync=1";
  attachments_ = std::make_unique<StreamedInsert>(
      *server_, "INSERT INTO " + AttachmentTable() + " FORMAT RowBinary", spread);
  databases_ = std::make_unique<StreamedInsert>(
      *server_, "INSERT INTO " + DatabaseTable() + " FORMAT RowBinary", "");
  return true;
}

void ClickHouseStore::NameSource(const std::string& listedName) {
  sourceNames_.push_back({source_ + 1, listedName});
}

void ClickHouseStore::BeginSource(const char* file) {
  source_ += 1;
  sourceFile_ = file;
}

void ClickHouseStore::BeginDatabase(const DatabaseStart& database) {
  if (!databases_) return;
  std::vector<char>* row = &databases_->Row();
  AppendInteger(row, source_);
  AppendString(row, sourceFile_.data(), sourceFile_.size());
  AppendInteger(row, database.number);
  AppendString(row, database.path, std::strlen(database.path));
  AppendInteger(row, database.sizeKB);
  AppendInteger(row, database.analyzed);
  databases_->RowWritten();
}

void ClickHouseStore::AppendFullRow(const AttachmentEntry& entry) {
  std::vector<char>* row = &attachments_->Row();
  AppendInteger(row, arrival_++);
  AppendInteger(row, source_);
  AppendInteger(row, tally_.Database());
  AppendInteger(row, entry.key);
  AppendString(row, entry.name, strnlen(entry.name, kAttachmentNameMax));
  AppendInteger(row, entry.nameLength);
  AppendInteger(row, entry.fileSize);
  AppendInteger(row, entry.storedSize);
  AppendInteger(row, entry.compressionType);
  AppendInteger(row, static_cast<uint8_t>(entry.storedSize >= XAROMinimum));
  AppendInteger(row, static_cast<uint8_t>(HistogramBucketOf(entry.storedSize)));
  AppendInteger(row, static_cast<uint8_t>(tally_.Group()));
}

void ClickHouseStore::AppendSlimRow(const AttachmentEntry& entry,
                                    const AttachmentFingerprint* hashed) {
  const AttachmentFingerprint fingerprint = hashed != nullptr ? *hashed : FingerprintOf(entry);
  uint64_t h1 = fingerprint.low;
  if (clashBits_ > 0) h1 &= (uint64_t{1} << clashBits_) - 1;
  std::vector<char>* row = &attachments_->Row();
  AppendInteger(row, h1);
  AppendInteger(row, fingerprint.high);
  AppendInteger(row, entry.storedSize);
  AppendInteger(row, static_cast<uint8_t>(HistogramBucketOf(entry.storedSize)));
  AppendInteger(row, SlimDatabase(source_, tally_.Database()));
  AppendInteger(row, static_cast<uint8_t>(tally_.Group()));
}

// A failed insert is reported when the run settles: the server's answer to
// a streamed body comes at its end. The server finds the repeats inside a
// database itself; the totals of every attachment are counted here.
STATUS ClickHouseStore::Add(const AttachmentEntry& entry, bool) {
  return Append(entry, nullptr);
}

STATUS ClickHouseStore::AddFingerprinted(const AttachmentEntry& entry,
                                         const HashedAttachment& hashed, bool) {
  return Append(entry, &hashed.fingerprint);
}

STATUS ClickHouseStore::Append(const AttachmentEntry& entry,
                               const AttachmentFingerprint* fingerprint) {
  const bool counted = CountIntoTotals(&totals_, entry.storedSize, entry.compressionType);
  if (!attachments_) return NOERROR;
  if (fullRows_) {
    AppendFullRow(entry);
  } else if (counted) {
    AppendSlimRow(entry, fingerprint);
  } else {
    return NOERROR;
  }
  attachments_->RowWritten();
  return NOERROR;
}

void ClickHouseStore::EndDatabase(const ListHeader& database) {
  tally_.Close(database);
}

// Each listed capture's own figures, in the order they were read; a
// capture with no counted attachment has no row.
bool ClickHouseStore::ReadSources(RunWideQueries* queries, RunWideFigures* figures) {
  if (sourceNames_.empty()) return true;
  std::map<uint64_t, SourceCounts> counts;
  if (!queries->ReadSources(&counts)) return Fail(queries->Error());
  for (const auto& [source, name] : sourceNames_) {
    const SourceCounts& c = counts[source];
    figures->sources.push_back({name, c.attachments, c.storedKB, c.distinct, c.distinctKB});
  }
  return true;
}

// The database a row's db column stands for, as the tally numbers them:
// slim rows hold the capture in the high bits.
int64_t ClickHouseStore::AnalysedIndexOf(uint64_t db) const {
  return tally_.AnalysedIndexOf(fullRows_ ? db : db & kDatabaseBits);
}

bool ClickHouseStore::ReadSampleCoverage(RunWideQueries* queries, RunWideFigures* figures) {
  tally_.DatabasesInto(&figures->sample);
  if (queries->ReadSampleCoverage([this](uint64_t db) { return AnalysedIndexOf(db); },
                                  &figures->sample)) {
    return true;
  }
  return Fail(queries->Error());
}

// The walk's rows go to a file of their own: a table of any length is read
// back whole before a line of it is printed.
bool ClickHouseStore::FetchWalk(RunWideQueries* queries) {
  walk_ = std::tmpfile();
  if (walk_ == nullptr) return Fail("no temporary file for the attachment table");
  if (!queries->FetchWalk(walk_)) return Fail(queries->Error());
  if (std::fflush(walk_) != 0) return Fail("the attachment table could not be kept");
  std::rewind(walk_);
  return true;
}

void ClickHouseStore::CloseWalk() {
  if (walk_ != nullptr) std::fclose(walk_);
  walk_ = nullptr;
}

// The totals over every attachment were counted as they passed; the rest
// is the server's to count.
STATUS ClickHouseStore::Settle(RunWideFigures* figures) {
  if (failure_.status != NOERROR) return failure_.status;
  TotalsInto(totals_, figures);
  // Slim rows are the counted attachments.
  RunWideQueries queries(*server_,
                         {AttachmentTable(), fullRows_, totals_.numCounted, RowsPerGroupingPass()});
  bool ok = FinishInsert(&attachments_) && FinishInsert(&databases_) &&
            (queries.ReadBuckets(figures) || Fail(queries.Error())) &&
            ReadSources(&queries, figures) &&
            (!sampling_ || ReadSampleCoverage(&queries, figures)) &&
            (!keepNames_ || FetchWalk(&queries));
  if (ok) ok = DropTables(true);
  if (!ok) End();
  return failure_.status;
}

void ClickHouseStore::Visit(const NodeVisitor& visit) {
  if (walk_ == nullptr) return;
  RowFile rows(walk_);
  AttachmentNode node{};
  uint64_t refs = 0;
  std::string name;
  while (rows.Next([&](RowBinaryReader* reader) { return ReadWalkRow(reader, &node, &refs); })) {
    name.assign(node.name, node.nameBytes);
    node.name = name.c_str();
    visit(node);
  }
  CloseWalk();
}

StoreFacts ClickHouseStore::Facts() const {
  if (runId_.empty()) return {};
  return {runId_, AttachmentTable(), DatabaseTable(), keepTables_};
}

// Unfinished streams are ended, the tables removed unless kept. The run id
// and failure stay for the report.
void ClickHouseStore::End() {
  attachments_.reset();
  databases_.reset();
  DropTables(false);
  CloseWalk();
}
