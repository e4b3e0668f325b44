#include "core/stats/attachment_tree_storage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "core/stats/attachment_fingerprint.h"
#include "core/stats/large_blocks.h"

namespace {

// Record chunks double from 1 KiB (a database with a few attachments holds
// a few KiB) up to 2 MiB, then stay at that size.
constexpr uint32_t kFirstChunkBytes = 1024;
constexpr uint32_t kLargestChunkBytes = uint32_t{2} << 20;
constexpr int kOffsetBits = 19;  // the largest chunk in 4-byte units
constexpr uint32_t kOffsetMask = (uint32_t{1} << kOffsetBits) - 1;
// References are stored + 1 in 32 bits, so the last possible chunk stays
// unused: that still leaves about 16 GiB of records.
constexpr size_t kMaxChunks = (size_t{1} << (32 - kOffsetBits)) - 1;
constexpr uint32_t kRecordAlignment = 4;
constexpr int kInitialLog2Capacity = 4;
constexpr int kMaxLog2Capacity = 32;  // home positions come from 32 hash bits

static_assert(sizeof(StoredAttachment) == 16);
static_assert(alignof(StoredAttachment) <= kRecordAlignment);
static_assert((kLargestChunkBytes >> 2) - 1 == kOffsetMask);

// Set by tests on their own thread; read wherever a tree grows.
std::atomic<bool> failAllocationsForTesting{false};

size_t SlotBytes(int log2Capacity) { return (size_t{1} << log2Capacity) * sizeof(uint64_t); }

uint64_t* AllocateZeroedSlots(int log2Capacity) {
  return static_cast<uint64_t*>(AllocateZeroedBlock(SlotBytes(log2Capacity)));
}

// The tree's hash is the high half of the attachment's fingerprint, so that
// an attachment fingerprinted already is not hashed again.
uint64_t HashIdentity(const AttachmentIdentity& identity) {
  unsigned char encoded[kIdentityBytesMax];
  return FingerprintOfEncoded(encoded, EncodeIdentity(identity, encoded)).high;
}

AttachmentIdentity IdentityOfRecord(const StoredAttachment& record) {
  return {{record.key(), record.storedSize, record.nameLength(), record.fileSize},
          record.name(),
          record.nameBytes()};
}

uint32_t RecordBytes(uint16_t nameBytes, uint32_t extraBytes) {
  const uint32_t bytes = sizeof(StoredAttachment) + extraBytes + nameBytes + 1u;
  return (bytes + kRecordAlignment - 1) & ~(kRecordAlignment - 1);
}

uint32_t ChunkBytes(size_t chunksSoFar) {
  constexpr size_t kGrowingChunks = 11;
  static_assert(kFirstChunkBytes << kGrowingChunks == kLargestChunkBytes);
  return chunksSoFar >= kGrowingChunks
             ? kLargestChunkBytes
             : kFirstChunkBytes << chunksSoFar;
}

uint32_t FingerprintOf(uint64_t hash) {
  return static_cast<uint32_t>(hash >> 32);
}

size_t HomeOf(uint32_t fingerprint, int log2Capacity) {
  return log2Capacity == 0 ? 0 : fingerprint >> (32 - log2Capacity);
}

uint64_t SlotFor(uint64_t hash, uint32_t reference) {
  return (uint64_t{FingerprintOf(hash)} << 32) | (reference + 1u);
}

// Linear probing from the slot's home position.
void InsertIntoIndex(uint64_t* slots, int log2Capacity, uint64_t slot) {
  const size_t mask = (size_t{1} << log2Capacity) - 1;
  size_t pos = HomeOf(static_cast<uint32_t>(slot >> 32), log2Capacity);
  while (slots[pos] != 0) pos = (pos + 1) & mask;
  slots[pos] = slot;
}

// The fingerprint filter of a large tree: one 64-bit word for every 16 index
// slots (at most a few bits per attachment, so that it mostly stays in the
// cache while the index cannot), with two bits of the word set for each
// attachment. Word and bits both come from the fingerprint, so the filter can
// be rebuilt from the index alone.
constexpr int kFilteredLog2Capacity = 17;  // an index of 1 MiB and more
constexpr int kSlotsPerFilterWordLog2 = 4;

size_t FilterWords(int log2Capacity) {
  return size_t{1} << (log2Capacity - kSlotsPerFilterWordLog2);
}

size_t FilterBytes(int log2Capacity) { return FilterWords(log2Capacity) * sizeof(uint64_t); }

size_t FilterWordOf(uint32_t fingerprint, int log2Capacity) {
  return fingerprint >> (32 - (log2Capacity - kSlotsPerFilterWordLog2));
}

uint64_t FilterBitsOf(uint32_t fingerprint) {
  return (uint64_t{1} << (fingerprint & 63)) |
         (uint64_t{1} << ((fingerprint >> 6) & 63));
}

// Null for an index small enough to stay cached on its own, and when the
// memory cannot be had: lookups then go to the index, which is no failure.
uint64_t* NewFilter(int log2Capacity) {
  if (log2Capacity < kFilteredLog2Capacity) return nullptr;
  return static_cast<uint64_t*>(AllocateZeroedBlock(FilterBytes(log2Capacity)));
}

void AddToFilter(uint64_t* filter, int log2Capacity, uint64_t slot) {
  const uint32_t fingerprint = static_cast<uint32_t>(slot >> 32);
  filter[FilterWordOf(fingerprint, log2Capacity)] |= FilterBitsOf(fingerprint);
}

bool FilterMayHold(const uint64_t* filter, int log2Capacity,
                   uint32_t fingerprint) {
  const uint64_t bits = FilterBitsOf(fingerprint);
  return (filter[FilterWordOf(fingerprint, log2Capacity)] & bits) == bits;
}

// Below this many values a comparison sort beats the digit passes.
constexpr size_t kComparisonSortMax = 64;

// An array of values laid over two blocks: the first `headCount` in `head`,
// the rest in `tail`.
struct SplitArray {
  uint64_t* head;
  size_t headCount;
  uint64_t* tail;

