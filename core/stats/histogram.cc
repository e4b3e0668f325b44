#include "core/stats/histogram.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/stats/stats.h"

namespace {

constexpr uint32_t kInitialBounds[kHistBuckets] = {
    4096,    8192,     16384,     32768,     65536,     1048576,
    5242880, 20971520, 104857600, 1073741824, 0};

// strtol with base 10 kept in 32 bits: out-of-range text saturates as strtol
// does, then keeps its low 32 bits.
uint32_t ParseKilobytes(const char* token) {
  errno = 0;
  long value = std::strtol(token, nullptr, 10);
  return static_cast<uint32_t>(value);
}

}  // namespace

HistogramBucket HistBucket[kHistBuckets] = {
    {{}, 4096},      {{}, 8192},       {{}, 16384},     {{}, 32768},
    {{}, 65536},     {{}, 1048576},    {{}, 5242880},   {{}, 20971520},
    {{}, 104857600}, {{}, 1073741824}, {{}, 0}};

// The first bucket whose bound is above `size`, found without a branch per
// bucket: sizes come at random, and a mispredicted branch costs more than
// comparing every bound. Bounds set from kilobytes may wrap, so they are
// not taken to ascend.
int HistogramBucketOf(uint32_t size) {
  static_assert(kHistBuckets <= 32);
  uint32_t above = 0;
  for (int i = 0; i < kHistBuckets; ++i) {
    above |= static_cast<uint32_t>(HistBucket[i].bound > size) << i;
  }
  return above != 0 ? std::countr_zero(above) : kHistBuckets - 1;
}

void AddToHistogram(HistogramCounts* counts, uint32_t size, int isDuplicate) {
  BucketCounts& bucket = (*counts)[HistogramBucketOf(size)];
  bucket.count += 1;
  bucket.sizeKB += SizeToKB(size);
  if (isDuplicate == 0) {
    bucket.uniqueCount += 1;
    bucket.uniqueKB += SizeToKB(size);
  }
}

bool ApplyBucketSetting(const char* setting) {
  char text[256];
  CopyBounded(text, setting, sizeof(text));

  uint32_t slots[kBucketSettingValues] = {};
  int filled = 0;
  char* save = nullptr;
  for (char* token = strtok_r(text, ",", &save);
       token != nullptr && filled < kBucketSettingValues;
       token = strtok_r(nullptr, ",", &save)) {
    slots[filled++] = ParseKilobytes(token);
  }
  for (int i = 1; i < kBucketSettingValues; ++i) {
    if (!(slots[i] > slots[i - 1])) return false;
  }
  for (int i = 0; i < kBucketSettingValues; ++i) {
    HistBucket[i].bound = slots[i] * 1024u;
  }
  HistBucket[kHistBuckets - 1].bound = 0;
  return true;
}

void ResetHistogram() {
  for (int i = 0; i < kHistBuckets; ++i) {
    HistBucket[i] = HistogramBucket{{}, kInitialBounds[i]};
  }
}
