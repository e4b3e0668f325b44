#include "core/store/sample_coverage.h"

#include <new>
#include <utility>
#include <vector>

#include "core/store/distinct_attachments.h"

// One distinct attachment of the sample: where it was last met, in how
// many databases, and in how many of each group's (saturating: past that,
// leaving a group out changes nothing that matters).
struct SampleCoverage::Held {
  uint64_t low;
  uint64_t high;
  uint32_t storedSize;
  uint32_t lastDatabase;  // 0: an empty slot
  uint32_t databases;
  uint16_t inGroup[kSampleGroups];
};

namespace {

constexpr uint16_t kGroupCountMax = 0xffff;
constexpr size_t kFirstCapacity = 1024;

template <typename Held>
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

// Rows for k = 1.. of a dense count by k.
std::vector<CoverageRow> Rows(const std::vector<CoverageRow>& byDatabases) {
  std::vector<CoverageRow> rows;
  for (size_t k = 1; k < byDatabases.size(); ++k) {
    if (byDatabases[k].distinct == 0) continue;
    CoverageRow row = byDatabases[k];
    row.databases = k;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

void SampleTally::Close(const ListHeader& list) {
  database_ += 1;
  if (list.analyzed == 0) return;
  SampleGroup& group = groups_[Group()];
  group.databases += 1;
  group.kilobytes += list.dbSizeKB;
  group.repeatKilobytes += list.dupStoredKB;
  group.distinctKilobytes += list.uniqueStoredKB;
  analysedClosed_ += 1;
}

void SampleTally::GroupsInto(SampleInputs* inputs) const {
  for (int g = 0; g < kSampleGroups; ++g) inputs->groups[g] = groups_[g];
}

SampleCoverage::SampleCoverage() = default;
SampleCoverage::~SampleCoverage() = default;

bool SampleCoverage::Grow() {
  const size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
  std::unique_ptr<Held[]> table(new (std::nothrow) Held[capacity]());
  if (!table) return false;
  for (size_t i = 0; i < capacity_; ++i) {
    const Held& held = table_[i];
    if (held.lastDatabase == 0) continue;
    table[SlotOf(table.get(), capacity, held.low, held.high, held.storedSize)] = held;
  }
  table_ = std::move(table);
  capacity_ = capacity;
  return true;
}

bool SampleCoverage::Add(const AttachmentEntry& entry) {
  if (size_ + 1 > capacity_ / 2 + capacity_ / 4 && !Grow()) return false;
  const AttachmentFingerprint f = FingerprintOf(entry);
  Held& held = table_[SlotOf(table_.get(), capacity_, f.low, f.high, f.storedSize)];
  if (held.lastDatabase == 0) {
    held = Held{f.low, f.high, f.storedSize, 0, 0, {}};
    size_ += 1;
  }
  const uint32_t database = static_cast<uint32_t>(tally_.Database());
  if (held.lastDatabase == database) return true;
  held.lastDatabase = database;
  held.databases += 1;
  uint16_t& inGroup = held.inGroup[tally_.Group()];
  if (inGroup < kGroupCountMax) inGroup += 1;
  return true;
}

void SampleCoverage::TablesInto(SampleInputs* inputs) const {
  tally_.GroupsInto(inputs);
  uint64_t deepest = 0;
  for (size_t i = 0; i < capacity_; ++i) {
    if (table_[i].lastDatabase != 0 && table_[i].databases > deepest) {
      deepest = table_[i].databases;
    }
  }
  std::vector<CoverageRow> whole(deepest + 1);
  std::vector<std::vector<CoverageRow>> without(
      kSampleGroups, std::vector<CoverageRow>(deepest + 1));
  for (size_t i = 0; i < capacity_; ++i) {
    const Held& held = table_[i];
    if (held.lastDatabase == 0) continue;
    const uint64_t kilobytes = SizeToKB(held.storedSize);
    whole[held.databases].distinct += 1;
    whole[held.databases].kilobytes += kilobytes;
    for (int g = 0; g < kSampleGroups; ++g) {
      const uint32_t k = held.databases - held.inGroup[g];
      without[g][k].distinct += 1;
      without[g][k].kilobytes += kilobytes;
    }
  }
  inputs->coverage = Rows(whole);
  for (int g = 0; g < kSampleGroups; ++g) {
    inputs->coverageWithout[g] = Rows(without[g]);
  }
}