  uint64_t& operator[](size_t i) const {
    return i < headCount ? head[i] : tail[i - headCount];
  }
};

// Sorts `count` values by their high half, keeping the order of values whose
// high halves are equal: a least-significant-digit radix sort, one byte per
// pass, that skips the bytes all values share. Each pass reads one array in
// order and writes 256 runs into the other, so it streams instead of waiting
// on the memory at every step. Returns whichever of the two ends up holding
// the result.
SplitArray SortStablyByHighHalf(SplitArray values, SplitArray scratch,
                                size_t count) {
  constexpr int kDigits = 4;
  size_t counts[kDigits][256] = {};
  for (size_t i = 0; i < count; ++i) {
    const uint32_t high = static_cast<uint32_t>(values[i] >> 32);
    for (int d = 0; d < kDigits; ++d) ++counts[d][(high >> (8 * d)) & 0xff];
  }
  SplitArray from = values;
  SplitArray to = scratch;
  for (int d = 0; d < kDigits; ++d) {
    const int shift = 32 + 8 * d;
    if (counts[d][(from[0] >> shift) & 0xff] == count) continue;
    size_t next[256];
    size_t start = 0;
    for (int digit = 0; digit < 256; ++digit) {
      next[digit] = start;
      start += counts[d][digit];
    }
    for (size_t i = 0; i < count; ++i) {
      const uint64_t value = from[i];
      to[next[(value >> shift) & 0xff]++] = value;
    }
    std::swap(from, to);
  }
  return from;
}

// Below this many values, two threads would cost more than they save.
constexpr size_t kSharedSortMin = size_t{1} << 16;

// Whether the walk's work on `count` values goes to two threads.
bool WorthSharing(const ShareHalves* share, size_t count) {
  return share != nullptr && *share && count >= kSharedSortMin;
}

// SortStablyByHighHalf with each pass split between two threads: each
// counts and moves its half of the values, the first half's values of a
// digit placed before the second half's, so the order stays stable. A pass
// moves the values, so every pass after the first counts its halves again.
SplitArray SortStablyByHighHalfOnTwoThreads(SplitArray values, SplitArray scratch,
                                            size_t count, const ShareHalves& share) {
  constexpr int kDigits = 4;
  const size_t middle = count / 2;
  const size_t begins[3] = {0, middle, count};
  size_t counts[2][kDigits][256] = {};
  SplitArray from = values;
  SplitArray to = scratch;
  auto countDigits = [&](int half, int firstDigit, int lastDigit) {
    for (int d = firstDigit; d < lastDigit; ++d) {
      std::fill(std::begin(counts[half][d]), std::end(counts[half][d]), 0);
    }
    for (size_t i = begins[half]; i < begins[half + 1]; ++i) {
      const uint32_t high = static_cast<uint32_t>(from[i] >> 32);
      for (int d = firstDigit; d < lastDigit; ++d) ++counts[half][d][(high >> (8 * d)) & 0xff];
    }
  };
  // The totals of every digit tell which ones all values share; they do
  // not change as the values move.
  auto countAll = [&](int half) { countDigits(half, 0, kDigits); };
  OnBothHalves(&share, countAll);
  bool moved = false;
  for (int d = 0; d < kDigits; ++d) {
    const int shift = 32 + 8 * d;
    const size_t first = (from[0] >> shift) & 0xff;
    if (counts[0][d][first] + counts[1][d][first] == count) continue;
    if (moved) {
      auto countDigit = [&](int half) { countDigits(half, d, d + 1); };
      OnBothHalves(&share, countDigit);
    }
    size_t next[2][256];
    size_t start = 0;
    for (int digit = 0; digit < 256; ++digit) {
      next[0][digit] = start;
      next[1][digit] = start + counts[0][d][digit];
      start += counts[0][d][digit] + counts[1][d][digit];
    }
    auto move = [&](int half) {
      size_t* place = next[half];
      for (size_t i = begins[half]; i < begins[half + 1]; ++i) {
        const uint64_t value = from[i];
        to[place[(value >> shift) & 0xff]++] = value;
      }
    };
    OnBothHalves(&share, move);
    std::swap(from, to);
    moved = true;
  }
  return from;
}

// Walk keys in ascending order, and the block the sort borrowed.
struct WalkOrder {
  SplitArray keys;
  uint64_t* borrowed;
};

// Puts the first `count` of `slots` (walk keys: key above, inverted
// reference below; listed newest first) into ascending order. The sort's
// second array is what the slots have to spare, completed by a borrowed
// block when that is too short; when no block can be had, it sorts in place
// instead, so a walk never fails for want of memory.
WalkOrder SortWalkKeys(uint64_t* slots, size_t count, size_t capacity,
                       const ShareHalves* share) {
  const SplitArray keys{slots, count, nullptr};
  // Keys that arrived in ascending order (a sorted capture file) are listed
  // in descending order: no sort is needed.
  if (std::is_sorted(slots, slots + count, std::greater<uint64_t>())) {
    std::reverse(slots, slots + count);
    return {keys, nullptr};
  }
  if (count > kComparisonSortMax) {
    const size_t spare = capacity - count;
    uint64_t* borrowed = nullptr;
    if (spare < count && !failAllocationsForTesting) {
      borrowed = static_cast<uint64_t*>(
          std::malloc((count - spare) * sizeof(uint64_t)));
    }
    if (spare >= count || borrowed != nullptr) {
      const SplitArray scratch{slots + count, spare, borrowed};
      if (WorthSharing(share, count)) {
        return {SortStablyByHighHalfOnTwoThreads(keys, scratch, count, *share), borrowed};
      }
      return {SortStablyByHighHalf(keys, scratch, count), borrowed};
    }
  }
  // The inverted reference orders equal keys newest first, so sorting the
  // whole values gives the same order.
  std::sort(slots, slots + count);
  return {keys, nullptr};
}

// A view of a stored attachment as the walk hands it over.
AttachmentNode NodeOf(const StoredAttachment& record) {
  return {record.key(),      record.nameLength(), record.fileSize,
          record.storedSize, record.refCount,     record.compressionType,
          record.nameBytes(), record.name()};
}

}  // namespace

