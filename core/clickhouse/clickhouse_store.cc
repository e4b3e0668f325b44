#include "core/clickhouse/clickhouse_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>

#include "core/clickhouse/row_binary.h"
#include "core/output/whole_setting.h"
#include "core/store/distinct_attachments.h"
#include "core/stats/histogram.h"
#include "platform/kavel_os.h"

namespace {

constexpr size_t kRunIdMax = 64;
constexpr size_t kFailureMax = 1024;
constexpr const char* kFailurePrefix = "ClickHouse error: ";

std::string Setting(const char* name) { return WholeSetting(name); }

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

// Full rows: the identity of an attachment is (key, name, nameLength,
// fileSize, storedSize); `counted` marks sizes at or above the run's
// minimum and `bucket` is the histogram bucket the run's bounds give.
constexpr const char* kAttachmentColumns =
    " (arrival UInt64, server UInt32, db UInt64, key UInt32, name String,"
    " nameLength UInt32, fileSize UInt32, storedSize UInt32,"
    " compressionType UInt16, counted UInt8, bucket UInt8, sampleGroup UInt8)";
constexpr const char* kIdentity = "key, name, nameLength, fileSize, storedSize";
// Slim rows, counted attachments only: the identity as the 128-bit hash the
// in-memory count trusts (h1, h2) and the stored size it holds; the rest
// is what the histogram and the sampled estimate need.
constexpr const char* kSlimColumns =
    " (h1 UInt64, h2 UInt64, storedSize UInt32, bucket UInt8, db UInt64,"
    " sampleGroup UInt8)";
constexpr const char* kSlimIdentity = "h1, h2, storedSize";
// A group of the first hash column whose rows are not all one identity.
constexpr const char* kClash = "(min(h2) != max(h2) OR min(storedSize) != max(storedSize))";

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

bool ClickHouseStore::Fail(const std::string& text) {
  if (failure_.status == NOERROR) {
    failure_.status = ERR_REMOTE_SERVER;
    failure_.line = kFailurePrefix +
                    FirstLine(text.empty() ? "unknown failure" : text, kFailureMax);
  }
  return false;
}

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

std::string ClickHouseStore::Identity() const {
  return fullRows_ ? kIdentity : kSlimIdentity;
}

// Slim rows hold counted attachments only.
std::string ClickHouseStore::CountedFilter() const {
  return fullRows_ ? " WHERE counted = 1" : "";
}

// The counted attachments grouped by identity, to select from.
std::string ClickHouseStore::CountedByIdentity() const {
  return " FROM " + AttachmentTable() + CountedFilter() + " GROUP BY " + Identity();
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
  if (!*insert) return true;
  std::string error;
  const bool ok = (*insert)->Finish(&error);
  insert->reset();
  return ok || Fail(error);
}

// XAROEST_CLICKHOUSE_CLUSTER names a cluster of the entry server's
// configuration; XAROEST_CLICKHOUSE_SHARDS gives the HTTP address of each
// of its servers, separated by blanks.
bool ClickHouseStore::ReadClusterSettings() {
  cluster_ = Setting("XAROEST_CLICKHOUSE_CLUSTER");
  if (cluster_.empty()) return true;
  if (!ValidName(cluster_)) {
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
bool ClickHouseStore::ReadLimitSettings() {
  for (const auto& [name, seconds] :
       {std::pair{"XAROEST_CLICKHOUSE_CONNECT_SECONDS", &limits_.connectSeconds},
        std::pair{"XAROEST_CLICKHOUSE_SILENT_SECONDS", &limits_.silentSeconds}}) {
    if (!ReadSeconds(name, seconds)) {
      return Fail(std::string(name) + " must be a whole number of seconds from 1 to " +
                  std::to_string(kLimitSecondsMax));
    }
  }
  return true;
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
  if (!named.empty() && !ValidName(named)) {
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

void ClickHouseStore::AppendSlimRow(const AttachmentEntry& entry) {
  const AttachmentFingerprint fingerprint = FingerprintOf(entry);
  uint64_t h1 = fingerprint.low;
  if (clashBits_ > 0) h1 &= (uint64_t{1} << clashBits_) - 1;
  std::vector<char>* row = &attachments_->Row();
  AppendInteger(row, h1);
  AppendInteger(row, fingerprint.high);
  AppendInteger(row, entry.storedSize);
  AppendInteger(row, static_cast<uint8_t>(HistogramBucketOf(entry.storedSize)));
  AppendInteger(row, tally_.Database());
  AppendInteger(row, static_cast<uint8_t>(tally_.Group()));
}

// A failed insert is reported when the run settles: the server's answer to
// a streamed body comes at its end. The server finds the repeats inside a
// database itself; the totals of every attachment are counted here.
STATUS ClickHouseStore::Add(const AttachmentEntry& entry, bool) {
  const bool counted = CountIntoTotals(&totals_, entry.storedSize, entry.compressionType);
  if (!attachments_) return NOERROR;
  if (fullRows_) {
    AppendFullRow(entry);
  } else if (counted) {
    AppendSlimRow(entry);
  } else {
    return NOERROR;
  }
  attachments_->RowWritten();
  return NOERROR;
}

void ClickHouseStore::EndDatabase(const ListHeader& database) {
  tally_.Close(database);
}

// Sums over every attachment, not over distinct ones: counted as they
// passed, no query needed.
bool ClickHouseStore::ReadTotals(RunWideFigures* figures) {
  TotalsInto(totals_, figures);
  return true;
}

// Adds the rows of a bucket query (bucket, attachments, their KB,
// distinct attachments, theirs[, clash]) to the figures. With
// `withClashes`, rows of clashing groups are not added, only counted.
bool ClickHouseStore::AddBucketRows(const std::string& query, const char* what,
                                    bool withClashes, RunWideFigures* figures,
                                    uint64_t* clashGroups) {
  Response response;
  if (!Execute(query, response.Sink())) return false;
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  while (!reader.AtEnd()) {
    uint8_t bucket = 0;
    uint64_t counts[4];
    uint8_t clash = 0;
    bool ok = reader.Read(&bucket);
    for (uint64_t& count : counts) ok = ok && reader.Read(&count);
    if (withClashes) ok = ok && reader.Read(&clash);
    if (!ok || bucket >= kHistBuckets) {
      return Fail(std::string("unexpected answer to the ") + what);
    }
    if (clash != 0) {
      *clashGroups += counts[2];
      continue;
    }
    BucketCounts& into = figures->buckets[bucket];
    into.count += counts[0];
    into.sizeKB += counts[1];
    into.uniqueCount += counts[2];
    into.uniqueKB += counts[3];
    figures->distinct += counts[2];
    figures->distinctKB += counts[3];
  }
  return true;
}

// Per bucket: attachments and their KB, distinct attachments and theirs.
bool ClickHouseStore::ReadBuckets(RunWideFigures* figures) {
  if (!fullRows_) return ReadSlimBuckets(figures);
  uint64_t unused = 0;
  return AddBucketRows("SELECT bucket, toUInt64(sum(n)), toUInt64(sum(n * kb)),"
                       " toUInt64(count()), toUInt64(sum(kb)) FROM (SELECT"
                       " any(bucket) AS bucket, count() AS n,"
                       " toUInt64(intDiv(any(storedSize), 1024)) AS kb" +
                           CountedByIdentity() + ") GROUP BY bucket FORMAT RowBinary",
                       "histogram query", false, figures, &unused);
}

// Grouped by the first hash column alone, which is twice as fast as by the
// identity's columns. A group whose rows do not all agree on the second
// column and the size is a clash of the first: such groups are left out
// and counted again by the whole hash, so that a clash never changes a
// figure.
bool ClickHouseStore::ReadSlimBuckets(RunWideFigures* figures) {
  const std::string table = AttachmentTable();
  uint64_t clashGroups = 0;
  if (!AddBucketRows("SELECT bucket, toUInt64(sum(n)), toUInt64(sum(n * kb)),"
                     " toUInt64(count()), toUInt64(sum(kb)), clash FROM (SELECT"
                     " any(bucket) AS bucket, count() AS n,"
                     " toUInt64(intDiv(any(storedSize), 1024)) AS kb, toUInt8(" +
                         std::string(kClash) + ") AS clash FROM " + table +
                         " GROUP BY h1) GROUP BY bucket, clash FORMAT RowBinary",
                     "histogram query", true, figures, &clashGroups)) {
    return false;
  }
  if (clashGroups == 0) return true;
  return AddBucketRows("SELECT bucket, toUInt64(sum(n)), toUInt64(sum(n * kb)),"
                       " toUInt64(count()), toUInt64(sum(kb)) FROM (SELECT"
                       " any(bucket) AS bucket, count() AS n,"
                       " toUInt64(intDiv(any(storedSize), 1024)) AS kb FROM " + table +
                           " WHERE h1 IN (SELECT h1 FROM " + table + " GROUP BY h1 HAVING " +
                           kClash + ") GROUP BY " + kSlimIdentity +
                           ") GROUP BY bucket FORMAT RowBinary",
                       "query of the clashing groups", false, figures, &clashGroups);
}

// The size band of an attachment's stored size, as SizeBandOf gives it.
constexpr const char* kSizeBand =
    "toUInt8(multiIf(storedSize < 65536, 0, storedSize < 1048576, 1,"
    " storedSize < 16777216, 2, 3))";

// For a sampled run: per size band and number of analysed databases k, the
// distinct attachments met in k of them, for the whole sample (g = 10) and
// with each group g of analysed databases left out.
bool ClickHouseStore::ReadSampleCoverage(RunWideFigures* figures) {
  std::string groupCounts;
  for (int g = 0; g < kSampleGroups; ++g) {
    groupCounts += (g == 0 ? "" : ", ") + std::string("uniqExactIf(db, sampleGroup = ") +
                   std::to_string(g) + ")";
  }
  Response response;
  if (!Execute("SELECT toUInt8(g), band, toUInt64(kk), toUInt64(count()), toUInt64(sum(kb))"
               " FROM (SELECT arrayJoin(range(11)) AS g, band,"
               " toUInt64(k - if(g = 10, 0, c[g + 1])) AS kk, kb FROM (SELECT"
               " toUInt64(uniqExact(db)) AS k, [" + groupCounts + "] AS c,"
               " toUInt64(intDiv(any(storedSize), 1024)) AS kb, any(" + kSizeBand + ") AS band" +
                   CountedByIdentity() +
                   ")) WHERE kk > 0 GROUP BY g, band, kk ORDER BY g, band, kk FORMAT RowBinary",
               response.Sink())) {
    return false;
  }
  SampleInputs& sample = figures->sample;
  tally_.DatabasesInto(&sample);
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  while (!reader.AtEnd()) {
    uint8_t g = 0;
    uint8_t band = 0;
    CoverageRow row;
    if (!reader.Read(&g) || !reader.Read(&band) || !reader.Read(&row.databases) ||
        !reader.Read(&row.distinct) || !reader.Read(&row.kilobytes) || g > kSampleGroups ||
        band >= kSizeBands) {
      return Fail("unexpected answer to the sample coverage query");
    }
    BandedRows& rows = g == kSampleGroups ? sample.coverage : sample.coverageWithout[g];
    rows.band[band].push_back(row);
  }
  return ReadDatabaseRows(&sample);
}

// Each analysed database's distinct attachments by size band and by how
// many analysed databases hold them.
bool ClickHouseStore::ReadDatabaseRows(SampleInputs* sample) {
  Response response;
  if (!Execute("SELECT db, " + std::string(kSizeBand) + " AS band, k, toUInt64(count()),"
               " toUInt64(sum(intDiv(storedSize, 1024)))"
               " FROM (SELECT DISTINCT db, " + Identity() + " FROM " + AttachmentTable() +
                   CountedFilter() + ")"
               " ALL INNER JOIN (SELECT " + Identity() + ", toUInt64(uniqExact(db)) AS k" +
                   CountedByIdentity() + ") USING " + Identity() +
                   " GROUP BY db, band, k ORDER BY db, band, k FORMAT RowBinary",
               response.Sink())) {
    return false;
  }
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  while (!reader.AtEnd()) {
    uint64_t db = 0;
    uint8_t band = 0;
    CoverageRow row;
    if (!reader.Read(&db) || !reader.Read(&band) || !reader.Read(&row.databases) ||
        !reader.Read(&row.distinct) || !reader.Read(&row.kilobytes) || band >= kSizeBands) {
      return Fail("unexpected answer to the databases' coverage query");
    }
    const int64_t index = tally_.AnalysedIndexOf(db);
    if (index >= 0 && static_cast<size_t>(index) < sample->analysed.size()) {
      sample->analysed[static_cast<size_t>(index)].held.band[band].push_back(row);
    }
  }
  return true;
}

// The walk's rows go to a file of their own: a table of any length is read
// back whole before a line of it is printed.
bool ClickHouseStore::FetchWalk() {
  walk_ = std::tmpfile();
  if (walk_ == nullptr) return Fail("no temporary file for the attachment table");
  FILE* walk = walk_;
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

void ClickHouseStore::CloseWalk() {
  if (walk_ != nullptr) std::fclose(walk_);
  walk_ = nullptr;
}

STATUS ClickHouseStore::Settle(RunWideFigures* figures) {
  if (failure_.status != NOERROR) return failure_.status;
  bool ok = FinishInsert(&attachments_) && FinishInsert(&databases_) &&
            ReadTotals(figures) && ReadBuckets(figures) &&
            (!sampling_ || ReadSampleCoverage(figures)) &&
            (!keepNames_ || FetchWalk());
  if (ok) ok = DropTables(true);
  if (!ok) End();
  return failure_.status;
}

void ClickHouseStore::Visit(const NodeVisitor& visit) {
  if (walk_ == nullptr) return;
  // Rows are read a block at a time; a row cut by the block's end is moved
  // to the front and completed by the next read.
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> block(kBlock);
  size_t held = 0;
  for (;;) {
    held += std::fread(block.data() + held, 1, block.size() - held, walk_);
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
