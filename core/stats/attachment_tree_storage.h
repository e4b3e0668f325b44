// The distinct attachments of one statistics block: records (identity,
// counts and the name right behind them) packed one after another in
// chunked arenas (addresses stay put, no regrowth peaks), and an
// open-addressing index on the identity, so that lookup and insertion cost
// the same whatever order the attachments arrive in.
//
// A run-wide tree holds millions of records, so nearly every lookup misses
// the cache: the index slot carries enough of the hash that a lookup touches
// a record only when it is very likely the one looked for, and a record
// keeps its name beside its numbers so that checking it costs one miss.
#ifndef XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_
#define XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/stats/attachment_fingerprint.h"
#include "core/stats/attachment_identity.h"
#include "core/stats/share_halves.h"
#include "core/stats/stats.h"

// An entry's identity with its hash, computed once per entry and used both
// to find and to add it.
struct HashedIdentity {
  AttachmentIdentity identity;
  uint64_t hash;
};

// One distinct attachment as a tree stores it: the numbers every record
// has, then the key and the name length only where they are not the usual
// ones (the key is the name length plus the file size, as the scan derives
// it; the name length is the name's own bytes), then the name, terminated.
// Nearly every attachment needs neither, and its record takes 16 bytes
// besides its name.
struct StoredAttachment {
  uint32_t fileSize;
  uint32_t storedSize;
  uint32_t refCount;
  uint16_t compressionType;
  uint16_t shape;  // the name's bytes, and which of the two follow

  static constexpr uint16_t kNameBytesMask = 0x1FF;
  static constexpr uint16_t kKeyFollows = 0x200;
  static constexpr uint16_t kNameLengthFollows = 0x400;

  uint16_t nameBytes() const { return shape & kNameBytesMask; }
  uint32_t ExtraBytes() const {
    return ((shape & kKeyFollows) != 0 ? 4u : 0u) + ((shape & kNameLengthFollows) != 0 ? 4u : 0u);
  }
  uint32_t nameLength() const {
    if ((shape & kNameLengthFollows) == 0) return nameBytes();
    return Extra((shape & kKeyFollows) != 0 ? 4 : 0);
  }
  uint32_t key() const {
    return (shape & kKeyFollows) != 0 ? Extra(0) : nameLength() + fileSize;
  }
  const char* name() const { return reinterpret_cast<const char*>(this + 1) + ExtraBytes(); }
  char* name() { return reinterpret_cast<char*>(this + 1) + ExtraBytes(); }

 private:
  uint32_t Extra(uint32_t offset) const {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(this + 1) + offset, sizeof(value));
    return value;
  }
};
static_assert(kAttachmentNameMax <= StoredAttachment::kNameBytesMask);

class AttachmentTree {
 public:
  AttachmentTree();
  ~AttachmentTree();
  AttachmentTree(const AttachmentTree&) = delete;
  AttachmentTree& operator=(const AttachmentTree&) = delete;

  static HashedIdentity Hash(const AttachmentEntry& entry);
  // The same from the entry hashed already (its fingerprint's high half is
  // the tree's hash): nothing is hashed or measured again.
  static HashedIdentity Hash(const AttachmentEntry& entry, const HashedAttachment& hashed);

  // Asks for what a Find of `hashed` reads first (the index slot and the
  // filter's word), so that a Find made a few additions later does not wait
  // on the memory; then, once those have likely arrived, for the records
  // the slots point to. Neither changes anything.
  void PrefetchIndex(const HashedIdentity& hashed) const;
  void PrefetchRecords(const HashedIdentity& hashed) const;

  // The stored attachment with this identity, or null.
  StoredAttachment* Find(const HashedIdentity& hashed);

  // Stores a copy of `entry` (its refCount as given) and makes it findable.
  // Returns null, with nothing changed, when storage cannot be had. Never
  // throws.
  // REQUIRES: `hashed` is Hash(entry); Find(hashed) is null.
  StoredAttachment* Add(const AttachmentEntry& entry,
                        const HashedIdentity& hashed);