AttachmentTree::AttachmentTree() = default;

AttachmentTree::~AttachmentTree() {
  for (const Chunk& chunk : chunks_) FreeBlock(chunk.base, chunk.capacity);
  if (slots_ != nullptr) FreeBlock(slots_, SlotBytes(log2Capacity_));
  if (filter_ != nullptr) FreeBlock(filter_, FilterBytes(log2Capacity_));
}

void AttachmentTree::Clear() {
  for (Chunk& chunk : chunks_) {
    chunk.used = 0;
    chunk.records = 0;
  }
  chunksInUse_ = 0;
  recordCount_ = 0;
  if (slots_ != nullptr) {
    std::memset(slots_, 0, (size_t{1} << log2Capacity_) * sizeof(uint64_t));
  }
  indexStale_ = false;
  DropPending();
  if (filter_ != nullptr) {
    std::memset(filter_, 0, FilterWords(log2Capacity_) * sizeof(uint64_t));
  }
}

void AttachmentTree::SetFailAllocationsForTesting(bool fail) {
  failAllocationsForTesting = fail;
}

HashedIdentity AttachmentTree::Hash(const AttachmentEntry& entry) {
  HashedIdentity hashed{IdentityOf(entry), 0};
  hashed.hash = HashIdentity(hashed.identity);
  return hashed;
}

