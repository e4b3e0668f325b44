// Memory for the large blocks of a run-wide tree (its index and its record
// chunks), which lookups and the walk read at random: blocks of 2 MiB and
// more are asked for in huge pages where the system offers them on request,
// so that a random read over hundreds of megabytes does not also miss the
// address translation cache. Smaller blocks come from malloc.
#ifndef XAROEST_CORE_STATS_LARGE_BLOCKS_H_
#define XAROEST_CORE_STATS_LARGE_BLOCKS_H_

#include <cstddef>

// A block of `bytes`, zeroed; null when memory cannot be had.
void* AllocateZeroedBlock(size_t bytes);
// The same, its bytes left as they come.
void* AllocateBlock(size_t bytes);
// Gives back a block from either of the above, of the same `bytes`.
void FreeBlock(void* block, size_t bytes);

#endif  // XAROEST_CORE_STATS_LARGE_BLOCKS_H_
