/*
 * Builds the run record as an ordered JSON object from global run state: recorded databases, the
 * last summary, histogram buckets, minimum rows, unread inputs and store facts. RunRecord calls
 * the builders in a fixed order, and ordered_json keeps insertion order, so keys are written in
 * that order. Figures the run did not count are written as null rather than 0; Captured() and
 * duplicatesKnown decide which. Byte strings go through Text and are parsed back, so invalid UTF-8
 * becomes U+FFFD. WriteRunRecord writes the record indented with one trailing newline.
 */
#include "core/report/json_report.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "core/build_id.h"
#include "core/output/console_output.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/report/answer_line.h"
#include "core/report/minimum_choice.h"
#include "core/report/summary_figures.h"
#include "core/stats/histogram.h"
#include "core/store/run_accounting.h"
#include "platform/kavel_os.h"
#include "platform/kavel_runtime.h"

namespace {

using Json = nlohmann::ordered_json;

// Written as the record's "schema" value.
constexpr int kSchema = 2;
// Index i names s.compression[i] in Summary, so the order must match the compression types.
constexpr const char* kCompressionKeys[kCompressionTypes] = {
    "none", "huffman", "lz1", "huffman_on_lz1"};

// Sums stay in kilobytes, as the report sums them (whole kilobytes per
// attachment): in bytes, a capture of enough huge databases would pass
// 2^64.

// Names and paths are bytes; JSON wants UTF-8, so anything else is
// replaced rather than refused.
std::string Text(const std::string& bytes) {
  // Returns a quoted JSON literal rather than plain text; callers Json::parse it back into a
  // string value. A path "a\xFF" becomes "a" followed by U+FFFD.
  return Json(bytes).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Status(STATUS status) {
  // A successful status is written as null; html_report's StatusText relies on this to print
  // nothing for it.
  if (status == NOERROR) return nullptr;
  return Json{{"code", ERR(status)}, {"text", KavelStatusText(status)}};
}

// A capturing run (-c) does not count what its databases hold, nor any
// repeat: those figures are null, not 0.
bool Captured() { return DatafileFD != nullptr && LastSummary() != nullptr &&
                         !LastSummary()->duplicatesKnown; }

Json Known(uint64_t value, bool known) { return known ? Json(value) : Json(nullptr); }

Json Databases() {
  Json list = Json::array();
  // Decided once for the list; in a capturing run, each count per database is null, while size_kb
  // is still written.
  const bool counted = !Captured();
  for (const DatabaseRecord& d : RecordedDatabases()) {
    Json entry;
    entry["path"] = Json::parse(Text(d.path));
    entry["error"] = Status(d.status);
    // With an error, both flags are false; without one, exactly one of them is true.
    entry["analyzed"] = d.status == NOERROR && d.analyzed;
    entry["skipped"] = d.status == NOERROR && !d.analyzed;
    entry["size_kb"] = d.sizeKB;
    entry["new_size_kb"] = Known(d.newSizeKB, counted);
    entry["attachments"] = Known(d.attachments, counted);
    entry["duplicates"] = Known(d.duplicates, counted);
    entry["distinct"] = Known(d.distinct, counted);
    entry["stored_kb"] = Known(d.storedKB, counted);
    entry["duplicate_stored_kb"] = Known(d.duplicateStoredKB, counted);
    entry["distinct_stored_kb"] = Known(d.distinctStoredKB, counted);
    list.push_back(std::move(entry));
  }
  return list;
}

Json Count(float value) {
  // Extrapolated counts are floats rounded under the current rounding mode, which by default sends
  // 12.5 to 12, before the cast.
  return static_cast<uint64_t>(std::nearbyint(static_cast<double>(value)));
}

Json Extrapolation(const ExtrapolatedFigures& e) {
  Json x;
  x["percent"] = e.percent;
  x["databases"] = e.databases;
  x["skipped_databases"] = e.skippedDatabases;
  x["size_all_kb"] = e.allKB;
  x["size_skipped_kb"] = e.skippedKB;
  // Without available figures, only the derived values are null; the percent, database counts and
  // sizes are still written.
  x["attachments"] = e.available ? Count(e.attachments) : Json(nullptr);
  x["duplicates"] = e.available ? Count(e.duplicates) : Json(nullptr);
  x["new_size_kb"] = e.available ? Json(e.newSizeKB) : Json(nullptr);
  x["store_kb"] = e.available ? Json(e.storeKB) : Json(nullptr);
  x["savings_kb"] = e.available ? Json(e.savingsKB) : Json(nullptr);
  return x;
}

Json Summary(const SummaryFigures& s) {
  Json summary;
  summary["databases_analyzed"] = s.databasesAnalyzed;
  summary["databases_with_errors"] = s.databaseErrors;
  summary["size_examined_kb"] = s.examinedKB;
  summary["attachments"] = s.attachments;
  // Store, objects and savings follow duplicatesKnown, while attachments and new_size_kb are
  // always written.
  summary["duplicates"] = s.duplicatesKnown ? Json(s.duplicates) : Json(nullptr);
  summary["new_size_kb"] = s.newSizeKB;
  summary["store_kb"] = Known(s.storeKB, s.duplicatesKnown);
  summary["store_objects"] = Known(s.storeObjects, s.duplicatesKnown);
  summary["savings_kb"] = Known(s.savingsKB, s.duplicatesKnown);
  Json compression;
  for (int i = 0; i < kCompressionTypes; ++i) {
    compression[kCompressionKeys[i]] = s.compression[i];
  }
  summary["compression"] = compression;
  return summary;
}

// Each capture of a merged analysis with a store of its own; null for
// any other run.
Json Captures(const SummaryFigures* s) {
  // Null for a run with no summary or no per-capture figures.
  if (s == nullptr || s->captures.empty()) return nullptr;
  Json captures;
  Json list = Json::array();
  for (const SourceFigures& c : s->captures) {
    Json capture;
    capture["name"] = Json::parse(Text(c.name));
    capture["attachments"] = c.attachments;
    capture["stored_kb"] = c.storedKB;
    capture["store_objects"] = c.distinct;
    capture["savings_kb"] = c.SavingsKB();
    list.push_back(std::move(capture));
  }
  captures["kind"] = s->capturesAreServers ? "server" : "capture";
  captures["each"] = std::move(list);
  captures["savings_across_kb"] = s->acrossCapturesKB;
  return captures;
}

Json Histogram() {
  Json buckets = Json::array();
  for (int i = 0; i < kHistBuckets; ++i) {
    const HistogramBucket& b = HistBucket[i];
    Json bucket;
    // The last bucket has no upper bound, so its bound is null.
    bucket["below_bytes"] = i == kHistBuckets - 1 ? Json(nullptr) : Json(b.bound);
    bucket["attachments"] = b.count;
    bucket["stored_kb"] = b.sizeKB;
    bucket["distinct"] = Known(b.uniqueCount, !Captured());
    bucket["distinct_stored_kb"] = Known(b.uniqueKB, !Captured());
    buckets.push_back(std::move(bucket));
  }
  return buckets;
}

// What each minimum size of the report's table keeps.
Json MinimumSizes() {
  Json rows = Json::array();
  for (const MinimumRow& m : MinimumRows()) {
    Json row;
    row["minimum_bytes"] = m.minimumBytes;
    row["savings_kept_kb"] = m.savingsKeptKB;
    row["store_objects"] = m.storeObjects;
    row["store_kb"] = m.storeKB;
    rows.push_back(std::move(row));
  }
  return rows;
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
  x["savings_kb"] = e.savingsKB;
  x["savings_low_kb"] = e.savingsLowKB;
  x["savings_high_kb"] = e.savingsHighKB;
  x["store_kb"] = e.storeKB;
  x["store_low_kb"] = e.storeLowKB;
  x["store_high_kb"] = e.storeHighKB;
  x["seen_savings_kb"] = e.seenSavingsKB;
  x["seen_store_kb"] = e.seenStoreKB;
  x["unseen_stored_kb"] = e.unseenKB;
  x["unseen_distinct"] = e.unseenObjects;
  // Derived here from kSupportingDatabases rather than taken from the figures.
  x["few_databases"] = e.analysedDatabases < kSupportingDatabases;
  Json largest = Json::array();
  for (const UnanalysedDatabase& d : e.largestUnanalysed) {
    Json database;
    database["path"] = Json::parse(Text(d.path));
    // null: a size that could not be had.
    database["size_kb"] = d.kilobytes > 0 || e.unsizedDatabases == 0
                                 ? Json(d.kilobytes)
                                 : Json(nullptr);
    largest.push_back(std::move(database));
  }
  x["largest_unanalyzed"] = std::move(largest);
  Json rows = Json::array();
  for (const CoverageRow& row : e.coverage) {
    Json r;
    r["databases"] = row.databases;
    r["distinct"] = row.distinct;
    r["stored_kb"] = row.kilobytes;
    rows.push_back(std::move(r));
  }
  x["coverage"] = std::move(rows);
  return x;
}

Json Unread() {
  Json list = Json::array();
  for (const UnreadInput& u : UnreadInputs()) {
    Json entry;
    entry["kind"] = UnreadKindName(u.kind);
    entry["path"] = Json::parse(Text(u.path));
    entry["error"] = Status(u.status);
    entry["count"] = u.count;
    list.push_back(std::move(entry));
  }
  return list;
}

// The answer line's facts.
Json Answer(const SummaryFigures* summary) {
  const std::string line = AnswerLine(summary);
  if (line.empty()) return nullptr;
  const SummaryFigures& s = *summary;
  Json answer;
  // AnswerLine's text ends in a newline, which is dropped here; the HTML headline shows this text.
  answer["text"] = line.substr(0, line.size() - 1);
  // Measured figures are used unless the run sampled and its estimate is available but not exact.
  const bool estimated = s.sampled && s.estimate.available && !s.estimate.exact;
  answer["estimated"] = estimated;
  if (!estimated) {
    answer["savings_kb"] = s.savingsKB;
    answer["of_kb"] = s.examinedKB;
    answer["databases"] = s.databasesAnalyzed;
    answer["store_objects"] = s.storeObjects;
    return answer;
  }
  const SampledFigures& e = s.estimate;
  answer["supportable"] = e.supportable;
  answer["analyzed_databases"] = e.analysedDatabases;
  answer["databases"] = e.allDatabases;
  answer["of_kb"] = s.extrapolation.allKB;
  // An unsupportable estimate keeps its database counts but writes its savings range as null.
  answer["savings_kb"] = e.supportable ? Json(e.savingsKB) : Json(nullptr);
  answer["savings_low_kb"] = e.supportable ? Json(e.savingsLowKB) : Json(nullptr);
  answer["savings_high_kb"] = e.supportable ? Json(e.savingsHighKB) : Json(nullptr);
  return answer;
}

// Gives the UTC form with 'T' at index 10 and 'Z' at index 19, which ShownTime in html_report
// rewrites.
std::string IsoTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Where the figures come from, for a record kept beside others.
Json Provenance() {
  Json p;
  p["version"] = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor);
  p["build"] = kBuildId;
  p["started"] = IsoTime(RecordedRunStart());
  // Stamped when the record is built, not when the scan finished.
  p["ended"] = IsoTime(std::chrono::system_clock::now());
  char host[256] = "";
  // The size minus one keeps a final NUL byte if the name is truncated; on failure the host is
  // empty.
  if (gethostname(host, sizeof(host) - 1) != 0) host[0] = '\0';
  p["host"] = Json::parse(Text(host));
  char directory[KAVEL_MAXPATH + 1] = "";
  OSGetDataDirectory(directory);
  p["data_directory"] = Json::parse(Text(directory));
  Json scanned = Json::array();
  for (const std::string& what : RecordedScanned()) scanned.push_back(Json::parse(Text(what)));
  p["scanned"] = std::move(scanned);
  return p;
}

// The run's tables on the ClickHouse server, for SQL over a kept run.
Json ClickHouse() {
  const StoreFacts facts = RunStoreFacts();
  // An empty run id means no store facts, so the record has null and the page has no row.
  if (facts.runId.empty()) return Json(nullptr);
  Json clickhouse;
  clickhouse["run"] = facts.runId;
  clickhouse["attachment_table"] = facts.attachmentTable;
  clickhouse["database_table"] = facts.databaseTable;
  clickhouse["tables_kept"] = facts.tablesKept;
  return clickhouse;
}

}  // namespace

// request is dereferenced, so it must not be null.
Json RunRecord(const ScanRequest* request) {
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
  record["captures"] = Captures(summary);
  record["records_with_errors"] = recorderror;
  record["histogram"] = Histogram();
  record["minimum_sizes"] = summary != nullptr && summary->duplicatesKnown
                                ? MinimumSizes()
                                : Json(nullptr);
  record["clickhouse"] = ClickHouse();
  // complete is false when the run is either incomplete or interrupted; interrupted is kept apart
  // so that the page can choose its banner.
  record["complete"] = !RunIncomplete() && !RunInterrupted();
  record["interrupted"] = RunInterrupted();
  record["unread"] = Unread();
  record["answer"] = Answer(summary);
  record["provenance"] = Provenance();
  return record;
}

bool WriteRunRecord(FILE* stream, const Json& record) {
  // The replace handler also covers strings set without Text, such as the run id and table names,
  // so invalid UTF-8 there cannot make dump throw.
  const std::string text =
      record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
