#include "core/clickhouse/run_wide_queries.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "core/clickhouse/row_binary.h"
#include "core/output/whole_setting.h"
#include "core/store/sample_coverage.h"

namespace {

// Full rows: the identity of an attachment is (key, name, nameLength,
// fileSize, storedSize).
constexpr const char* kIdentity = "key, name, nameLength, fileSize, storedSize";
constexpr const char* kSlimIdentity = "h1, h2, storedSize";
// A group of the first hash column whose rows are not all one identity.
constexpr const char* kClash = "(min(h2) != max(h2) OR min(storedSize) != max(storedSize))";
// A row's source: the capture (full rows) or the high bits of its database.
constexpr const char* kFullSource = "server";
constexpr const char* kSlimSource = "intDiv(db, 4294967296)";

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

// The size band of an attachment's stored size, as SizeBandOf gives it.
constexpr const char* kSizeBand =
    "toUInt8(multiIf(storedSize < 65536, 0, storedSize < 1048576, 1,"
    " storedSize < 16777216, 2, 3))";

// Sums over the groups of a grouped query, by their key k.
constexpr const char* kSums =
    "SELECT toUInt64(k), toUInt64(sum(n)), toUInt64(sum(n * kb)), toUInt64(count()),"
    " toUInt64(sum(kb))";

// The groups themselves: their key, rows and whole KB.
std::string Group(const std::string& key) {
  return " (SELECT " + key + " AS k, count() AS n, toUInt64(intDiv(any(storedSize), 1024)) AS kb";
}

// "a, " for a non-empty prefix of group columns.
std::string Before(const std::string& prefix) { return prefix.empty() ? "" : prefix + ", "; }

}  // namespace

bool RunWideQueries::Execute(const std::string& statement, const ResponseSink& sink) {
  if (!settingsChosen_ && !ChooseGroupingSettings()) return false;
  if (server_.Run(statement, sink, &error_, settings_)) return true;
  if (error_.empty()) error_ = "unknown failure";
  return false;
}

// A fleet's groups outgrow a server's memory limit for one query long
// before its disk: unless the server (or the address) already says when,
// grouping goes to disk at half the limit, as ClickHouse advises. A server
// with no limit is left as it is.
bool RunWideQueries::ChooseGroupingSettings() {
  settingsChosen_ = true;
  std::string answer;
  if (!server_.Run("SELECT name, value FROM system.settings WHERE name IN"
                   " ('max_memory_usage', 'max_bytes_before_external_group_by') FORMAT TSV",
                   [&answer](const char* bytes, size_t size) {
                     answer.append(bytes, size);
                     return true;
                   },
                   &error_)) {
    return false;
  }
  uint64_t limit = 0;
  bool externalSet = false;
  std::istringstream lines(answer);
  for (std::string name, value; lines >> name >> value;) {
    if (name == "max_memory_usage") limit = std::strtoull(value.c_str(), nullptr, 10);
    if (name == "max_bytes_before_external_group_by") externalSet = value != "0";
  }
  if (limit > 0 && !externalSet) {
    settings_ = "max_bytes_before_external_group_by=" + std::to_string(limit / 2);
  }
  return true;
}

std::string RunWideQueries::Identity() const {
  return rows_.fullRows ? kIdentity : kSlimIdentity;
}

// Slim rows hold counted attachments only.
std::string RunWideQueries::Counted() const {
  return rows_.fullRows ? " WHERE counted = 1" : "";
}

std::string RunWideQueries::CountedByIdentity() const {
  return " FROM " + rows_.from + Counted() + " GROUP BY " + Identity();
}

// Reads rows of (key, attachments, their KB, distinct attachments,
// theirs[, clash]). With `withClashes`, rows of clashing groups are not
// added, only counted.
bool RunWideQueries::ReadKeyedCounts(const std::string& query, const char* what,
                                     bool withClashes, const CountsSink& add,
                                     uint64_t* clashGroups) {
  Response response;
  if (!Execute(query, response.Sink())) return false;
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  while (!reader.AtEnd()) {
    uint64_t key = 0;
    SourceCounts counts;
    uint8_t clash = 0;
    const bool ok = reader.Read(&key) && reader.Read(&counts.attachments) &&
                    reader.Read(&counts.storedKB) && reader.Read(&counts.distinct) &&
                    reader.Read(&counts.distinctKB) && (!withClashes || reader.Read(&clash));
    if (!ok) {
      error_ = std::string("unexpected answer to the ") + what;
      return false;
    }
    if (clash != 0) {
      *clashGroups += counts.distinct;
      continue;
    }
    add(key, counts);
  }
  return true;
}

// The counted attachments grouped by identity within `prefix` (columns
// grouped on first; empty for the whole run), counted under `key` (an
// aggregate over a group). Slim rows are grouped by the first hash column
// alone, which is twice as fast as by the identity's columns; a group whose
// rows do not all agree on the second column and the size is a clash of
// the first, left out and counted again by the whole hash, so that a clash
// never changes a figure.
bool RunWideQueries::ReadGroupedDistinct(const std::string& key, const char* what,
                                         const CountsSink& add, const std::string& prefix) {
  if (rows_.fullRows) {
    uint64_t unused = 0;
    return ReadKeyedCounts(kSums + std::string(" FROM") + Group(key) + CountedByIdentity() +
                               (prefix.empty() ? "" : ", " + prefix) +
                               ") GROUP BY k FORMAT RowBinary",
                           what, false, add, &unused);
  }
  const uint64_t passes = Passes();
  for (uint64_t pass = 0; pass < passes; ++pass) {
    const std::string part = passes == 1 ? "" : "h1 % " + std::to_string(passes) + " = " +
                                                     std::to_string(pass);
    if (!ReadSlimPass(key, what, add, prefix, part)) return false;
  }
  return true;
}

