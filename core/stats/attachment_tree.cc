#include "core/stats/attachment_tree.h"

#include <new>

#include "core/output/out_of_memory.h"
#include "core/stats/attachment_tree_storage.h"

namespace {

// A database's tree is built and freed once per database. The storage of
// the last small one freed is kept for the next tree, which then rarely has
// to grow its index or allocate chunks. Each thread keeps its own: the
// run-wide tree may be built on a worker.
constexpr size_t kSpareTreeMaxBytes = size_t{1} << 20;
// A thread's spare goes with the thread (a worker's at its join).
struct SpareTree {
  AttachmentTree* tree = nullptr;
  ~SpareTree() { delete tree; }
};
thread_local SpareTree spare;

AttachmentTree* NewTree() {
  AttachmentTree* tree = spare.tree;
  spare.tree = nullptr;
  return tree != nullptr ? tree : new (std::nothrow) AttachmentTree();
}

// Frees a whole tree; its storage is released chunk by chunk, or kept as the
// spare.
void bt_destroy_r(AttachmentTree* tree) {
  if (tree == nullptr) return;
  if (spare.tree == nullptr && tree->BytesReserved() <= kSpareTreeMaxBytes) {
    tree->Clear();
    spare.tree = tree;
    return;
  }
  delete tree;
}

// A tree that ended up holding nothing is dropped, so that an empty block
// always has no tree.
void DropTreeIfEmpty(ListHeader* list) {
  if (list->root != nullptr && list->root->size() == 0) {
    bt_destroy_r(list->root);
    list->root = nullptr;
  }
}

}  // namespace

void CountOccurrence(ListHeader* list, uint32_t kilobytes, bool repeat) {
  list->storedKB += kilobytes;
  list->numCounted += 1;
  if (repeat) {
    list->dupStoredKB += kilobytes;
    list->numDups += 1;
  } else {
    list->uniqueStoredKB += kilobytes;
  }
}

bool CountAttachment(ListHeader* list, uint32_t storedSize,
                     uint16_t compressionType) {
  list->numFiles += 1;
  if (compressionType < kCompressionTypes) {
    list->perCompression[compressionType] += 1;
  }
  return storedSize >= XAROMinimum;
}

bool CountAttachment(ListHeader* list, const AttachmentEntry* entry) {
  return CountAttachment(list, entry->storedSize, entry->compressionType);
}

namespace {

// The tree's count of a counted attachment: the repeat found, or the new
// one stored.
Inserted StoreInTree(ListHeader* list, const AttachmentEntry* entry,
                     const HashedIdentity& hashed) {
  const uint32_t kilobytes = SizeToKB(entry->storedSize);

  if (list->root != nullptr) {
    StoredAttachment* same = list->root->Find(hashed);
    if (same != nullptr) {
      same->refCount += 1;
      CountOccurrence(list, kilobytes, true);
      return Inserted::kRepeat;
    }
  }

  CountOccurrence(list, kilobytes, false);
  if (list->root == nullptr) {
    list->root = NewTree();
    if (list->root == nullptr) return Inserted::kNotStored;
  }
  // A new node starts with the entry's refCount raised by one.
  StoredAttachment* node = make_node(list->root, entry, hashed);
  if (node != nullptr) node->refCount += 1;
  DropTreeIfEmpty(list);
  return node != nullptr ? Inserted::kNew : Inserted::kNotStored;
}

// The tree's part of AddEntry, for an attachment counted already.
STATUS InsertCounted(ListHeader* list, const AttachmentEntry* entry,
                     const HashedIdentity& hashed, HistogramCounts* histogram,
                     bool* isNew) {
  const Inserted inserted = InsertIntoTree(list, entry, hashed, histogram);
  if (inserted == Inserted::kNotStored) NoteOutOfMemory();
  if (isNew != nullptr) *isNew = inserted != Inserted::kRepeat;
  return OutOfMemory() ? ERR_NO_MEMORY : 0;
}

}  // namespace

STATUS AddEntry(ListHeader* list, const AttachmentEntry* entry,
                HistogramCounts* histogram, bool* isNew) {
  if (isNew != nullptr) *isNew = false;
  if (!CountAttachment(list, entry)) return 0;
  return InsertCounted(list, entry, AttachmentTree::Hash(*entry), histogram, isNew);
}

STATUS AddHashedEntry(ListHeader* list, const AttachmentEntry* entry,
                      const HashedIdentity& hashed, HistogramCounts* histogram,
                      bool* isNew) {
  if (isNew != nullptr) *isNew = false;
  if (!CountAttachment(list, entry)) return 0;
  return InsertCounted(list, entry, hashed, histogram, isNew);
}

int bt_insert(ListHeader* list, const AttachmentEntry* entry) {
  const Inserted inserted = InsertIntoTree(list, entry, AttachmentTree::Hash(*entry));
  if (inserted == Inserted::kNotStored) NoteOutOfMemory();
  return inserted == Inserted::kRepeat ? 0 : 1;
}

void bt_prefetch(const ListHeader* list, const HashedIdentity& hashed, int stage) {
  if (list->root == nullptr) return;
  if (stage == 0) {
    list->root->PrefetchIndex(hashed);
  } else {
    list->root->PrefetchRecords(hashed);
  }
}

Inserted InsertIntoTree(ListHeader* list, const AttachmentEntry* entry,
                        const HashedIdentity& hashed, HistogramCounts* histogram) {
  const Inserted inserted = StoreInTree(list, entry, hashed);
  if (histogram != nullptr) {
    AddToHistogram(histogram, entry->storedSize, inserted == Inserted::kRepeat ? 1 : 0);
  }
  return inserted;
}

StoredAttachment* make_node(AttachmentTree* tree, const AttachmentEntry* entry,
                            const HashedIdentity& hashed) {
  return tree->Add(*entry, hashed);
}

// Iterative, whatever order the keys arrived in.
void bt_inorder(ListHeader* list, WalkScope scope,
                const std::function<void(const AttachmentNode&)>& visit) {
  if (list->root == nullptr) return;
  if (scope == WalkScope::kEvery) {
    list->root->ForEachInWalkOrder(visit);
  } else {
    list->root->VisitAny(visit);
  }
}

size_t bt_begin_walk(ListHeader* list, const ShareHalves* share) {
  return list->root != nullptr ? list->root->BeginWalk(share) : 0;
}

void bt_visit_range(const ListHeader* list, size_t begin, size_t end,
                    const std::function<void(const AttachmentNode&)>& visit) {
  if (list->root != nullptr) list->root->VisitWalkRange(begin, end, visit);
}

void bt_end_walk(ListHeader* list) {
  if (list->root != nullptr) list->root->EndWalk();
}

void bt_destroy(ListHeader* list) {
  bt_destroy_r(list->root);
  list->root = nullptr;
}

uint32_t bt_count(const ListHeader* list) {
  return list->root != nullptr ? list->root->size() : 0;
}

size_t AttachmentStorageBytes(const ListHeader* list) {
  return list->root != nullptr ? list->root->BytesReserved() : 0;
}

void SetAttachmentStorageFailureForTesting(bool fail) {
  AttachmentTree::SetFailAllocationsForTesting(fail);
}