HashedIdentity AttachmentTree::Hash(const AttachmentEntry& entry, const HashedAttachment& hashed) {
  return {IdentityOf(entry, hashed.nameBytes), hashed.fingerprint.high};
}

void AttachmentTree::PrefetchIndex(const HashedIdentity& hashed) const {
  if (slots_ == nullptr || indexStale_) return;
  const uint32_t fingerprint = FingerprintOf(hashed.hash);
  if (filter_ != nullptr) {
    __builtin_prefetch(&filter_[FilterWordOf(fingerprint, log2Capacity_)]);
  }
  __builtin_prefetch(&slots_[HomeOf(fingerprint, log2Capacity_)]);
}

void AttachmentTree::PrefetchRecords(const HashedIdentity& hashed) const {
  if (slots_ == nullptr || indexStale_) return;
  const uint32_t fingerprint = FingerprintOf(hashed.hash);
  if (filter_ != nullptr &&
      !FilterMayHold(filter_, log2Capacity_, fingerprint)) {
    return;
  }
  // Probe runs are short at three quarters full; a longer one is left to
  // the Find.
  constexpr int kSlotsLookedAt = 8;
  const size_t mask = (size_t{1} << log2Capacity_) - 1;
  size_t pos = HomeOf(fingerprint, log2Capacity_);
  for (int i = 0; i < kSlotsLookedAt; ++i, pos = (pos + 1) & mask) {
    const uint64_t slot = slots_[pos];
    if (slot == 0) return;
    if (static_cast<uint32_t>(slot >> 32) == fingerprint) {
      __builtin_prefetch(&RecordAt(static_cast<uint32_t>(slot) - 1));
    }
  }
}

StoredAttachment& AttachmentTree::RecordAt(uint32_t reference) const {
  const Chunk& chunk = chunks_[reference >> kOffsetBits];
  return *reinterpret_cast<StoredAttachment*>(
      chunk.base + (size_t{reference & kOffsetMask} << 2));
}

template <typename Visit>
void AttachmentTree::ForEachRecord(Visit visit) const {
  ForEachRecordIn(0, chunksInUse_, visit);
}

