// Duplicate-detecting attachment accounting of a statistics block.
//
// Each ListHeader owns the distinct attachments it has seen. Two attachments
// are the same when key, storedSize, nameLength, fileSize and name are all
// equal. The walk visits distinct attachments in ascending unsigned key;
// among equal keys the most recently added comes first.
#ifndef XAROEST_CORE_STATS_ATTACHMENT_TREE_H_
#define XAROEST_CORE_STATS_ATTACHMENT_TREE_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/stats/histogram.h"
#include "core/stats/share_halves.h"
#include "core/stats/stats.h"

struct HashedIdentity;
struct StoredAttachment;

// Counts `entry` in `list` and detects whether it is a repeat. A non-null
// `histogram` also classifies it there by its stored size (the run-wide
// block's attachments are; a database's are not); a non-null `isNew` is
// set to whether it was counted and new to the block. Returns 0, or
// ERR_NO_MEMORY when a new attachment could not be stored.
STATUS AddEntry(ListHeader* list, const AttachmentEntry* entry,
                HistogramCounts* histogram, bool* isNew = nullptr);
// The same with the entry's identity hashed already (AttachmentTree::Hash).
STATUS AddHashedEntry(ListHeader* list, const AttachmentEntry* entry,
                      const HashedIdentity& hashed, HistogramCounts* histogram,
                      bool* isNew = nullptr);

// What every producer counts for an attachment before it is accounted: the
// block's attachment and compression counts. Returns false when its stored
// size is below the minimum, so that it counts no further.
bool CountAttachment(ListHeader* list, const AttachmentEntry* entry);
bool CountAttachment(ListHeader* list, uint32_t storedSize,
                     uint16_t compressionType);

// Counts a counted attachment's stored kilobytes in the block, as a repeat
// of one the block holds or as its first occurrence.
void CountOccurrence(ListHeader* list, uint32_t kilobytes, bool repeat);

// Returns 1 when the attachment was new to the block's tree, 0 for a repeat.
// A new attachment that cannot be stored is still counted as new, and sets
// the run's out-of-memory flag.
int bt_insert(ListHeader* list, const AttachmentEntry* entry);

// What counting an attachment did to a block's tree.
enum class Inserted {
  kNew,        // stored, new to the block
  kRepeat,     // a repeat of one the block holds
  kNotStored,  // new, but no memory could be had to store it
};

// bt_insert without the run's state: a lack of memory is returned instead
// of being noted for the run, so that a thread other than the run's may
// count (the run-wide block on a worker). A non-null `histogram` also
// classifies the attachment there, as AddEntry does.
Inserted InsertIntoTree(ListHeader* list, const AttachmentEntry* entry,
                        const HashedIdentity& hashed, HistogramCounts* histogram = nullptr);

// Asks for the memory that counting an attachment with this identity in the
// block will read: `stage` 0 for the index, some arrivals ahead; 1 for the
// records, a few arrivals later. Changes nothing.
void bt_prefetch(const ListHeader* list, const HashedIdentity& hashed, int stage);

// A new node holding a copy of `entry` (its identity already hashed), owned
// by `tree`; null when storage cannot be had. The node is findable by later
// bt_insert calls and is part of the walk.
// REQUIRES: `tree` holds no attachment that is the same as `entry`.
StoredAttachment* make_node(AttachmentTree* tree, const AttachmentEntry* entry,
                            const HashedIdentity& hashed);

enum class WalkScope {
  kEvery,  // every distinct attachment, in walk order
  kAny,    // a single one, for a visitor that needs only the block
};

// Visits the block's distinct attachments. The node lasts for the call.
// REQUIRES: `visit` neither adds to nor looks up in the block's tree.
void bt_inorder(ListHeader* list, WalkScope scope,
                const std::function<void(const AttachmentNode&)>& visit);

// bt_inorder's full walk in three steps, so that two threads can share its
// visits: bt_begin_walk puts the block's attachments in walk order (a large
// block's on two threads, when `share` is given) and returns how many;
// bt_visit_range visits positions [begin, end) of that order and may be
// called from two threads at once; bt_end_walk ends it.
// REQUIRES: nothing adds to or looks up in the block's tree in between.
size_t bt_begin_walk(ListHeader* list, const ShareHalves* share = nullptr);
void bt_visit_range(const ListHeader* list, size_t begin, size_t end,
                    const std::function<void(const AttachmentNode&)>& visit);
void bt_end_walk(ListHeader* list);

// Frees every distinct attachment of the block; `root` becomes none.
void bt_destroy(ListHeader* list);

// Number of distinct attachments the block holds.
uint32_t bt_count(const ListHeader* list);

// Bytes the block's tree holds for nodes, names and its index.
size_t AttachmentStorageBytes(const ListHeader* list);

// Test-only switch: while set, no new attachment can be stored and a walk
// finds no memory to borrow, as when memory is exhausted.
void SetAttachmentStorageFailureForTesting(bool fail);

#endif  // XAROEST_CORE_STATS_ATTACHMENT_TREE_H_
