#include "core/stats/attachment_tree_storage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Storage grows in chunks that double from small (a database with a few
// attachments holds a few KiB) up to a fixed size: node chunks of 64, 64,
// 128, ... 2048 nodes, then 4096 (128 KiB) each; name chunks from 1 KiB up
// to 64 KiB.
constexpr int kFirstNodeChunkShift = 6;
constexpr int kNodeChunkShift = 12;
constexpr uint32_t kNodesPerChunk = 1u << kNodeChunkShift;
constexpr size_t kGrowingNodeChunks =
    kNodeChunkShift - kFirstNodeChunkShift + 1;
constexpr size_t kFirstNameChunkBytes = 1024;
constexpr size_t kNameChunkBytes = 64 * 1024;
constexpr int kInitialLog2Capacity = 4;
constexpr int kMaxLog2Capacity = 32;  // home positions come from 32 hash bits
// Node numbers are stored + 1 in 32 bits, and the walk keeps them in the low
// half of a 64-bit sort key.
constexpr uint32_t kMaxNodes = 0xfffffff0u;

bool failAllocationsForTesting = false;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

uint64_t HashIdentity(uint32_t key, uint32_t storedSize, uint32_t nameLength,
                      uint32_t fileSize, const char* name, size_t bytes) {
  constexpr uint64_t kMultiplier = 0x9fb21c651e98df25ULL;
  uint64_t h =
      Mix(((uint64_t{key} << 32) | storedSize) ^ 0x9e3779b97f4a7c15ULL);
  h = Mix(h ^ ((uint64_t{nameLength} << 32) | fileSize));
  for (size_t i = 0; i < bytes; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name + i, std::min<size_t>(8, bytes - i));
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  return Mix(h ^ bytes);
}

uint64_t HashOfNode(const AttachmentNode& node) {
  return HashIdentity(node.key, node.storedSize, node.nameLength, node.fileSize,
                      node.name, node.nameBytes);
}

// The cheap numbers first; the name only when all four match.
bool IsSameAttachment(const AttachmentNode& node, const AttachmentEntry& entry,
                      uint16_t nameBytes) {
  return node.key == entry.key && node.storedSize == entry.storedSize &&
         node.nameLength == entry.nameLength &&
         node.fileSize == entry.fileSize && node.nameBytes == nameBytes &&
         std::memcmp(node.name, entry.name, nameBytes) == 0;
}

struct ChunkPosition {
  size_t chunk;
  uint32_t offset;
};

ChunkPosition NodePosition(uint32_t number) {
  if (number >= kNodesPerChunk) {
    return {kGrowingNodeChunks - 1 + (number >> kNodeChunkShift),
            number & (kNodesPerChunk - 1)};
  }
  if (number < (1u << kFirstNodeChunkShift)) return {0, number};
  // Chunk k >= 1 of the growing ones holds [2^(k+5), 2^(k+6)).
  const int width = std::bit_width(number);
  return {static_cast<size_t>(width - kFirstNodeChunkShift),
          number - (1u << (width - 1))};
}

uint32_t NodesInChunk(size_t chunk) {
  if (chunk == 0) return 1u << kFirstNodeChunkShift;
  if (chunk >= kGrowingNodeChunks) return kNodesPerChunk;
  return 1u << (chunk + kFirstNodeChunkShift - 1);
}

size_t NameChunkBytes(size_t chunksSoFar) {
  constexpr size_t kGrowingNameChunks = 6;
  static_assert(kFirstNameChunkBytes << kGrowingNameChunks == kNameChunkBytes);
  return chunksSoFar >= kGrowingNameChunks
             ? kNameChunkBytes
             : kFirstNameChunkBytes << chunksSoFar;
}

uint32_t FingerprintOf(uint64_t hash) {
  return static_cast<uint32_t>(hash >> 32);
}

size_t HomeOf(uint32_t fingerprint, int log2Capacity) {
  return log2Capacity == 0 ? 0 : fingerprint >> (32 - log2Capacity);
}

uint64_t SlotFor(uint64_t hash, uint32_t nodeNumber) {
  return (uint64_t{FingerprintOf(hash)} << 32) | (nodeNumber + 1u);
}

// Linear probing from the slot's home position.
void InsertIntoIndex(uint64_t* slots, int log2Capacity, uint64_t slot) {
  const size_t mask = (size_t{1} << log2Capacity) - 1;
  size_t pos = HomeOf(static_cast<uint32_t>(slot >> 32), log2Capacity);
  while (slots[pos] != 0) pos = (pos + 1) & mask;
  slots[pos] = slot;
}

}  // namespace

AttachmentTree::AttachmentTree() = default;
AttachmentTree::~AttachmentTree() = default;

void AttachmentTree::SetFailAllocationsForTesting(bool fail) {
  failAllocationsForTesting = fail;
}

AttachmentIdentity AttachmentTree::IdentityOf(const AttachmentEntry& entry) {
  const size_t bytes = strnlen(entry.name, kAttachmentNameMax);
  return {HashIdentity(entry.key, entry.storedSize, entry.nameLength,
                       entry.fileSize, entry.name, bytes),
          static_cast<uint16_t>(bytes)};
}

AttachmentNode& AttachmentTree::NodeAt(uint32_t number) {
  const ChunkPosition position = NodePosition(number);
  return nodeChunks_[position.chunk][position.offset];
}