template <typename Visit>
void AttachmentTree::ForEachRecordIn(size_t first, size_t last, Visit visit) const {
  for (size_t c = first; c < last; ++c) {
    const Chunk& chunk = chunks_[c];
    for (uint32_t offset = 0; offset < chunk.used;) {
      auto& record = *reinterpret_cast<StoredAttachment*>(chunk.base + offset);
      visit(static_cast<uint32_t>(c << kOffsetBits) | (offset >> 2), record);
      offset += RecordBytes(record.nameBytes(), record.ExtraBytes());
    }
  }
}

StoredAttachment* AttachmentTree::Find(const HashedIdentity& hashed) {
  RebuildIndexIfStale();
  if (slots_ == nullptr) return nullptr;
  const uint32_t fingerprint = FingerprintOf(hashed.hash);
  if (filter_ != nullptr &&
      !FilterMayHold(filter_, log2Capacity_, fingerprint)) {
    return nullptr;
  }
  const size_t mask = (size_t{1} << log2Capacity_) - 1;
  for (size_t pos = HomeOf(fingerprint, log2Capacity_);;
       pos = (pos + 1) & mask) {
    const uint64_t slot = slots_[pos];
    if (slot == 0) return FindPending(hashed);
    if (static_cast<uint32_t>(slot >> 32) != fingerprint) continue;
    StoredAttachment& record = RecordAt(static_cast<uint32_t>(slot) - 1);
    if (SameIdentity(IdentityOfRecord(record), hashed.identity)) return &record;
  }
}

StoredAttachment* AttachmentTree::FindPending(const HashedIdentity& hashed) {
  const uint32_t fingerprint = FingerprintOf(hashed.hash);
  for (uint32_t i = 0; i < pendingCount_; ++i) {
    if (static_cast<uint32_t>(pending_[i] >> 32) != fingerprint) continue;
    StoredAttachment& record = RecordAt(static_cast<uint32_t>(pending_[i]) - 1);
    if (SameIdentity(IdentityOfRecord(record), hashed.identity)) return &record;
  }
  return nullptr;
}

StoredAttachment* AttachmentTree::Add(const AttachmentEntry& entry,
                                      const HashedIdentity& hashed) {
  const AttachmentIdentity& identity = hashed.identity;
  if (failAllocationsForTesting || recordCount_ == UINT32_MAX) return nullptr;
  RebuildIndexIfStale();
  if (!ReserveIndexForOneMore()) return nullptr;
  // The key and the name length are kept only where they are not the
  // usual ones.
  uint16_t shape = identity.nameBytes;
  uint32_t extras[2];
  uint32_t extraCount = 0;
  if (entry.key != entry.nameLength + entry.fileSize) {
    shape |= StoredAttachment::kKeyFollows;
    extras[extraCount++] = entry.key;
  }
  if (entry.nameLength != identity.nameBytes) {
    shape |= StoredAttachment::kNameLengthFollows;
    extras[extraCount++] = entry.nameLength;
  }
  const uint32_t bytes = RecordBytes(identity.nameBytes, extraCount * 4);
  char* place = ReserveRecordBytes(bytes);
  if (place == nullptr) return nullptr;

  Chunk& chunk = chunks_[chunksInUse_ - 1];
  const uint32_t reference =
      static_cast<uint32_t>((chunksInUse_ - 1) << kOffsetBits) |
      (chunk.used >> 2);
  auto* record = new (place) StoredAttachment{entry.fileSize, entry.storedSize, entry.refCount,
                                              entry.compressionType, shape};
  std::memcpy(place + sizeof(StoredAttachment), extras, extraCount * 4);
  std::memcpy(record->name(), entry.name, identity.nameBytes);
  record->name()[identity.nameBytes] = '\0';
  chunk.used += bytes;
  chunk.records += 1;

  const uint64_t slot = SlotFor(hashed.hash, reference);
  if (filter_ == nullptr) {
    InsertIntoIndex(slots_, log2Capacity_, slot);
  } else {
    AddToFilter(filter_, log2Capacity_, slot);
    InsertLater(slot);
  }
  recordCount_ += 1;
  return record;
}

