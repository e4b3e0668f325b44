/*
 * Keeps each distinct attachment of a sampled run in an open-addressed table keyed by fingerprint
 * and stored size, counting the databases it was met in, overall and per group.
 * AddToSampleCoverage records the current database's attachments. CloseSampleDatabase moves to the
 * next database and adds an analysed one's figures to its group, taken in turn.
 * CollectSampleInputs builds coverage rows by database count, unless SetSampleCoverage supplied
 * them.
 */
#include "core/stats/sample_coverage.h"

#include <memory>
#include <new>
#include <utility>

#include "core/output/out_of_memory.h"
#include "core/stats/distinct_attachments.h"

namespace {

// One distinct attachment of the sample: where it was last met, in how
// many databases, and in how many of each group's (saturating: past that,
// leaving a group out changes nothing that matters).
struct Held {
  uint64_t low;
  uint64_t high;
  uint32_t storedSize;
  uint32_t lastDatabase;  // 0: an empty slot
  uint32_t databases;
  // Capped at kGroupCountMax, so with more databases than that in a group, databases - inGroup
  // stays above zero.
  uint16_t inGroup[kSampleGroups];
};

constexpr uint16_t kGroupCountMax = 0xffff;
constexpr size_t kFirstCapacity = 1024;

struct Coverage {
  bool active = false;
  uint64_t database = 1;
  uint64_t analysedClosed = 0;
  SampleGroup groups[kSampleGroups];
  std::unique_ptr<Held[]> table;
  size_t capacity = 0;
  size_t size = 0;
  bool external = false;
  std::vector<CoverageRow> coverage;
  std::vector<CoverageRow> without[kSampleGroups];
};

Coverage& State() {
  static Coverage* state = new Coverage();
  return *state;
}

// Linear probing from low masked by capacity, which must be a power of two. The loop ends only
// because the load limit in AddToSampleCoverage keeps a slot empty.
size_t SlotOf(const Held* table, size_t capacity, uint64_t low, uint64_t high,
              uint32_t storedSize) {
  size_t slot = static_cast<size_t>(low) & (capacity - 1);
  while (table[slot].lastDatabase != 0 &&
         !(table[slot].low == low && table[slot].high == high &&
           table[slot].storedSize == storedSize)) {
    slot = (slot + 1) & (capacity - 1);
  }
  return slot;
}

bool Grow() {
  Coverage& c = State();
  // 0 becomes 1024, then doubles, keeping the power of two that SlotOf's mask needs.
  const size_t capacity = c.capacity == 0 ? kFirstCapacity : c.capacity * 2;
  // Value-initialised, so every slot starts with lastDatabase 0, meaning empty.
  std::unique_ptr<Held[]> table(new (std::nothrow) Held[capacity]());
  if (!table) return false;
  for (size_t i = 0; i < c.capacity; ++i) {
    const Held& held = c.table[i];
    if (held.lastDatabase == 0) continue;
    table[SlotOf(table.get(), capacity, held.low, held.high, held.storedSize)] = held;
  }
  c.table = std::move(table);
  c.capacity = capacity;
  return true;
}

// Rows for k = 1.. of a dense count by k.
std::vector<CoverageRow> Rows(const std::vector<CoverageRow>& byDatabases) {
  std::vector<CoverageRow> rows;
  // Index 0 is skipped: in a without table it holds attachments met only in the left-out group.
  for (size_t k = 1; k < byDatabases.size(); ++k) {
    if (byDatabases[k].distinct == 0) continue;
    CoverageRow row = byDatabases[k];
    row.databases = k;
    rows.push_back(row);
  }
  return rows;
}

void BuildTables() {
  Coverage& c = State();
  uint64_t deepest = 0;
  for (size_t i = 0; i < c.capacity; ++i) {
    if (c.table[i].lastDatabase != 0 && c.table[i].databases > deepest) {
      deepest = c.table[i].databases;
    }
  }
  std::vector<CoverageRow> whole(deepest + 1);
  std::vector<std::vector<CoverageRow>> without(kSampleGroups,
                                                std::vector<CoverageRow>(deepest + 1));
  for (size_t i = 0; i < c.capacity; ++i) {
    const Held& held = c.table[i];
    if (held.lastDatabase == 0) continue;
    const uint64_t kilobytes = SizeToKB(held.storedSize);
    whole[held.databases].distinct += 1;
    whole[held.databases].kilobytes += kilobytes;
    for (int g = 0; g < kSampleGroups; ++g) {
      // Met in 5 databases, 2 of them in group g: counted at k = 3 when g is left out.
      const uint32_t k = held.databases - held.inGroup[g];
      without[g][k].distinct += 1;
      without[g][k].kilobytes += kilobytes;
    }
  }
  c.coverage = Rows(whole);
  for (int g = 0; g < kSampleGroups; ++g) c.without[g] = Rows(without[g]);
}

}  // namespace