AttachmentNode* AttachmentTree::Find(const AttachmentEntry& entry,
                                     const AttachmentIdentity& identity) {
  RebuildIndexIfStale();
  if (!slots_) return nullptr;
  const uint32_t fingerprint = FingerprintOf(identity.hash);
  const size_t mask = (size_t{1} << log2Capacity_) - 1;
  for (size_t pos = HomeOf(fingerprint, log2Capacity_);;
       pos = (pos + 1) & mask) {
    const uint64_t slot = slots_[pos];
    if (slot == 0) return nullptr;
    if (static_cast<uint32_t>(slot >> 32) != fingerprint) continue;
    AttachmentNode& node = NodeAt(static_cast<uint32_t>(slot) - 1);
    if (IsSameAttachment(node, entry, identity.nameBytes)) return &node;
  }
}

AttachmentNode* AttachmentTree::Add(const AttachmentEntry& entry,
                                    const AttachmentIdentity& identity) {
  if (failAllocationsForTesting || nodeCount_ >= kMaxNodes) return nullptr;
  const size_t nameSpace = size_t{identity.nameBytes} + 1;
  char* name = nullptr;
  try {
    RebuildIndexIfStale();
    if (!ReserveIndexForOneMore()) return nullptr;
    ReserveNodeSlot();
    name = ReserveNameBytes(nameSpace);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }

  std::memcpy(name, entry.name, identity.nameBytes);
  name[identity.nameBytes] = '\0';
  nameBytesFree_ -= nameSpace;

  const uint32_t number = nodeCount_;
  AttachmentNode& node = NodeAt(number);
  node.key = entry.key;
  node.nameLength = entry.nameLength;
  node.fileSize = entry.fileSize;
  node.storedSize = entry.storedSize;
  node.refCount = entry.refCount;
  node.compressionType = entry.compressionType;
  node.nameBytes = identity.nameBytes;
  node.name = name;
  InsertIntoIndex(slots_.get(), log2Capacity_, SlotFor(identity.hash, number));
  nodeCount_ = number + 1;
  return &node;
}

void AttachmentTree::ForEachInWalkOrder(
    const std::function<void(const AttachmentNode&)>& visit) {
  if (nodeCount_ == 0) return;
  // Sort keys (key above, inverted node number below) are built in the
  // index's own slots: it has room for every node, and a walk of a large
  // tree then needs no memory that could be missing.
  uint64_t* order = slots_.get();
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    order[i] = (uint64_t{NodeAt(i).key} << 32) | (0xffffffffu - i);
  }
  indexStale_ = true;
  std::sort(order, order + nodeCount_);
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    visit(NodeAt(0xffffffffu - static_cast<uint32_t>(order[i])));
  }
}

size_t AttachmentTree::BytesReserved() const {
  size_t bytes = nodeChunks_.capacity() * sizeof(nodeChunks_[0]) +
                 nameChunks_.capacity() * sizeof(nameChunks_[0]);
  bytes += nodeBytesReserved_ + nameBytesReserved_;
  if (slots_) bytes += (size_t{1} << log2Capacity_) * sizeof(uint64_t);
  return bytes;
}

bool AttachmentTree::ReserveIndexForOneMore() {
  if (!slots_) {
    slots_ = std::make_unique<uint64_t[]>(size_t{1} << kInitialLog2Capacity);
    log2Capacity_ = kInitialLog2Capacity;
    return true;
  }
  const size_t capacity = size_t{1} << log2Capacity_;
  // At most three quarters full keeps the probe runs short.
  if ((size_t{nodeCount_} + 1) * 4 <= capacity * 3) return true;
  if (log2Capacity_ >= kMaxLog2Capacity) return false;

  const int grownLog2 = log2Capacity_ + 1;
  auto grown = std::make_unique<uint64_t[]>(size_t{1} << grownLog2);
  for (size_t pos = 0; pos < capacity; ++pos) {
    if (slots_[pos] != 0) InsertIntoIndex(grown.get(), grownLog2, slots_[pos]);
  }
  slots_ = std::move(grown);
  log2Capacity_ = grownLog2;
  return true;
}

void AttachmentTree::ReserveNodeSlot() {
  if (NodePosition(nodeCount_).chunk < nodeChunks_.size()) return;
  const uint32_t nodes = NodesInChunk(nodeChunks_.size());
  nodeChunks_.push_back(
      std::make_unique_for_overwrite<AttachmentNode[]>(nodes));
  nodeBytesReserved_ += nodes * sizeof(AttachmentNode);
}

char* AttachmentTree::ReserveNameBytes(size_t bytes) {
  if (nameBytesFree_ < bytes) {
    const size_t chunkBytes = NameChunkBytes(nameChunks_.size());
    nameChunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkBytes));
    nameBytesReserved_ += chunkBytes;
    nameChunkBytes_ = chunkBytes;
    nameBytesFree_ = chunkBytes;
  }
  return nameChunks_.back().get() + (nameChunkBytes_ - nameBytesFree_);
}

void AttachmentTree::RebuildIndexIfStale() {
  if (!indexStale_) return;
  std::memset(slots_.get(), 0, (size_t{1} << log2Capacity_) * sizeof(uint64_t));
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    InsertIntoIndex(slots_.get(), log2Capacity_,
                    SlotFor(HashOfNode(NodeAt(i)), i));
  }
  indexStale_ = false;
}
