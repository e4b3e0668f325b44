/*
 * Collects 16-byte fingerprint records in 1024 partitions of chained blocks and drops repeats one
 * partition at a time through an open-addressing hash table. Add appends to the partition chosen
 * by the top bits of the hash's high word. Once kept_ reaches compactAt_, it runs Compact, which
 * deduplicates each partition into the shared scratch table, writes the distinct records back and
 * plans the next threshold. Blocks a compaction frees go to spare_, which NewBlock draws on before
 * malloc. CountHalf deduplicates into a local table and rewrites nothing, so it is const.
 */
#include "core/store/distinct_attachments.h"

#include <cstdlib>
#include <cstring>
#include <new>


namespace {

// The partition is the top 10 bits of the hash's high word, so there are 1024 partitions.
constexpr int kPartitionBits = 10;
constexpr uint32_t kPartitions = 1u << kPartitionBits;
constexpr uint32_t kBlockRecords = 126;

// A namespace-level flag, so the switch affects every instance at once.
bool g_failAllocations = false;

}  // namespace

struct DistinctAttachments::Record {
  uint64_t low;
  uint32_t high;  // the low half of the hash's high word
  uint32_t storedSize;

  // The defaulted equality compares all three fields, so records equal in their hash bits but not
  // in stored size stay distinct.
  bool operator==(const Record&) const = default;
  // An all-zero hash marks a free slot in the scratch table; storedSize is not looked at.
  bool empty() const { return low == 0 && high == 0; }
};

namespace {
static_assert(sizeof(uint64_t) + 2 * sizeof(uint32_t) == 16,
              "a fingerprint record takes 16 bytes");
}  // namespace


// A fixed array of records, linked to the block that was at the partition's head before it; used
// counts the filled slots from the front.
struct DistinctAttachments::Block {
  Block* next;
  uint32_t used;
  Record records[kBlockRecords];
};

// Both arrays are value-initialised, so every partition starts with no block and a zero count.
DistinctAttachments::DistinctAttachments(uint64_t firstCompaction)
    : partitions_(new Block*[kPartitions]()),
      counts_(new uint64_t[kPartitions]()),
      firstCompaction_(firstCompaction),
      compactAt_(firstCompaction) {}

DistinctAttachments::~DistinctAttachments() {
  Clear();
  FreeBlocks(spare_);
}

void DistinctAttachments::SetFailAllocationsForTesting(bool fail) {
  g_failAllocations = fail;
}

// Pops the spare list before asking malloc, so blocks released by a compaction are used first. The
// caller sets next and used. Returns null when malloc fails or the test switch is set.
DistinctAttachments::Block* DistinctAttachments::NewBlock() {
  if (spare_ != nullptr) {
    Block* block = spare_;
    spare_ = block->next;
    return block;
  }
  // Spare blocks are still handed out while the switch is set; only fresh memory is refused.
  if (g_failAllocations) return nullptr;
  return static_cast<Block*>(std::malloc(sizeof(Block)));
}

void DistinctAttachments::FreeBlocks(Block* first) {
  while (first != nullptr) {
    Block* next = first->next;
    std::free(first);
    first = next;
  }
}

bool DistinctAttachments::Add(const AttachmentFingerprint& fingerprint) {
  // Only the low 32 bits of the high word are stored; its top 10 bits are spent on choosing the
  // partition instead.
  Record record{fingerprint.low, static_cast<uint32_t>(fingerprint.high),
                fingerprint.storedSize};
  // The empty slot of the scratch table; one hash in 2^96 is moved aside.
  if (record.empty()) record.low = 1;
  // A shift by 54 leaves the top 10 bits, 0 to 1023; a high word of 0x8000000000000000 gives
  // partition 512.
  const uint32_t p = static_cast<uint32_t>(fingerprint.high >> (64 - kPartitionBits));
  Block* block = partitions_[p];
  // Records go only into the head block, and a full head gets a fresh block put in front. If no
  // block can be had, nothing is changed and the fingerprint is lost.
  if (block == nullptr || block->used == kBlockRecords) {
    Block* fresh = NewBlock();
    if (fresh == nullptr) return false;
    fresh->next = block;
    fresh->used = 0;
    partitions_[p] = fresh;
    block = fresh;
  }
  block->records[block->used++] = record;
  counts_[p] += 1;
  kept_ += 1;
  // A failed compaction returns false and leaves compactAt_ where it was.
  if (kept_ >= compactAt_ && !Compact()) return false;
  return true;
}

