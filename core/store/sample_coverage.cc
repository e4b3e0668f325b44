#include "core/store/sample_coverage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/stats/histogram.h"

// One counted attachment's first copy in a database: its fingerprint and
// the database's number. 16 bytes, as many as the fingerprint of a run
// without a sample: the hash's low word and the partition's 10 bits of its
// high word tell attachments apart (74 bits: a billion distinct ones merge
// two with a chance of about 1 in 40000), with the stored size besides.
struct SampleCoverage::Record {
  uint64_t low;
  uint32_t storedSize;
  uint32_t database;

};

static_assert(sizeof(uint64_t) + 2 * sizeof(uint32_t) == 16, "a coverage record takes 16 bytes");

namespace {

constexpr int kPartitionBits = 10;
constexpr uint32_t kPartitions = 1u << kPartitionBits;
constexpr uint32_t kBlockRecords = 126;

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
  block->records[block->used++] = {fingerprint.low, fingerprint.storedSize,
                                   static_cast<uint32_t>(database)};
  return true;
}

namespace {

// One distinct attachment of a partition while it is sorted out: how many
// analysed databases hold it, in all and by group.
struct Holders {
  uint64_t low;
  uint32_t storedSize;
  uint32_t partition;    // the slot is in use for this partition + 1
  uint32_t lastCounted;  // database numbers start at 1
  uint32_t lastAdded;
  uint32_t analysed;     // k
  uint16_t inGroup[kSampleGroups];
};

// A hash table of a partition's distinct attachments, reused from one
// partition to the next without clearing: a slot stamped with another
// partition is free.
class HolderTable {
 public:
  void Reset(size_t records) {
    stamp_ += 1;
    used_.clear();
    size_t capacity = 16;
    while (capacity * 2 < records * 3) capacity *= 2;
    if (slots_.size() < capacity) {
      slots_.assign(capacity, Holders{});
    }
    mask_ = capacity - 1;
  }

  Holders& Find(uint64_t low, uint32_t storedSize) {
    // The hash's low word is itself well mixed.
    for (size_t at = (low ^ storedSize) & mask_;; at = (at + 1) & mask_) {
      Holders& slot = slots_[at];
      if (slot.partition != stamp_) {
        slot = Holders{low, storedSize, stamp_, 0, 0, 0, {}};
        used_.push_back(static_cast<uint32_t>(at));
        return slot;
      }
      if (slot.low == low && slot.storedSize == storedSize) return slot;
    }
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (uint32_t at : used_) visit(slots_[at]);
  }

 private:
  std::vector<Holders> slots_;
  std::vector<uint32_t> used_;
  size_t mask_ = 0;
  uint32_t stamp_ = 0;
};

// The coverage without one group, as what differs from the whole's: an
// attachment the group does not hold is the same row in both.
struct GroupDelta {
  std::vector<int64_t> distinct;
  std::vector<int64_t> kilobytes;

  void Add(uint64_t k, int64_t count, int64_t kb) {
    if (distinct.size() <= k) {
      distinct.resize(k + 1);
      kilobytes.resize(k + 1);
    }
    distinct[k] += count;
    kilobytes[k] += kb;
  }
};

std::vector<CoverageRow> RowsWithout(const std::vector<CoverageRow>& whole,
                                     const GroupDelta& delta) {
  std::vector<CoverageRow> rows;
  const size_t top = std::max(whole.size(), delta.distinct.size());
  for (size_t k = 1; k < top; ++k) {
    int64_t distinct = k < whole.size() ? static_cast<int64_t>(whole[k].distinct) : 0;
    int64_t kilobytes = k < whole.size() ? static_cast<int64_t>(whole[k].kilobytes) : 0;
    if (k < delta.distinct.size()) {
      distinct += delta.distinct[k];
      kilobytes += delta.kilobytes[k];
    }
    if (distinct > 0) {
      rows.push_back({k, static_cast<uint64_t>(distinct), static_cast<uint64_t>(kilobytes)});
    }
  }
  return rows;
}

}  // namespace

// What one half of the partitions adds up to.
struct SampleCoverage::Half {
  DenseBands whole;
  GroupDelta without[kSampleGroups][kSizeBands];
  std::vector<BandedRows> held;  // by analysed database
  DistinctAttachments::Totals distinct;
};

namespace {

void AddTotals(DistinctAttachments::Totals* into, const DistinctAttachments::Totals& from) {
  into->distinct += from.distinct;
  into->kilobytes += from.kilobytes;
  for (int i = 0; i < kHistBuckets; ++i) {
    into->bucketDistinct[i] += from.bucketDistinct[i];
    into->bucketKilobytes[i] += from.bucketKilobytes[i];
  }
}

void AddDense(std::vector<CoverageRow>* into, const std::vector<CoverageRow>& from) {
  for (size_t k = 1; k < from.size(); ++k) {
    if (from[k].distinct == 0) continue;
    if (into->size() <= k) into->resize(k + 1);
    (*into)[k].databases = k;
    (*into)[k].distinct += from[k].distinct;
    (*into)[k].kilobytes += from[k].kilobytes;
  }
}

void AddDelta(GroupDelta* into, const GroupDelta& from) {
  for (size_t k = 0; k < from.distinct.size(); ++k) {
    if (from.distinct[k] != 0 || from.kilobytes[k] != 0) {
      into->Add(k, from.distinct[k], from.kilobytes[k]);
    }
  }
}

}  // namespace

