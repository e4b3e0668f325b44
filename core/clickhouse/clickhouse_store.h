// The run-wide store on a ClickHouse server, for capture analyses too large
// for one machine's memory: every attachment record is streamed to a table
// of the run's own, and the run-wide figures, histogram, sample coverage
// and (with -v) attachment table are read back with SQL when the run
// settles. Only the per-database blocks stay in memory.
#ifndef XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_STORE_H_
#define XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_STORE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/clickhouse/run_wide_queries.h"
#include "core/clickhouse/streamed_insert.h"
#include "core/store/run_wide_store.h"
#include "core/store/sample_coverage.h"

// The XAROEST_CLICKHOUSE setting: the server's HTTP address, or empty.
std::string ClickHouseAddress();

// Run ids and cluster names become parts of SQL identifiers: 1 to 64
// letters, digits or _.
bool ValidClickHouseName(const std::string& name);

// Records `text` as a server's failure ("ClickHouse error: " and its first
// line) unless `failure` holds one already: the first counts. Returns false.
bool FailRemote(StoreFailure* failure, const std::string& text);

// How long requests may wait, from the settings; false with `error` set
// when a setting is no whole number of seconds it can be.
bool ClickHouseLimitsFromSettings(ClickHouseLimits* limits, std::string* error);

class ClickHouseStore : public RunWideStore {
 public:
  // Creates the run's tables at `address` and starts streaming into them.
  // `keepNames` reads the attachment table back when the run settles;
  // `sampling` the sample's coverage. A failure shows in Failure().
  ClickHouseStore(const std::string& address, bool keepNames, bool sampling);
  // Ends unfinished streams and removes the run's tables unless they are
  // kept (XAROEST_CLICKHOUSE_KEEP=1).
  ~ClickHouseStore() override;

  void BeginSource(const char* file) override;
  bool CountsSources() override { return true; }
  void NameSource(const std::string& listedName) override;
  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  STATUS AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                          bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  void Visit(const NodeVisitor& visit) override;
  const StoreFailure& Failure() const override { return failure_; }
  StoreFacts Facts() const override;

 private:
  bool Start(const std::string& address);
  bool Fail(const std::string& text);
  bool Execute(const ClickHouseHttp& server, const std::string& statement,
               const ResponseSink& sink = nullptr);
  bool Execute(const std::string& statement, const ResponseSink& sink = nullptr);
  bool ReadClusterSettings();
  bool ReadLimitSettings();
  bool MakeTable(const ClickHouseHttp& server, const std::string& name,
                 const std::string& definition);
  bool MakeAttachmentTables();
  bool MakeTables();
  bool DropTables(bool checked);
  bool FinishInsert(std::unique_ptr<StreamedInsert>* insert);
  void AppendFullRow(const AttachmentEntry& entry);
  // `fingerprint` is the entry's, or null when it was not hashed yet.
  void AppendSlimRow(const AttachmentEntry& entry, const AttachmentFingerprint* fingerprint);
  STATUS Append(const AttachmentEntry& entry, const AttachmentFingerprint* fingerprint);
  bool ReadSources(RunWideQueries* queries, RunWideFigures* figures);
  int64_t AnalysedIndexOf(uint64_t db) const;
  bool ReadSampleCoverage(RunWideQueries* queries, RunWideFigures* figures);
  bool FetchWalk(RunWideQueries* queries);
  void CloseWalk();
  void End();
  std::string AttachmentTable() const;
  std::string DatabaseTable() const;

  ClickHouseLimits limits_;
  std::unique_ptr<ClickHouseHttp> server_;
  std::unique_ptr<StreamedInsert> attachments_;
  std::unique_ptr<StreamedInsert> databases_;
  std::string runId_;
  StoreFailure failure_;
  bool keepNames_ = false;
  bool keepTables_ = false;
  // Full rows (names, databases, arrival) only when something reads them
  // back: -v, or tables kept for SQL of one's own. Otherwise each counted
  // attachment travels as a 128-bit hash of its identity and its size.
  bool fullRows_ = false;
  // Test-only: the low bits of the first hash column kept, so that its
  // clashes can be forced (0: all 64).
  int clashBits_ = 0;
  // Every attachment's totals, counted here as they pass.
  ListHeader totals_{};
  bool sampling_ = false;
  // The shards of a cluster, where the run's local tables are.
  std::string cluster_;
  std::vector<std::unique_ptr<ClickHouseHttp>> shards_;
  // Each table is removed only when this run made it.
  std::vector<std::pair<const ClickHouseHttp*, std::string>> tablesMade_;
  uint64_t arrival_ = 0;
  uint32_t source_ = 0;
  std::string sourceFile_;
  // The listed captures of a merged analysis, by their source number.
  std::vector<std::pair<uint32_t, std::string>> sourceNames_;
  SampleTally tally_;
  FILE* walk_ = nullptr;  // the run-wide attachment table, as read back
};

#endif  // XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_STORE_H_
