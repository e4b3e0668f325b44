#include "core/store/sample_coverage.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <tuple>

#include "core/stats/histogram.h"

// One counted attachment's first copy in a database: its fingerprint and
// the database's number.
struct SampleCoverage::Record {
  uint32_t low[2];
  uint32_t high;
  uint32_t storedSize;
  uint32_t database;

  auto Identity() const { return std::tie(high, low[1], low[0], storedSize); }
  bool SameAttachment(const Record& other) const { return Identity() == other.Identity(); }
};

namespace {

constexpr int kPartitionBits = 10;
constexpr uint32_t kPartitions = 1u << kPartitionBits;
constexpr uint32_t kBlockRecords = 100;

bool g_failAllocations = false;

// Adds one distinct attachment to the row of `k`, growing the dense table.
void AddToRow(std::vector<CoverageRow>* rows, uint64_t k, uint64_t kilobytes) {
  if (rows->size() <= k) rows->resize(k + 1);
  CoverageRow& row = (*rows)[k];
  row.databases = k;
  row.distinct += 1;
  row.kilobytes += kilobytes;
}

// Dense tables by k, one per size band.
using DenseBands = std::vector<CoverageRow>[kSizeBands];

// The rows of a dense table that hold anything, k = 1 up.
std::vector<CoverageRow> Rows(const std::vector<CoverageRow>& dense) {
  std::vector<CoverageRow> rows;
  for (size_t k = 1; k < dense.size(); ++k) {
    if (dense[k].distinct != 0) rows.push_back(dense[k]);
  }
  return rows;
}

// A database's own rows stay sorted by k; few k occur in one database.
void AddToDatabaseRow(std::vector<CoverageRow>* rows, uint64_t k, uint64_t kilobytes) {
  auto it = std::lower_bound(rows->begin(), rows->end(), k,
                             [](const CoverageRow& row, uint64_t want) {
                               return row.databases < want;
                             });
  if (it == rows->end() || it->databases != k) it = rows->insert(it, CoverageRow{k, 0, 0});
  it->distinct += 1;
  it->kilobytes += kilobytes;
}

}  // namespace

struct SampleCoverage::Block {
  Block* next;
  uint32_t used;
  Record records[kBlockRecords];
};

void SampleTally::Close(const ListHeader& list) {
  database_ += 1;
  if (list.analyzed != 0) {
    analysedIndex_.push_back(static_cast<int64_t>(analysed_.size()));
    analysed_.push_back({list.dbSizeKB, list.dupStoredKB, list.uniqueStoredKB, {}});
    return;
  }
  analysedIndex_.push_back(-1);
  // A capture's attachments before its first database record stand for no
  // database of the server.
  if (list.dbName[0] == '\0' && list.dbSizeKB == 0) return;
  unanalysedKilobytes_ += list.dbSizeKB;
  unanalysedSizes_.push_back(list.dbSizeKB);
  if (largest_.size() == kLargestUnanalysedKept &&
      largest_.back().kilobytes >= list.dbSizeKB) {
    return;
  }
  UnanalysedDatabase database{list.dbName, list.dbSizeKB};
  auto at = std::upper_bound(largest_.begin(), largest_.end(), database,
                             [](const UnanalysedDatabase& a, const UnanalysedDatabase& b) {
                               return a.kilobytes > b.kilobytes;
                             });
  largest_.insert(at, std::move(database));
  if (largest_.size() > kLargestUnanalysedKept) largest_.pop_back();
}

int64_t SampleTally::AnalysedIndexOf(uint64_t database) const {
  if (database == 0 || database > analysedIndex_.size()) return -1;
  return analysedIndex_[database - 1];
}

void SampleTally::DatabasesInto(SampleInputs* inputs) const {
  inputs->analysed = analysed_;
  inputs->unanalysedDatabases = unanalysedSizes_.size();
  inputs->unanalysedKilobytes = unanalysedKilobytes_;
  inputs->unanalysedSizes = unanalysedSizes_;
  inputs->largestUnanalysed = largest_;
}

SampleCoverage::SampleCoverage() : partitions_(new Block*[kPartitions]()) {}