  // Visits every attachment in ascending unsigned key; among equal keys the
  // most recently added first. The node handed over is a view that lasts
  // for the call. Needs no memory beyond what the tree holds.
  // REQUIRES: `visit` neither adds to nor looks up in this tree.
  void ForEachInWalkOrder(
      const std::function<void(const AttachmentNode&)>& visit);

  // The same walk in three steps, so that its visits may be shared:
  // BeginWalk puts the attachments in walk order and returns how many (a
  // large tree's order on two threads, when `share` is given);
  // VisitWalkRange visits positions [begin, end) of that order, and may be
  // called from several threads at once; EndWalk gives back what the order
  // borrowed.
  // REQUIRES: between BeginWalk and EndWalk, nothing adds to or looks up in
  // the tree.
  size_t BeginWalk(const ShareHalves* share = nullptr);
  void VisitWalkRange(size_t begin, size_t end,
                      const std::function<void(const AttachmentNode&)>& visit) const;
  void EndWalk();

  // Visits one attachment, the first added; none when the tree is empty.
  void VisitAny(const std::function<void(const AttachmentNode&)>& visit) const;

  uint32_t size() const { return recordCount_; }

  // Forgets every attachment but keeps the storage, so that a tree built
  // again to about the same size needs no allocation.
  void Clear();

  // Bytes held for records, names and the index.
  size_t BytesReserved() const;

  // Test-only switch: while set, Add fails as if memory were exhausted, and
  // a walk finds no memory to borrow.
  static void SetFailAllocationsForTesting(bool fail);

 private:
  // A record is named by its chunk (high bits) and its offset in 4-byte
  // units (low bits), so references grow in the order records were added.
  struct Chunk {
    char* base;
    uint32_t capacity;
    uint32_t used;
    uint32_t records;
  };

  StoredAttachment& RecordAt(uint32_t reference) const;
  // Calls `visit(reference, record)` for every record, oldest first.
  template <typename Visit>
  void ForEachRecord(Visit visit) const;
  // The same for the records of chunks [first, last).
  template <typename Visit>
  void ForEachRecordIn(size_t first, size_t last, Visit visit) const;
  // Writes every record's walk key at `keys`, newest first.
  void GatherWalkKeys(uint64_t* keys, const ShareHalves* share) const;

  StoredAttachment* FindPending(const HashedIdentity& hashed);
  void InsertLater(uint64_t slot);
  void InsertPendingNow();
  void DropPending();
  bool ReserveIndexForOneMore();
  // Room for a record of `bytes` at the end of the last chunk; null when no
  // storage can be had.
  char* ReserveRecordBytes(uint32_t bytes);
  bool AddChunk();
  void RebuildIndexIfStale();

  // The walk order between BeginWalk and EndWalk: `count` keys, the first
  // `headCount` at `head` and the rest at `tail`.
  struct Walk {
    uint64_t* head = nullptr;
    size_t headCount = 0;
    uint64_t* tail = nullptr;
    uint64_t* borrowed = nullptr;
    size_t count = 0;
  };

  std::vector<Chunk> chunks_;
  Walk walk_;
  size_t chunksInUse_ = 0;  // those after it are kept for reuse, empty
  uint32_t recordCount_ = 0;
  size_t recordBytesReserved_ = 0;

  // Each used slot holds the high 32 bits of the identity hash above the
  // record's reference + 1; 0 is an empty slot. A slot's home position is
  // the top log2Capacity_ bits of the hash, so growing needs no rehashing.
  uint64_t* slots_ = nullptr;
  int log2Capacity_ = 0;
  // The walk sorts inside the index's memory; the index is then rebuilt on
  // the next lookup.
  bool indexStale_ = false;

  // Only once the index has outgrown the cache: a filter on the
  // fingerprints, small enough to stay cached, that turns away most lookups
  // of a first occurrence before they touch the index; and the slots of the
  // latest additions, which reach the index a few additions later.
  uint64_t* filter_ = nullptr;
  static constexpr uint32_t kPendingSlots = 16;
  uint64_t pending_[kPendingSlots];
  uint32_t pendingCount_ = 0;
  uint32_t pendingOldest_ = 0;  // once all kPendingSlots are taken
};

#endif  // XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_
