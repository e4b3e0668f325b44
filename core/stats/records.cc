/*
 * Holds the run's process-wide records at their start values, plus helpers that name a compression
 * type, clear a block but keep its tree, and copy bounded text.
 */
#include <cstring>

#include "core/stats/stats.h"

const CompressionTypeName symsCompressionType[kCompressionTypes + 1] = {
    {0, "None"}, {1, "Huffman"}, {2, "LZ1"}, {3, "Huffman on LZ1 servers"},
    {0, nullptr}};

ListHeader DbList;
ListHeader AllDbList;
RunTotals DSI;

uint32_t XAROMinimum = 0;
uint64_t totaldbs = 0;
uint64_t totalskippeddbs = 0;
uint64_t recorderror = 0;
int32_t firstdb = 1;
int32_t FirstHeader = 1;
int32_t verboseflag = 0;
char LastDatabaseName[kDbNameMax + 1];
uint64_t largestbucket = 20;

const char* CompressionName(uint16_t type) {
  return type < kCompressionTypes ? symsCompressionType[type].name : nullptr;
}

void InitializeListHeader(ListHeader* list) {
  AttachmentTree* root = list->root;
  std::memset(list, 0, sizeof(*list));
  list->root = root;
}

void CopyBounded(char* dest, const char* source, int capacity) {
  // strnlen stops at capacity - 1, so a capacity of 1 copies nothing and writes only the
  // terminator.
  size_t n = strnlen(source, static_cast<size_t>(capacity - 1));
  std::memcpy(dest, source, n);
  dest[n] = '\0';
}