// The rows are grouped in passes by the first hash column's remainder, so
// that every group and every clash lies in one pass.
uint64_t RunWideQueries::Passes() const {
  const uint64_t each = std::max<uint64_t>(1, rows_.rowsPerPass);
  return std::max<uint64_t>(1, (rows_.rows + each / 2) / each);
}

uint64_t RowsPerGroupingPass() {
  const std::string forced = WholeSetting("XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS");
  const uint64_t rows = std::strtoull(forced.c_str(), nullptr, 10);
  return rows > 0 ? rows : kRowsPerGroupingPass;
}

// One pass over the slim rows that `part` selects (all when empty).
bool RunWideQueries::ReadSlimPass(const std::string& key, const char* what,
                                  const CountsSink& add, const std::string& prefix,
                                  const std::string& part) {
  const std::string byFirst = Before(prefix) + "h1";
  const std::string where = part.empty() ? "" : " WHERE " + part;
  uint64_t clashGroups = 0;
  if (!ReadKeyedCounts(kSums + std::string(", clash FROM") + Group(key) + ", toUInt8(" +
                           kClash + ") AS clash FROM " + rows_.from + where + " GROUP BY " +
                           byFirst + ") GROUP BY k, clash FORMAT RowBinary",
                       what, true, add, &clashGroups)) {
    return false;
  }
  if (clashGroups == 0) return true;
  return ReadKeyedCounts(kSums + std::string(" FROM") + Group(key) + " FROM " + rows_.from +
                             " WHERE " + (part.empty() ? "" : part + " AND ") + "(" + byFirst +
                             ") IN (SELECT " + byFirst + " FROM " + rows_.from + where +
                             " GROUP BY " + byFirst + " HAVING " + kClash + ") GROUP BY " +
                             Before(prefix) + kSlimIdentity + ") GROUP BY k FORMAT RowBinary",
                         "query of the clashing groups", false, add, &clashGroups);
}

bool RunWideQueries::ReadBuckets(RunWideFigures* figures) {
  return ReadGroupedDistinct(
      "any(bucket)", "histogram query",
      [figures](uint64_t bucket, const SourceCounts& counts) {
        if (bucket >= kHistBuckets) return;
        BucketCounts& into = figures->buckets[bucket];
        into.count += counts.attachments;
        into.sizeKB += counts.storedKB;
        into.uniqueCount += counts.distinct;
        into.uniqueKB += counts.distinctKB;
        figures->distinct += counts.distinct;
        figures->distinctKB += counts.distinctKB;
      },
      "");
}

bool RunWideQueries::ReadSources(std::map<uint64_t, SourceCounts>* sources) {
  const std::string source = rows_.fullRows ? kFullSource : kSlimSource;
  return ReadGroupedDistinct(
      "any(" + source + ")", "query of each source's own attachments",
      [sources](uint64_t key, const SourceCounts& counts) {
        SourceCounts& into = (*sources)[key];
        into.attachments += counts.attachments;
        into.storedKB += counts.storedKB;
        into.distinct += counts.distinct;
        into.distinctKB += counts.distinctKB;
      },
      source);
}

// For a sampled run: per size band and number of analysed databases k, the
// distinct attachments met in k of them, for the whole sample (g = 10) and
// with each group g of analysed databases left out.
bool RunWideQueries::ReadSampleCoverage(
    const std::function<int64_t(uint64_t)>& analysedIndex, SampleInputs* sample) {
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
  RowBinaryReader reader(response.bytes.data(), response.bytes.size());
  while (!reader.AtEnd()) {
    uint8_t g = 0;
    uint8_t band = 0;
    CoverageRow row;
    if (!reader.Read(&g) || !reader.Read(&band) || !reader.Read(&row.databases) ||
        !reader.Read(&row.distinct) || !reader.Read(&row.kilobytes) || g > kSampleGroups ||
        band >= kSizeBands) {
      error_ = "unexpected answer to the sample coverage query";
      return false;
    }
    BandedRows& rows = g == kSampleGroups ? sample->coverage : sample->coverageWithout[g];
    rows.band[band].push_back(row);
  }
  return ReadDatabaseRows(analysedIndex, sample);
}

// Each analysed database's distinct attachments by size band and by how
// many analysed databases hold them.
bool RunWideQueries::ReadDatabaseRows(const std::function<int64_t(uint64_t)>& analysedIndex,
                                      SampleInputs* sample) {
  Response response;
  if (!Execute("SELECT db, " + std::string(kSizeBand) + " AS band, k, toUInt64(count()),"
               " toUInt64(sum(intDiv(storedSize, 1024)))"
               " FROM (SELECT DISTINCT db, " + Identity() + " FROM " + rows_.from +
                   Counted() + ")"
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
      error_ = "unexpected answer to the databases' coverage query";
      return false;
    }
    const int64_t index = analysedIndex(db);
    if (index >= 0 && static_cast<size_t>(index) < sample->analysed.size()) {
      sample->analysed[static_cast<size_t>(index)].held.band[band].push_back(row);
    }
  }
  return true;
}

bool RunWideQueries::FetchWalk(FILE* into) {
  return Execute("SELECT key, name, nameLength, fileSize, storedSize,"
                 " argMin(compressionType, arrival) AS firstType,"
                 " toUInt64(count()) AS refs, min(arrival) AS firstArrival" +
                     CountedByIdentity() +
                     " ORDER BY key ASC, firstArrival DESC FORMAT RowBinary",
                 [into](const char* data, size_t size) {
                   return std::fwrite(data, 1, size, into) == size;
                 });
}