void StartSampleCoverage(bool sampling) {
  ResetSampleCoverage();
  State().active = sampling;
}

bool SampleCoverageActive() { return State().active; }

uint64_t CurrentSampleDatabase() { return State().database; }

int CurrentSampleGroup() {
  return static_cast<int>(State().analysedClosed % kSampleGroups);
}

bool AddToSampleCoverage(const AttachmentEntry& entry) {
  Coverage& c = State();
  // Grows once the table would pass three quarters full. At capacity 1024 that is the 769th entry;
  // the first call grows from 0.
  if (c.size + 1 > c.capacity / 2 + c.capacity / 4 && !Grow()) {
    NoteOutOfMemory();
    return false;
  }
  const AttachmentFingerprint f = FingerprintOf(entry);
  Held& held = c.table[SlotOf(c.table.get(), c.capacity, f.low, f.high, f.storedSize)];
  if (held.lastDatabase == 0) {
    held = Held{f.low, f.high, f.storedSize, 0, 0, {}};
    c.size += 1;
  }
  const uint32_t database = static_cast<uint32_t>(c.database);
  // Repeats within one database are counted once.
  if (held.lastDatabase == database) return true;
  held.lastDatabase = database;
  held.databases += 1;
  uint16_t& inGroup = held.inGroup[CurrentSampleGroup()];
  if (inGroup < kGroupCountMax) inGroup += 1;
  return true;
}

void CloseSampleDatabase(const ListHeader& list) {
  Coverage& c = State();
  // Every closed database advances the number, but only analysed ones feed a group and move on to
  // the next group.
  c.database += 1;
  if (!c.active || list.analyzed == 0) return;
  SampleGroup& group = c.groups[CurrentSampleGroup()];
  group.databases += 1;
  group.kilobytes += list.dbSizeKB;
  group.repeatKilobytes += list.dupStoredKB;
  group.distinctKilobytes += list.uniqueStoredKB;
  c.analysedClosed += 1;
}

void SetSampleCoverage(std::vector<CoverageRow> coverage,
                       std::vector<CoverageRow> (&without)[kSampleGroups]) {
  Coverage& c = State();
  // Stops CollectSampleInputs from rebuilding over the supplied tables.
  c.external = true;
  c.coverage = std::move(coverage);
  for (int g = 0; g < kSampleGroups; ++g) c.without[g] = std::move(without[g]);
}

SampleInputs CollectSampleInputs() {
  Coverage& c = State();
  if (!c.external) BuildTables();
  SampleInputs inputs;
  inputs.allDatabases = DSI.dbsAnalyzed + totalskippeddbs;
  inputs.allKilobytes = DSI.allDbKB;
  for (int g = 0; g < kSampleGroups; ++g) {
    inputs.groups[g] = c.groups[g];
    inputs.coverageWithout[g] = c.without[g];
  }
  inputs.coverage = c.coverage;
  return inputs;
}

// A fresh Coverage frees the table and clears the active flag.
void ResetSampleCoverage() { State() = Coverage(); }