SampleCoverage::~SampleCoverage() {
  for (uint32_t p = 0; p < kPartitions; ++p) {
    for (Block* block = partitions_[p]; block != nullptr;) {
      Block* next = block->next;
      std::free(block);
      block = next;
    }
  }
}

void SampleCoverage::SetFailAllocationsForTesting(bool fail) { g_failAllocations = fail; }

SampleCoverage::Block* SampleCoverage::NewBlock() {
  if (g_failAllocations) return nullptr;
  return static_cast<Block*>(std::malloc(sizeof(Block)));
}

bool SampleCoverage::Add(const AttachmentFingerprint& fingerprint, uint64_t database) {
  const uint32_t p = static_cast<uint32_t>(fingerprint.high >> (64 - kPartitionBits));
  Block* block = partitions_[p];
  if (block == nullptr || block->used == kBlockRecords) {
    Block* fresh = NewBlock();
    if (fresh == nullptr) return false;
    fresh->next = block;
    fresh->used = 0;
    partitions_[p] = fresh;
    block = fresh;
  }
  block->records[block->used++] = {{static_cast<uint32_t>(fingerprint.low),
                                    static_cast<uint32_t>(fingerprint.low >> 32)},
                                   static_cast<uint32_t>(fingerprint.high),
                                   fingerprint.storedSize,
                                   static_cast<uint32_t>(database)};
  return true;
}

bool SampleCoverage::Settle(const SampleTally& tally, SampleInputs* inputs,
                            DistinctAttachments::Totals* distinct) {
  tally.DatabasesInto(inputs);
  DenseBands whole;
  DenseBands without[kSampleGroups];
  std::vector<Record> scratch;
  std::vector<int64_t> holders;
  for (uint32_t p = 0; p < kPartitions; ++p) {
    scratch.clear();
    for (Block* block = partitions_[p]; block != nullptr;) {
      scratch.insert(scratch.end(), block->records, block->records + block->used);
      Block* next = block->next;
      std::free(block);
      block = next;
    }
    partitions_[p] = nullptr;
    std::sort(scratch.begin(), scratch.end(), [](const Record& a, const Record& b) {
      return std::tie(a.high, a.low[1], a.low[0], a.storedSize, a.database) <
             std::tie(b.high, b.low[1], b.low[0], b.storedSize, b.database);
    });
    for (size_t first = 0; first < scratch.size();) {
      size_t end = first + 1;
      while (end < scratch.size() && scratch[end].SameAttachment(scratch[first])) ++end;
      const uint32_t storedSize = scratch[first].storedSize;
      const uint64_t kilobytes = SizeToKB(storedSize);
      const int band = SizeBandOf(storedSize);
      const int bucket = HistogramBucketOf(storedSize);
      distinct->distinct += 1;
      distinct->kilobytes += kilobytes;
      distinct->bucketDistinct[bucket] += 1;
      distinct->bucketKilobytes[bucket] += kilobytes;
      holders.clear();
      for (size_t i = first; i < end; ++i) {
        if (i > first && scratch[i].database == scratch[i - 1].database) continue;
        const int64_t index = tally.AnalysedIndexOf(scratch[i].database);
        if (index >= 0) holders.push_back(index);
      }
      first = end;
      const uint64_t k = holders.size();
      if (k == 0) continue;
      AddToRow(&whole[band], k, kilobytes);
      uint64_t inGroup[kSampleGroups] = {};
      for (int64_t index : holders) {
        inGroup[index % kSampleGroups] += 1;
        AddToDatabaseRow(&inputs->analysed[static_cast<size_t>(index)].held.band[band], k,
                         kilobytes);
      }
      for (int g = 0; g < kSampleGroups; ++g) {
        if (k > inGroup[g]) AddToRow(&without[g][band], k - inGroup[g], kilobytes);
      }
    }
  }
  for (int band = 0; band < kSizeBands; ++band) {
    inputs->coverage.band[band] = Rows(whole[band]);
    for (int g = 0; g < kSampleGroups; ++g) {
      inputs->coverageWithout[g].band[band] = Rows(without[g][band]);
    }
  }
  return true;
}
