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

#include "core/stats/stats.h"

struct AttachmentIdentity;
struct StoredAttachment;

// Counts `entry` in `list` and detects whether it is a repeat. A non-zero
// `histogram` also classifies it in the size histogram. Always returns 0.
STATUS AddEntry(ListHeader* list, const AttachmentEntry* entry,
                uint16_t histogram);

// Returns 1 when the attachment was new to the block's tree, 0 for a repeat.
// A new attachment that cannot be stored is still counted as new.
int bt_insert(ListHeader* list, const AttachmentEntry* entry);

// A new node holding a copy of `entry`, owned by `tree`; null when storage
// cannot be had. The node is findable by later bt_insert calls and is part
// of the walk.
// REQUIRES: `tree` holds no attachment that is the same as `entry`.
StoredAttachment* make_node(AttachmentTree* tree, const AttachmentEntry* entry);
// The same with the entry's identity already computed.
StoredAttachment* make_node(AttachmentTree* tree, const AttachmentEntry* entry,
                            const AttachmentIdentity& identity);

// Walks the block's distinct attachments in order, calling WalkListPrint for
// each. Bit 0 of `printFlags` prints one line per attachment.
void WalkList(ListHeader* list, uint16_t printFlags);
void bt_inorder(ListHeader* list, uint16_t printFlags);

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