// Picks the smallest power of two, at least 16, that is at least twice the records, so the table
// is at most half full and every probe meets an empty slot. For 100 records: 128 < 200, so 256.
// The allocation only ever grows, and the part in use is zeroed each time.
bool DistinctAttachments::ReserveTable(uint64_t records, Table* table) {
  uint64_t capacity = 16;
  while (capacity < records * 2) capacity *= 2;
  if (capacity > table->capacity) {
    if (g_failAllocations) return false;
    table->slots.reset(new (std::nothrow) Record[capacity]);
    // reset has already released the old slots, so on failure capacity drops to 0 and the next
    // call allocates again.
    table->capacity = table->slots != nullptr ? capacity : 0;
    if (table->slots == nullptr) return false;
  }
  // used can be below capacity when a larger partition grew the table earlier; probing masks with
  // used - 1.
  table->used = capacity;
  std::memset(static_cast<void*>(table->slots.get()), 0,
              capacity * sizeof(Record));
  return true;
}

// Inserts every record of partition p with linear probing, starting at the slot given by the low
// word's bits. A record equal to one already in the table is skipped, and found counts the
// inserts: records A, B, A give 2. It writes only the table it is given, which lets each CountHalf
// use its own.
bool DistinctAttachments::Deduplicate(uint32_t p, Table* table,
                                      uint64_t* distinct) const {
  if (!ReserveTable(counts_[p], table)) return false;
  Record* slots = table->slots.get();
  const uint64_t mask = table->used - 1;
  uint64_t found = 0;
  for (const Block* block = partitions_[p]; block != nullptr; block = block->next) {
    for (uint32_t i = 0; i < block->used; ++i) {
      const Record& record = block->records[i];
      // Since the table is at most half full, an empty slot is always reached and the loop ends.
      for (uint64_t slot = record.low & mask;; slot = (slot + 1) & mask) {
        Record& at = slots[slot];
        if (at.empty()) {
          at = record;
          ++found;
          break;
        }
        if (at == record) break;
      }
    }
  }
  *distinct = found;
  return true;
}

// The distinct records go back into the partition's first blocks; the
// blocks left over are kept for reuse.
void DistinctAttachments::WriteBack(uint32_t p, const Table& table,
                                    uint64_t distinct) {
  // The distinct records never outnumber the records the chain held, so the chain's blocks from
  // the head have room for all of them.
  Block* block = partitions_[p];
  uint32_t filled = 0;
  // Records come out in slot order, not in arrival order.
  for (uint64_t slot = 0; slot < table.used; ++slot) {
    if (table.slots[slot].empty()) continue;
    // The next block is taken only when the current one is full and another record follows.
    if (filled == kBlockRecords) {
      block->used = filled;
      block = block->next;
      filled = 0;
    }
    block->records[filled++] = table.slots[slot];
  }
  // Every block after the last one written goes onto spare_, for NewBlock.
  if (block != nullptr) {
    block->used = filled;
    Block* rest = block->next;
    block->next = nullptr;
    while (rest != nullptr) {
      Block* next = rest->next;
      rest->next = spare_;
      spare_ = rest;
      rest = next;
    }
  }
  // kept_ falls by the repeats dropped: 300 records of which 120 are distinct take 180 off.
  kept_ -= counts_[p] - distinct;
  counts_[p] = distinct;
}