void SampleCoverage::SettleHalf(int half, const SampleTally& tally, Half* out) {
  out->held.assign(tally.AnalysedCount(), BandedRows{});
  HolderTable table;
  const uint32_t first = half == 0 ? 0 : kPartitions / 2;
  const uint32_t last = half == 0 ? kPartitions / 2 : kPartitions;
  for (uint32_t p = first; p < last; ++p) {
    size_t records = 0;
    for (Block* block = partitions_[p]; block != nullptr; block = block->next) {
      records += block->used;
    }
    table.Reset(records);
    // A database is told apart by its number: blocks are kept newest
    // first, so the records of one attachment are not in database order.
    auto eachRecord = [&](auto visit) {
      for (Block* block = partitions_[p]; block != nullptr; block = block->next) {
        for (uint32_t i = 0; i < block->used; ++i) visit(block->records[i]);
      }
    };
    // First the holders of each attachment...
    eachRecord([&](const Record& r) {
      Holders& h = table.Find(r.low, r.storedSize);
      if (h.lastCounted == r.database) return;
      h.lastCounted = r.database;
      const int64_t index = tally.AnalysedIndexOf(r.database);
      if (index < 0) return;
      h.analysed += 1;
      h.inGroup[index % kSampleGroups] += 1;
    });
    table.ForEach([&](const Holders& h) {
      const uint64_t kilobytes = SizeToKB(h.storedSize);
      const int bucket = HistogramBucketOf(h.storedSize);
      out->distinct.distinct += 1;
      out->distinct.kilobytes += kilobytes;
      out->distinct.bucketDistinct[bucket] += 1;
      out->distinct.bucketKilobytes[bucket] += kilobytes;
      const uint64_t k = h.analysed;
      if (k == 0) return;
      const int band = SizeBandOf(h.storedSize);
      AddToRow(&out->whole[band], k, kilobytes);
      const int64_t kb = static_cast<int64_t>(kilobytes);
      for (int g = 0; g < kSampleGroups; ++g) {
        if (h.inGroup[g] == 0) continue;
        out->without[g][band].Add(k, -1, -kb);
        if (k > h.inGroup[g]) out->without[g][band].Add(k - h.inGroup[g], 1, kb);
      }
    });
    // ...then each holder's own rows, now that k is known.
    eachRecord([&](const Record& r) {
      Holders& h = table.Find(r.low, r.storedSize);
      if (h.lastAdded == r.database) return;
      h.lastAdded = r.database;
      const int64_t index = tally.AnalysedIndexOf(r.database);
      if (index < 0) return;
      AddToDatabaseRow(&out->held[static_cast<size_t>(index)].band[SizeBandOf(h.storedSize)],
                       h.analysed, SizeToKB(h.storedSize));
    });
    for (Block* block = partitions_[p]; block != nullptr;) {
      Block* next = block->next;
      std::free(block);
      block = next;
    }
    partitions_[p] = nullptr;
  }
}

void SampleCoverage::Combine(const SampleTally& tally, Half halves[2], SampleInputs* inputs,
                             DistinctAttachments::Totals* distinct) {
  tally.DatabasesInto(inputs);
  Half& into = halves[0];
  const Half& from = halves[1];
  AddTotals(distinct, into.distinct);
  AddTotals(distinct, from.distinct);
  for (int band = 0; band < kSizeBands; ++band) {
    AddDense(&into.whole[band], from.whole[band]);
    for (int g = 0; g < kSampleGroups; ++g) AddDelta(&into.without[g][band], from.without[g][band]);
  }
  for (size_t i = 0; i < inputs->analysed.size(); ++i) {
    BandedRows& held = inputs->analysed[i].held;
    for (int band = 0; band < kSizeBands; ++band) {
      held.band[band] = std::move(into.held[i].band[band]);
      AddCoverageRows(&held.band[band], from.held[i].band[band]);
    }
  }
  for (int band = 0; band < kSizeBands; ++band) {
    inputs->coverage.band[band] = Rows(into.whole[band]);
    for (int g = 0; g < kSampleGroups; ++g) {
      inputs->coverageWithout[g].band[band] = RowsWithout(into.whole[band], into.without[g][band]);
    }
  }
}

bool SampleCoverage::Settle(const SampleTally& tally, SampleInputs* inputs,
                            DistinctAttachments::Totals* distinct, Share share,
                            void* shareContext) {
  struct Settling {
    SampleCoverage* coverage;
    const SampleTally* tally;
    Half halves[2];
  } settling{this, &tally, {}};
  const Work work = [](int half, void* context) {
    auto* s = static_cast<Settling*>(context);
    s->coverage->SettleHalf(half, *s->tally, &s->halves[half]);
  };
  if (share != nullptr) {
    share(work, &settling, shareContext);
  } else {
    work(0, &settling);
    work(1, &settling);
  }
  Combine(tally, settling.halves, inputs, distinct);
  return true;
}