// The slot's cache line is asked for now and written kPendingSlots additions
// later, when it has most likely arrived: first occurrences then wait on the
// memory side by side instead of one after another.
void AttachmentTree::InsertLater(uint64_t slot) {
  __builtin_prefetch(
      &slots_[HomeOf(static_cast<uint32_t>(slot >> 32), log2Capacity_)], 1);
  if (pendingCount_ < kPendingSlots) {
    pending_[pendingCount_++] = slot;
    return;
  }
  InsertIntoIndex(slots_, log2Capacity_, pending_[pendingOldest_]);
  pending_[pendingOldest_] = slot;
  pendingOldest_ = (pendingOldest_ + 1) % kPendingSlots;
}

void AttachmentTree::InsertPendingNow() {
  for (uint32_t i = 0; i < pendingCount_; ++i) {
    InsertIntoIndex(slots_, log2Capacity_, pending_[i]);
  }
  DropPending();
}

void AttachmentTree::DropPending() {
  pendingCount_ = 0;
  pendingOldest_ = 0;
}

void AttachmentTree::ForEachInWalkOrder(
    const std::function<void(const AttachmentNode&)>& visit) {
  const size_t count = BeginWalk();
  VisitWalkRange(0, count, visit);
  EndWalk();
}

namespace {

// A walk key: the key above, the inverted reference below, so that among
// equal keys the newest comes first.
uint64_t WalkKeyOf(uint32_t reference, const StoredAttachment& record) {
  return (uint64_t{record.key()} << 32) | static_cast<uint32_t>(~reference);
}

}  // namespace

void AttachmentTree::GatherWalkKeys(uint64_t* keys, const ShareHalves* share) const {
  if (!WorthSharing(share, recordCount_)) {
    size_t place = recordCount_;
    ForEachRecord([keys, &place](uint32_t reference, const StoredAttachment& record) {
      keys[--place] = WalkKeyOf(reference, record);
    });
    return;
  }
  // The second half starts at the chunk that holds about half the records
  // before it; being newer, its records take the first places.
  size_t split = 0;
  size_t before = 0;
  while (split < chunksInUse_ && before + chunks_[split].records <= recordCount_ / 2) {
    before += chunks_[split++].records;
  }
  const size_t firstChunks[3] = {0, split, chunksInUse_};
  const size_t ends[2] = {recordCount_, recordCount_ - before};
  auto gather = [&](int half) {
    size_t place = ends[half];
    ForEachRecordIn(firstChunks[half], firstChunks[half + 1],
                    [keys, &place](uint32_t reference, const StoredAttachment& record) {
                      keys[--place] = WalkKeyOf(reference, record);
                    });
  };
  OnBothHalves(share, gather);
}

size_t AttachmentTree::BeginWalk(const ShareHalves* share) {
  walk_ = Walk{};
  if (recordCount_ == 0) return 0;
  // Sort keys are built in the index's own slots, which have room for
  // every record; the index is rebuilt when next needed.
  uint64_t* keys = slots_;
  const size_t count = recordCount_;
  GatherWalkKeys(keys, share);
  indexStale_ = true;
  DropPending();  // the rebuild takes every record
  const WalkOrder order =
      SortWalkKeys(keys, count, size_t{1} << log2Capacity_, share);
  walk_ = {order.keys.head, order.keys.headCount, order.keys.tail, order.borrowed, count};
  return count;
}

