// Fuzz target for the XAROEST_BUCKETS setting: any text as the setting's
// value, read through the library as the run driver reads it and applied
// to the histogram bounds; then a few sizes are classified and the
// histogram report is printed with whatever bounds resulted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/report/histogram_report.h"
#include "core/output/run_globals.h"
#include "core/stats/histogram.h"
#include "core/store/run_wide_figures.h"
#include "fuzz/fuzz_support.h"
#include "platform/kavel_os.h"

namespace {

// Far more than the 255 characters that are read.
constexpr size_t kMaxSetting = 4096;

constexpr uint32_t kSizes[] = {0, 1023, 4096, 65535, 1048576, 104857600,
                               1073741824, 4294967295u};

bool BoundsAreInitial() {
  HistogramBucket saved[kHistBuckets];
  std::memcpy(saved, HistBucket, sizeof(saved));
  ResetHistogram();
  bool same = true;
  for (int i = 0; i < kHistBuckets; ++i) {
    same = same && saved[i].bound == HistBucket[i].bound;
  }
  std::memcpy(HistBucket, saved, sizeof(saved));
  return same;
}

// The setting's entry in the environment. setenv would leave every earlier
// value behind (the environment cannot free them), so the entry is put in
// once and its text rewritten for each input.
void SetSetting(const uint8_t* data, size_t size) {
  static constexpr char kName[] = "XAROEST_BUCKETS=";
  static std::vector<char> entry;
  if (entry.empty()) {
    entry.assign(kName, kName + sizeof(kName) - 1);
    entry.resize(entry.size() + kMaxSetting + 1, '\0');
    putenv(entry.data());
  }
  // An environment value ends at its first zero byte.
  size_t length = std::min(size, kMaxSetting);
  char* value = entry.data() + sizeof(kName) - 1;
  std::memcpy(value, data, length);
  value[length] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  SetSetting(data, size);

  char setting[256] = "";
  OSGetEnvironmentString("XAROEST_BUCKETS", setting, sizeof(setting) - 1);
  xaroest_fuzz::Require(std::strlen(setting) <= 255, "setting not cut at 255");
  bool replaced = ApplyBucketSetting(setting);
  if (replaced) {
    xaroest_fuzz::Require(HistBucket[kHistBuckets - 1].bound == 0,
                          "the overflow bucket has a bound");
  } else {
    xaroest_fuzz::Require(BoundsAreInitial(),
                          "a refused setting changed the bounds");
  }
  // Classified and settled as a run's store would hand them over.
  RunWideFigures figures;
  for (uint32_t size : kSizes) {
    AddToHistogram(&figures.buckets, size, size & 1);
    figures.counted += 1;
    figures.storedKB += SizeToKB(size);
  }
  ApplyRunWideFigures(figures);
  PrintHistogram();
  RedirectFD = nullptr;
  return 0;
}
