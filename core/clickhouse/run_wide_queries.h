// The final queries over a run's attachment rows on a ClickHouse server:
// the histogram with its distinct attachments, each source's own distinct
// attachments, the sample's coverage and the attachment table. One run's
// own table and a fleet's shared one are read the same way; only where
// the rows are and how a row names its source and group differ.
#ifndef XAROEST_CORE_CLICKHOUSE_RUN_WIDE_QUERIES_H_
#define XAROEST_CORE_CLICKHOUSE_RUN_WIDE_QUERIES_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/clickhouse/clickhouse_http.h"
#include "core/store/run_wide_figures.h"

// Slim rows number a database as its source in the high 32 bits and the
// database in the low ones: the databases of a source are told apart from
// every other source's without a column of their own.
inline constexpr int kSourceShift = 32;
inline constexpr uint64_t kDatabaseBits = (uint64_t{1} << kSourceShift) - 1;
inline uint64_t SlimDatabase(uint64_t source, uint64_t database) {
  return (source << kSourceShift) | (database & kDatabaseBits);
}

// Slim rows, counted attachments only: the identity as the 128-bit hash the
// in-memory count trusts (h1, h2) and the stored size it holds; the rest
// is what the histogram and the sampled estimate need.
inline constexpr const char* kSlimColumns =
    " (h1 UInt64, h2 UInt64, storedSize UInt32, bucket UInt8, db UInt64,"
    " sampleGroup UInt8)";

// Past a few tens of millions of rows one grouping's table outgrows the
// caches and the server's memory, and each row costs more.
inline constexpr uint64_t kRowsPerGroupingPass = 20'000'000;

// The rows per grouping pass: kRowsPerGroupingPass, or for tests
// XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS, so that passes can be forced.
uint64_t RowsPerGroupingPass();

struct RunWideRows {
  std::string from;  // a table, or a subquery in parentheses
  // Full rows carry the identity's columns and mark the counted ones;
  // slim rows hold counted attachments as hashes.
  bool fullRows = false;
  // How many rows there are, when known: a large run is grouped in passes
  // of about this many rows each.
  uint64_t rows = 0;
  uint64_t rowsPerPass = kRowsPerGroupingPass;
};

// One source's counted attachments and its own distinct ones.
struct SourceCounts {
  uint64_t attachments = 0;
  uint64_t storedKB = 0;
  uint64_t distinct = 0;
  uint64_t distinctKB = 0;
};

class RunWideQueries {
 public:
  RunWideQueries(const ClickHouseHttp& server, RunWideRows rows)
      : server_(server), rows_(std::move(rows)) {}

  // Per bucket: attachments and their KB, distinct attachments and theirs.
  bool ReadBuckets(RunWideFigures* figures);
  // By source (a full row's `server`, a slim row's high database bits).
  bool ReadSources(std::map<uint64_t, SourceCounts>* sources);
  // The coverage tables of a sampled run; `analysedIndex` gives the
  // analysed database a row's `db` stands for, or -1.
  bool ReadSampleCoverage(const std::function<int64_t(uint64_t)>& analysedIndex,
                          SampleInputs* sample);
  // The distinct attachments in walk order, as RowBinary rows of key,
  // name, nameLength, fileSize, storedSize, compressionType, refs and first
  // arrival. Full rows only.
  bool FetchWalk(FILE* into);

  const std::string& Error() const { return error_; }

 private:
  using CountsSink = std::function<void(uint64_t key, const SourceCounts& counts)>;
  bool Execute(const std::string& statement, const ResponseSink& sink);
  bool ChooseGroupingSettings();
  bool ReadKeyedCounts(const std::string& query, const char* what, bool withClashes,
                       const CountsSink& add, uint64_t* clashGroups);
  bool ReadGroupedDistinct(const std::string& key, const char* what, const CountsSink& add,
                           const std::string& prefix);
  uint64_t Passes() const;
  bool ReadSlimPass(const std::string& key, const char* what, const CountsSink& add,
                    const std::string& prefix, const std::string& part);
  bool ReadDatabaseRows(const std::function<int64_t(uint64_t)>& analysedIndex,
                        SampleInputs* sample);
  std::string Identity() const;
  std::string Counted() const;
  std::string CountedByIdentity() const;

  const ClickHouseHttp& server_;
  RunWideRows rows_;
  std::string error_;
  // The settings every query is sent with, once chosen.
  bool settingsChosen_ = false;
  std::string settings_;
};

#endif  // XAROEST_CORE_CLICKHOUSE_RUN_WIDE_QUERIES_H_
