#include "core/stats/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

bool IsLarge(size_t bytes) { return bytes >= kHugePage; }

size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A mapping aligned to a huge page, so that all of it can be one: map a
// huge page more than needed and give back the ends. Fresh mappings read
// as zero.
void* MapAligned(size_t bytes) {
  const size_t mapped = MappedBytes(bytes);
  void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped + kHugePage;
  if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, mapped, MADV_HUGEPAGE);  // a hint: without it, small pages
  return block;
}

}  // namespace

void* AllocateZeroedBlock(size_t bytes) {
  return IsLarge(bytes) ? MapAligned(bytes) : std::calloc(bytes, 1);
}

void* AllocateBlock(size_t bytes) {
  return IsLarge(bytes) ? MapAligned(bytes) : std::malloc(bytes);
}

void FreeBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (IsLarge(bytes)) {
    munmap(block, MappedBytes(bytes));
  } else {
    std::free(block);
  }
}
