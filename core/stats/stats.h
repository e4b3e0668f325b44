// Records and process-wide values that carry what a run learns.
#ifndef XAROEST_CORE_STATS_STATS_H_
#define XAROEST_CORE_STATS_STATS_H_

#include <cstdint>

#include "platform/kavel_types.h"

inline constexpr int kAttachmentNameMax = 258;  // characters, without terminator
inline constexpr int kDbNameMax = 255;
inline constexpr int kRequestPathMax = 256;
inline constexpr int kCompressionTypes = 4;

// One attachment as found in a document or read from a capture file.
struct AttachmentEntry {
  uint32_t key;  // nameLength + fileSize, wrapping
  char name[kAttachmentNameMax + 1];
  uint32_t nameLength;  // as stored, also when `name` was cut
  uint32_t fileSize;
  uint32_t storedSize;
  uint16_t compressionType;
  uint32_t refCount;
};

// A distinct attachment held by a block's tree. The name lives in the tree's
// own storage, terminated; `nameBytes` is its length.
struct AttachmentNode {
  uint32_t key;
  uint32_t nameLength;
  uint32_t fileSize;
  uint32_t storedSize;
  uint32_t refCount;
  uint16_t compressionType;
  uint16_t nameBytes;
  const char* name;
};

class AttachmentTree;  // core/stats/attachment_tree.h

// The statistics block of one database or of the whole run. Counts and
// kilobyte sums are 64-bit: a merged fleet passes 2^32 of either.
struct ListHeader {
  char dbName[kDbNameMax + 1];
  uint64_t dbSizeKB;
  uint64_t numFiles;
  uint64_t numCounted;
  uint64_t numDups;
  uint64_t storedKB;
  uint64_t dupStoredKB;
  uint64_t uniqueStoredKB;
  uint64_t perCompression[kCompressionTypes];
  int32_t analyzed;
  AttachmentTree* root;  // none while the tree is empty
};

struct RunTotals {
  uint64_t dbsAnalyzed;
  uint64_t allDbKB;
  uint64_t skippedDbKB;
  uint64_t dbErrors;
};

inline constexpr uint16_t kFlagVerbose = 0x02;
inline constexpr uint16_t kFlagNoHistogram = 0x04;
inline constexpr uint16_t kFlagSampling = 0x08;
inline constexpr uint16_t kFlagCaptureList = 0x10;

struct ScanRequest {
  char name[kRequestPathMax + 1];
  char dbPath[kRequestPathMax + 1];
  int32_t minimum;
  uint16_t flags;
  uint16_t percent;
  DHANDLE dirHandle;
  DBHANDLE dbHandle;
};

struct CompressionTypeName {
  unsigned int code;
  const char* name;
};

// Four named types followed by an end entry {0, nullptr}.
extern const CompressionTypeName symsCompressionType[kCompressionTypes + 1];
// The name of a compression type, or null above 3.
const char* CompressionName(uint16_t type);

extern ListHeader DbList;
extern ListHeader AllDbList;
extern RunTotals DSI;

extern uint32_t XAROMinimum;
extern uint64_t totaldbs;
extern uint64_t totalskippeddbs;
extern uint64_t recorderror;
extern int32_t firstdb;
extern int32_t FirstHeader;
extern int32_t verboseflag;
extern char LastDatabaseName[kDbNameMax + 1];
extern uint64_t largestbucket;

// Clears every field but `root`; the tree is emptied only by bt_destroy.
void InitializeListHeader(ListHeader* list);

// Copies at most `capacity` - 1 characters of `source` and terminates.
// REQUIRES: capacity >= 1.
void CopyBounded(char* dest, const char* source, int capacity);

// Kilobytes of one attachment size for every KB sum: the remainder is
// dropped per attachment.
inline uint32_t SizeToKB(uint32_t bytes) { return bytes >> 10; }

// `from` - `taken`, or 0 where sizes taken away exceed what they were taken
// from (repeats stored once can outweigh a database's own size).
inline uint64_t SizeLeft(uint64_t from, uint64_t taken) {
  return from > taken ? from - taken : 0;
}

// Frees the trees and puts every record above back to its start value.
// Called only by ResetRun (core/run/run_reset.h).
void ResetRunRecords();

#endif  // XAROEST_CORE_STATS_STATS_H_