// One scratch table serves every partition in turn, grown to fit the largest. On a failure
// partway, the partitions already done stay compacted and the planning is skipped.
bool DistinctAttachments::Compact() {
  const uint64_t keptBefore = kept_;
  for (uint32_t p = 0; p < kPartitions; ++p) {
    if (counts_[p] == 0) continue;
    uint64_t distinct = 0;
    if (!Deduplicate(p, &table_, &distinct)) return false;
    WriteBack(p, table_, distinct);
  }
  // keptBefore counts the fingerprints that triggered this compaction and distinctAtCompaction_
  // holds what the previous one left, so the plan can see how many added since then were new.
  PlanNextCompaction(keptBefore, distinctAtCompaction_);
  distinctAtCompaction_ = kept_;
  // Blocks emptied by one partition may serve the others; the rest is
  // given back.
  FreeBlocks(spare_);
  spare_ = nullptr;
  // Dropping the table gives its memory back until the next compaction.
  table_ = Table{};
  return true;
}

// Fingerprints are kept up to twice the distinct attachments among them
// (32 bytes a distinct one). How many of them are distinct is known at a
// compaction, and the share of new ones among the fingerprints added
// since, which predicts when the next compaction is due. When at least
// half of what comes in is new, the limit is never reached; the share is
// then checked again at four times the distinct count.
void DistinctAttachments::PlanNextCompaction(uint64_t keptBefore,
                                             uint64_t distinctBefore) {
  // added counts the fingerprints since the previous compaction; newShare is the fraction of them
  // that turned out distinct.
  const uint64_t added = keptBefore - distinctBefore;
  const double newShare =
      added == 0 ? 1.0 : static_cast<double>(kept_ - distinctBefore) / added;
  const double distinct = static_cast<double>(kept_);
  double next = 4.0 * distinct;
  if (newShare < 0.5) {
    // With D distinct and share s, kept reaches 2D after D / (1 - 2s) more adds. With
    // distinctBefore 1000, keptBefore 5000 and kept_ 2000: added 4000, s 0.25, next 2 * 2000 *
    // 0.75 / 0.5 = 6000.
    next = 2.0 * distinct * (1.0 - newShare) / (1.0 - 2.0 * newShare);
  }
  // The threshold never falls below firstCompaction_.
  compactAt_ = next > static_cast<double>(firstCompaction_)
                   ? static_cast<uint64_t>(next)
                   : firstCompaction_;
}

// Half 0 covers partitions 0 to 511 and any other value covers 512 to 1023. Each distinct record
// adds its stored size, in whole KB from SizeToKB, to the totals and to the bucket bucketOf
// returns.
bool DistinctAttachments::CountHalf(int half,
                                    int (*bucketOf)(uint32_t storedSize),
                                    Totals* totals) const {
  Table table;
  const uint32_t first = half == 0 ? 0 : kPartitions / 2;
  const uint32_t last = half == 0 ? kPartitions / 2 : kPartitions;
  for (uint32_t p = first; p < last; ++p) {
    if (counts_[p] == 0) continue;
    uint64_t distinct = 0;
    if (!Deduplicate(p, &table, &distinct)) return false;
    for (uint64_t slot = 0; slot < table.used; ++slot) {
      const Record& record = table.slots[slot];
      if (record.empty()) continue;
      const int bucket = bucketOf(record.storedSize);
      const uint32_t kb = SizeToKB(record.storedSize);
      totals->distinct += 1;
      totals->kilobytes += kb;
      totals->bucketDistinct[bucket] += 1;
      totals->bucketKilobytes[bucket] += kb;
    }
  }
  return true;
}

bool DistinctAttachments::Count(int (*bucketOf)(uint32_t storedSize),
                                Totals* totals) {
  *totals = Totals{};
  // Half 1 is not counted when half 0 fails; the totals are zeroed first, so a failure leaves
  // partial sums.
  return CountHalf(0, bucketOf, totals) && CountHalf(1, bucketOf, totals);
}

// Returns to the state after construction; the partition and count arrays stay allocated.
void DistinctAttachments::Clear() {
  for (uint32_t p = 0; p < kPartitions; ++p) {
    FreeBlocks(partitions_[p]);
    partitions_[p] = nullptr;
    counts_[p] = 0;
  }
  FreeBlocks(spare_);
  spare_ = nullptr;
  table_ = Table{};
  kept_ = 0;
  // Resetting the threshold and the last distinct count makes compactions be planned afresh.
  compactAt_ = firstCompaction_;
  distinctAtCompaction_ = 0;
}
