// The run-wide store of a fleet run (xaroest --fleet RUN): the servers
// streamed their rows while they captured, so the run adds none. Each
// server's databases are replayed in order (BeginSource, then each
// database's end with its block's figures) and the store settles by the
// final queries over the chosen attempts' rows.
#ifndef XAROEST_CORE_FLEET_FLEET_STORE_H_
#define XAROEST_CORE_FLEET_FLEET_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/fleet/fleet_tables.h"
#include "core/store/run_wide_store.h"
#include "core/store/sample_coverage.h"

class FleetStore : public RunWideStore {
 public:
  // `attempts`: each server's chosen attempt, in the order the servers are
  // replayed.
  FleetStore(const std::string& address, ClickHouseLimits limits, const std::string& run,
             std::vector<uint32_t> attempts, bool sampling);

  // The next server of `attempts`.
  void BeginSource(const char* file) override;
  bool CountsSources() override { return true; }
  void NameSource(const std::string& listedName) override;
  void BeginDatabase(const DatabaseStart&) override {}
  STATUS Add(const AttachmentEntry&, bool) override { return NOERROR; }
  // Counts the database's block into the run's totals.
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  void Visit(const NodeVisitor&) override {}
  const StoreFailure& Failure() const override { return failure_; }
  // The fleet's tables, which stay: the servers' rows are the fleet's.
  StoreFacts Facts() const override {
    return {run_, tables_.attachments, tables_.databases, true};
  }

 private:
  bool Fail(const std::string& text);
  std::string Rows() const;
  int64_t AnalysedIndexOf(uint64_t db) const;

  ClickHouseHttp server_;
  std::string run_;
  FleetTables tables_;
  std::vector<uint32_t> attempts_;
  bool sampling_ = false;
  size_t next_ = 0;
  // Per attempt: the run's databases and analysed ones before its first.
  std::map<uint32_t, uint64_t> databaseOffset_;
  std::map<uint32_t, uint64_t> analysedOffset_;
  std::map<uint32_t, std::string> names_;
  ListHeader totals_{};
  SampleTally tally_;
  StoreFailure failure_;
};

#endif  // XAROEST_CORE_FLEET_FLEET_STORE_H_
