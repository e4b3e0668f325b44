/*
 * Builds a fleet run's report from rows the servers already streamed; the store adds no rows of
 * its own. As each server's capture is replayed, BeginSource takes the next chosen attempt and
 * records how many of the run's databases and analysed databases came before it. NameSource labels
 * that attempt, and EndDatabase adds each block to the totals and to the sample tally. Settle then
 * queries a subquery limited to the chosen attempts, using those recorded offsets to shift sample
 * groups and database numbers so every server reads as one part of a single run.
 */
#include "core/fleet/fleet_store.h"

#include "core/clickhouse/clickhouse_store.h"
#include "core/clickhouse/run_wide_queries.h"

namespace {

// Joins numbers with ", " for an SQL list: {3, 7} gives "3, 7", and an empty vector gives an empty
// string.
std::string NumberList(const std::vector<uint64_t>& numbers) {
  std::string text;
  for (uint64_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

}  // namespace

FleetStore::FleetStore(const std::string& address, ClickHouseLimits limits, const std::string& run,
                       std::vector<uint32_t> attempts, bool sampling)
    : server_(address, limits),
      run_(run),
      tables_(run),
      attempts_(std::move(attempts)),
      sampling_(sampling) {}

bool FleetStore::Fail(const std::string& text) { return FailRemote(&failure_, text); }

void FleetStore::BeginSource(const char*) {
  // A source beyond the chosen attempts is ignored, and next_ stays where it is.
  if (next_ >= attempts_.size()) return;
  const uint32_t attempt = attempts_[next_++];
  // The offsets are taken before any of this source's databases close; AnalysedIndexOf adds the
  // attempt's own database number to databaseOffset_.
  databaseOffset_[attempt] = tally_.Database() - 1;
  analysedOffset_[attempt] = tally_.AnalysedCount();
}

// Told just before the source it names begins.
void FleetStore::NameSource(const std::string& listedName) {
  // next_ has not yet moved past this source, so attempts_[next_] is the attempt that BeginSource
  // is about to take.
  if (next_ < attempts_.size()) names_[attempts_[next_]] = listedName;
}

void FleetStore::EndDatabase(const ListHeader& database) {
  totals_.numFiles += database.numFiles;
  for (int i = 0; i < kCompressionTypes; ++i) {
    totals_.perCompression[i] += database.perCompression[i];
  }
  totals_.numCounted += database.numCounted;
  totals_.storedKB += database.storedKB;
  tally_.Close(database);
}

// The chosen attempts' rows. A server numbered its analysed databases from
// its own first: in the run, its groups of ten follow the servers before.
std::string FleetStore::Rows() const {
  std::vector<uint64_t> attempts;
  std::vector<uint64_t> groupShift;
  for (uint32_t attempt : attempts_) {
    attempts.push_back(attempt);
    const auto shift = analysedOffset_.find(attempt);
    // An attempt whose first analysed database follows 13 others shifts by 13 % kSampleGroups;
    // with ten groups that is 3, so its row in group 8 becomes (8 + 3) % 10 = 1.
    groupShift.push_back(shift == analysedOffset_.end() ? 0 : shift->second % kSampleGroups);
  }
  // A row's attempt is the high 32 bits of db, and 4294967296 is 2^32.
  const std::string source = "intDiv(db, 4294967296)";
  const std::string chosen = " FROM " + tables_.attachments + " WHERE " + source + " IN (" +
                             NumberList(attempts) + ")";
  if (!sampling_) return "(SELECT h1, h2, storedSize, bucket, db, sampleGroup" + chosen + ")";
  return "(SELECT h1, h2, storedSize, bucket, db, toUInt8((serverGroup + transform(" + source +
         ", [" + NumberList(attempts) + "], [" + NumberList(groupShift) + "], 0)) % " +
         std::to_string(kSampleGroups) +
         ") AS sampleGroup FROM (SELECT h1, h2, storedSize, bucket, db,"
         " sampleGroup AS serverGroup" + chosen + "))";
}

int64_t FleetStore::AnalysedIndexOf(uint64_t db) const {
  const auto offset = databaseOffset_.find(static_cast<uint32_t>(db >> kSourceShift));
  if (offset == databaseOffset_.end()) return -1;
  // An unknown attempt gives -1; otherwise the low bits are the database's number within its
  // attempt, placed after the databases that came before it.
  return tally_.AnalysedIndexOf(offset->second + (db & kDatabaseBits));
}

STATUS FleetStore::Settle(RunWideFigures* figures) {
  TotalsInto(totals_, figures);
  // A server sent a row for each counted attachment.
  RunWideQueries queries(server_, {Rows(), false, totals_.numCounted, RowsPerGroupingPass()});
  std::map<uint64_t, SourceCounts> sources;
  if (!queries.ReadBuckets(figures) || !queries.ReadSources(&sources)) {
    Fail(queries.Error());
    return failure_.status;
  }
  figures->sourcesAreServers = true;
  for (uint32_t attempt : attempts_) {
    // operator[] gives zero counts to a chosen attempt that has no rows, and an empty name to one
    // never named, so every attempt gets a source line in replay order.
    const SourceCounts& c = sources[attempt];
    figures->sources.push_back({names_[attempt], c.attachments, c.storedKB, c.distinct,
                                c.distinctKB});
  }
  if (sampling_) {
    tally_.DatabasesInto(&figures->sample);
    if (!queries.ReadSampleCoverage([this](uint64_t db) { return AnalysedIndexOf(db); },
                                    &figures->sample)) {
      // A coverage failure is recorded, but the buckets and sources already read stay in figures.
      Fail(queries.Error());
    }
  }
  return failure_.status;
}
