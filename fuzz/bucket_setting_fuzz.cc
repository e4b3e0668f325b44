// Fuzz target for the XAROEST_BUCKETS setting: any text as the setting's
// value, read through the library as the run driver reads it and applied
// to the histogram bounds; then a few sizes are classified and the
// histogram report is printed with whatever bounds resulted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/report/histogram_report.h"
#include "core/run/run_globals.h"
#include "core/stats/histogram.h"
#include "fuzz/fuzz_support.h"
#include "platform/kavel_os.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  // An environment value ends at its first zero byte.
  std::string value(reinterpret_cast<const char*>(data), size);
  value.resize(std::strlen(value.c_str()));
  setenv("XAROEST_BUCKETS", value.c_str(), 1);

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
  for (uint32_t size : kSizes) AddToHistogram(size, size & 1);
  PrintHistogram();
  unsetenv("XAROEST_BUCKETS");
  RedirectFD = nullptr;
  return 0;
}
