#include "core/report/json_report.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/report/summary_figures.h"
#include "core/stats/histogram.h"
#include "core/store/run_accounting.h"
#include "platform/kavel_runtime.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kSchema = 1;
constexpr const char* kCompressionKeys[kCompressionTypes] = {
    "none", "huffman", "lz1", "huffman_on_lz1"};

// Kilobyte sums as bytes: the report sums whole kilobytes per attachment.
uint64_t Bytes(uint64_t kilobytes) { return kilobytes * 1024u; }

// Names and paths are bytes; JSON wants UTF-8, so anything else is
// replaced rather than refused.
std::string Text(const std::string& bytes) {
  return Json(bytes).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Status(STATUS status) {
  if (status == NOERROR) return nullptr;
  return Json{{"code", ERR(status)}, {"text", KavelStatusText(status)}};
}

Json Databases() {
  Json list = Json::array();
  for (const DatabaseRecord& d : RecordedDatabases()) {
    Json entry;
    entry["path"] = Json::parse(Text(d.path));
    entry["error"] = Status(d.status);
    entry["analyzed"] = d.status == NOERROR && d.analyzed;
    entry["skipped"] = d.status == NOERROR && !d.analyzed;
    entry["size_bytes"] = Bytes(d.sizeKB);
    entry["new_size_bytes"] = Bytes(d.newSizeKB);
    entry["attachments"] = d.attachments;
    entry["duplicates"] = d.duplicates;
    entry["distinct"] = d.distinct;
    entry["stored_bytes"] = Bytes(d.storedKB);
    entry["duplicate_stored_bytes"] = Bytes(d.duplicateStoredKB);
    entry["distinct_stored_bytes"] = Bytes(d.distinctStoredKB);
    list.push_back(std::move(entry));
  }
  return list;
}

Json Count(float value) {
  return static_cast<uint64_t>(std::nearbyint(static_cast<double>(value)));
}

Json Extrapolation(const ExtrapolatedFigures& e) {
  Json x;
  x["percent"] = e.percent;
  x["databases"] = e.databases;
  x["skipped_databases"] = e.skippedDatabases;
  x["size_all_bytes"] = Bytes(e.allKB);
  x["size_skipped_bytes"] = Bytes(e.skippedKB);
  x["attachments"] = e.available ? Count(e.attachments) : Json(nullptr);
  x["duplicates"] = e.available ? Count(e.duplicates) : Json(nullptr);
  x["new_size_bytes"] = e.available ? Json(Bytes(e.newSizeKB)) : Json(nullptr);
  x["store_bytes"] = e.available ? Json(Bytes(e.storeKB)) : Json(nullptr);
  x["savings_bytes"] = e.available ? Json(Bytes(e.savingsKB)) : Json(nullptr);
  return x;
}

Json Summary(const SummaryFigures& s) {
  Json summary;
  summary["databases_analyzed"] = s.databasesAnalyzed;
  summary["databases_with_errors"] = s.databaseErrors;
  summary["size_examined_bytes"] = Bytes(s.examinedKB);
  summary["attachments"] = s.attachments;
  summary["duplicates"] = s.duplicatesKnown ? Json(s.duplicates) : Json(nullptr);
  summary["new_size_bytes"] = Bytes(s.newSizeKB);
  summary["store_bytes"] = Bytes(s.storeKB);
  summary["savings_bytes"] = Bytes(s.savingsKB);
  Json compression;
  for (int i = 0; i < kCompressionTypes; ++i) {
    compression[kCompressionKeys[i]] = s.compression[i];
  }
  summary["compression"] = compression;
  return summary;
}

Json Histogram() {
  Json buckets = Json::array();
  for (int i = 0; i < kHistBuckets; ++i) {
    const HistogramBucket& b = HistBucket[i];
    Json bucket;
    bucket["below_bytes"] = i == kHistBuckets - 1 ? Json(nullptr) : Json(b.bound);
    bucket["attachments"] = b.count;
    bucket["stored_bytes"] = Bytes(b.sizeKB);
    bucket["distinct"] = b.uniqueCount;
    bucket["distinct_stored_bytes"] = Bytes(b.uniqueKB);
    buckets.push_back(std::move(bucket));
  }
  return buckets;
}

Json SampledEstimateRecord(const SampledFigures& e) {
  Json x;
  x["analyzed_databases"] = e.analysedDatabases;
  x["all_databases"] = e.allDatabases;
  x["unsized_databases"] = e.unsizedDatabases;
  x["analyzed_share"] = e.analysedShare;
  x["size_share"] = e.kilobyteShare;
  x["supportable"] = e.supportable;
  x["exact"] = e.exact;
  x["savings_bytes"] = Bytes(e.savingsKB);
  x["savings_low_bytes"] = Bytes(e.savingsLowKB);
  x["savings_high_bytes"] = Bytes(e.savingsHighKB);
  x["store_bytes"] = Bytes(e.storeKB);
  x["store_low_bytes"] = Bytes(e.storeLowKB);
  x["store_high_bytes"] = Bytes(e.storeHighKB);
  x["seen_savings_bytes"] = Bytes(e.seenSavingsKB);
  x["seen_store_bytes"] = Bytes(e.seenStoreKB);
  x["unseen_stored_bytes"] = Bytes(e.unseenKB);
  x["unseen_distinct"] = e.unseenObjects;
  x["few_databases"] = e.analysedDatabases < kSupportingDatabases;
  Json largest = Json::array();
  for (const UnanalysedDatabase& d : e.largestUnanalysed) {
    Json database;
    database["path"] = Json::parse(Text(d.path));
    // null: a size that could not be had.
    database["size_bytes"] = d.kilobytes > 0 || e.unsizedDatabases == 0
                                 ? Json(Bytes(d.kilobytes))
                                 : Json(nullptr);
    largest.push_back(std::move(database));
  }
  x["largest_unanalyzed"] = std::move(largest);
  Json rows = Json::array();
  for (const CoverageRow& row : e.coverage) {
    Json r;
    r["databases"] = row.databases;
    r["distinct"] = row.distinct;
    r["stored_bytes"] = Bytes(row.kilobytes);
    rows.push_back(std::move(r));
  }
  x["coverage"] = std::move(rows);
  return x;
}

// The run's tables on the ClickHouse server, for SQL over a kept run.
Json ClickHouse() {
  const StoreFacts facts = RunStoreFacts();
  if (facts.runId.empty()) return Json(nullptr);
  Json clickhouse;
  clickhouse["run"] = facts.runId;
  clickhouse["attachment_table"] = facts.attachmentTable;
  clickhouse["database_table"] = facts.databaseTable;
  clickhouse["tables_kept"] = facts.tablesKept;
  return clickhouse;
}

}  // namespace

bool WriteRunRecord(FILE* stream, const ScanRequest* request) {
  Json record;
  record["schema"] = kSchema;
  record["tool"] = "xaroest";
  record["mode"] = RecordedRunMode();
  Json options;
  options["verbose"] = (request->flags & kFlagVerbose) != 0;
  options["histogram"] = (request->flags & kFlagNoHistogram) == 0;
  options["sampling"] = (request->flags & kFlagSampling) != 0;
  options["capture_written"] = DatafileFD != nullptr;
  record["options"] = options;
  record["databases"] = Databases();
  const SummaryFigures* summary = LastSummary();
  record["summary"] = summary != nullptr ? Summary(*summary) : Json(nullptr);
  record["extrapolation"] = summary != nullptr && summary->sampled
                                ? Extrapolation(summary->extrapolation)
                                : Json(nullptr);
  record["sampled_estimate"] = summary != nullptr && summary->estimate.available
                                   ? SampledEstimateRecord(summary->estimate)
                                   : Json(nullptr);
  record["records_with_errors"] = recorderror;
  record["histogram"] = Histogram();
  record["clickhouse"] = ClickHouse();
  const std::string text =
      record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