void AttachmentTree::VisitWalkRange(
    size_t begin, size_t end,
    const std::function<void(const AttachmentNode&)>& visit) const {
  const SplitArray keys{walk_.head, walk_.headCount, walk_.tail};
  auto referenceAt = [&keys](size_t i) { return ~static_cast<uint32_t>(keys[i]); };
  // The records come at random: asking for them ahead lets many cache
  // misses overlap. A record's name may start on the next cache line.
  constexpr size_t kAhead = 16;
  for (size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) {
      const char* ahead = reinterpret_cast<const char*>(&RecordAt(referenceAt(i + kAhead)));
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(StoredAttachment) + 32);
    }
    visit(NodeOf(RecordAt(referenceAt(i))));
  }
}

void AttachmentTree::EndWalk() {
  std::free(walk_.borrowed);
  walk_ = Walk{};
}

void AttachmentTree::VisitAny(
    const std::function<void(const AttachmentNode&)>& visit) const {
  if (recordCount_ != 0) visit(NodeOf(RecordAt(0)));
}

size_t AttachmentTree::BytesReserved() const {
  size_t bytes = chunks_.capacity() * sizeof(Chunk) + recordBytesReserved_;
  if (slots_ != nullptr) bytes += (size_t{1} << log2Capacity_) * sizeof(uint64_t);
  if (filter_ != nullptr) bytes += FilterWords(log2Capacity_) * sizeof(uint64_t);
  return bytes;
}

bool AttachmentTree::ReserveIndexForOneMore() {
  if (slots_ == nullptr) {
    slots_ = AllocateZeroedSlots(kInitialLog2Capacity);
    if (slots_ == nullptr) return false;
    log2Capacity_ = kInitialLog2Capacity;
    return true;
  }
  const size_t capacity = size_t{1} << log2Capacity_;
  // At most three quarters full keeps the probe runs short.
  if ((size_t{recordCount_} + 1) * 4 <= capacity * 3) return true;
  if (log2Capacity_ >= kMaxLog2Capacity) return false;

  const int grownLog2 = log2Capacity_ + 1;
  uint64_t* grown = AllocateZeroedSlots(grownLog2);
  if (grown == nullptr) return false;
  InsertPendingNow();
  if (filter_ != nullptr) FreeBlock(filter_, FilterBytes(log2Capacity_));
  filter_ = NewFilter(grownLog2);
  for (size_t pos = 0; pos < capacity; ++pos) {
    const uint64_t slot = slots_[pos];
    if (slot == 0) continue;
    InsertIntoIndex(grown, grownLog2, slot);
    if (filter_ != nullptr) AddToFilter(filter_, grownLog2, slot);
  }
  FreeBlock(slots_, SlotBytes(log2Capacity_));
  slots_ = grown;
  log2Capacity_ = grownLog2;
  return true;
}

char* AttachmentTree::ReserveRecordBytes(uint32_t bytes) {
  if (chunksInUse_ == 0 ||
      chunks_[chunksInUse_ - 1].capacity - chunks_[chunksInUse_ - 1].used <
          bytes) {
    if (chunksInUse_ == chunks_.size() && !AddChunk()) return nullptr;
    chunksInUse_ += 1;
  }
  const Chunk& chunk = chunks_[chunksInUse_ - 1];
  return chunk.base + chunk.used;
}

bool AttachmentTree::AddChunk() {
  if (chunks_.size() >= kMaxChunks) return false;
  const uint32_t bytes = ChunkBytes(chunks_.size());
  char* base = static_cast<char*>(AllocateBlock(bytes));
  if (base == nullptr) return false;
  try {
    chunks_.push_back({base, bytes, 0, 0});
  } catch (const std::bad_alloc&) {
    FreeBlock(base, bytes);
    return false;
  }
  recordBytesReserved_ += bytes;
  return true;
}

void AttachmentTree::RebuildIndexIfStale() {
  if (!indexStale_) return;
  std::memset(slots_, 0, (size_t{1} << log2Capacity_) * sizeof(uint64_t));
  ForEachRecord([this](uint32_t reference, const StoredAttachment& record) {
    InsertIntoIndex(slots_, log2Capacity_,
                    SlotFor(HashIdentity(IdentityOfRecord(record)), reference));
  });
  indexStale_ = false;
}
