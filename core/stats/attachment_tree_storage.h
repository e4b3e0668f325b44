// The distinct attachments of one statistics block: nodes and names in
// chunked arenas (addresses stay put, no regrowth peaks) and an
// open-addressing index on the identity fields, so that lookup and insertion
// cost the same whatever order the attachments arrive in.
#ifndef XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_
#define XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/stats/stats.h"

// Hash of an entry's identity fields and the length of its name, computed
// once per entry and used both to find and to add it.
struct AttachmentIdentity {
  uint64_t hash;
  uint16_t nameBytes;
};

class AttachmentTree {
 public:
  AttachmentTree();
  ~AttachmentTree();
  AttachmentTree(const AttachmentTree&) = delete;
  AttachmentTree& operator=(const AttachmentTree&) = delete;

  static AttachmentIdentity IdentityOf(const AttachmentEntry& entry);

  // The stored node that is the same attachment as `entry`, or null.
  // REQUIRES: `identity` is IdentityOf(entry).
  AttachmentNode* Find(const AttachmentEntry& entry,
                       const AttachmentIdentity& identity);

  // Stores a copy of `entry` (its refCount as given) and makes it findable.
  // Returns null, with nothing changed, when storage cannot be had. Never
  // throws.
  // REQUIRES: `identity` is IdentityOf(entry); Find(entry) is null.
  AttachmentNode* Add(const AttachmentEntry& entry,
                      const AttachmentIdentity& identity);

  // Visits every node in ascending unsigned key; among equal keys the most
  // recently added first. Needs no memory beyond what the tree holds.
  // REQUIRES: `visit` neither adds to nor looks up in this tree.
  void ForEachInWalkOrder(
      const std::function<void(const AttachmentNode&)>& visit);

  uint32_t size() const { return nodeCount_; }

  // Bytes held for nodes, names and the index.
  size_t BytesReserved() const;

  // Test-only switch: while set, Add fails as if memory were exhausted.
  static void SetFailAllocationsForTesting(bool fail);

 private:
  AttachmentNode& NodeAt(uint32_t number);
  // The three reservations may throw std::bad_alloc; Add turns that into a
  // null result.
  bool ReserveIndexForOneMore();
  void ReserveNodeSlot();
  char* ReserveNameBytes(size_t bytes);
  void RebuildIndexIfStale();

  std::vector<std::unique_ptr<AttachmentNode[]>> nodeChunks_;
  uint32_t nodeCount_ = 0;

  std::vector<std::unique_ptr<char[]>> nameChunks_;
  size_t nameChunkBytes_ = 0;  // size of the last name chunk
  size_t nameBytesFree_ = 0;   // left in the last name chunk
  size_t nodeBytesReserved_ = 0;
  size_t nameBytesReserved_ = 0;

  // Each used slot holds the high 32 bits of the identity hash above the
  // node number + 1; 0 is an empty slot. A slot's home position is the
  // top log2Capacity_ bits of the hash, so growing needs no rehashing.
  std::unique_ptr<uint64_t[]> slots_;
  int log2Capacity_ = 0;
  // The walk sorts inside the index's memory; the index is then rebuilt on
  // the next lookup.
  bool indexStale_ = false;
};

#endif  // XAROEST_CORE_STATS_ATTACHMENT_TREE_STORAGE_H_
