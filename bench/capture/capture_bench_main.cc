// Capture analysis throughput: generates a capture file of N attachment
// records, then times `xaroest -a` on it against `wc -l` on the same file.
//
//   capture_bench [ATTACHMENTS] [WORK_DIR] [REPEATS]
//
// Defaults: 10000000 records, the current directory, 3 repeats (the best
// run of each program counts, so a cold page cache does not decide).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/capture/capture_generator.h"
#include "bench/capture/child_timer.h"

namespace {

constexpr double kTargetRecordsPerSecond = 1.5e6;
constexpr double kTargetWcRatio = 4.0;

bool Generate(const std::string& path, uint64_t attachments,
              CaptureGeneratorTotals* totals) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  CaptureGeneratorOptions options;
  options.attachments = attachments;
  bool ok = WriteCaptureFile(out, options, totals);
  return std::fclose(out) == 0 && ok;
}

// The best (shortest) of `repeats` runs; peak memory from the same run.
ChildMeasure Best(const std::vector<std::string>& argv, int repeats) {
  ChildMeasure best;
  for (int i = 0; i < repeats; ++i) {
    ChildMeasure m = RunMeasured(argv);
    if (!m.ran || m.exitCode != 0) return m;
    if (!best.ran || m.wallSeconds < best.wallSeconds) best = m;
  }
  return best;
}

void Report(const CaptureGeneratorTotals& totals, const ChildMeasure& xaroest,
            const ChildMeasure& wc) {
  double records = static_cast<double>(totals.lines);
  double rate = records / xaroest.wallSeconds;
  double ratio = xaroest.wallSeconds / wc.wallSeconds;
  std::printf("file:        %llu records (%llu ATTMT, %llu DBASE), %.1f MB\n",
              static_cast<unsigned long long>(totals.lines),
              static_cast<unsigned long long>(totals.attachments),
              static_cast<unsigned long long>(totals.databases),
              static_cast<double>(totals.bytes) / 1e6);
  std::printf("xaroest -a:  %.3f s wall, %.3f s CPU, peak RSS %.1f MB\n",
              xaroest.wallSeconds, xaroest.cpuSeconds, xaroest.peakRssKB / 1024.0);
  std::printf("wc -l:       %.3f s wall\n", wc.wallSeconds);
  std::printf("throughput:  %.2f M records/s (target %.1f M): %s\n", rate / 1e6,
              kTargetRecordsPerSecond / 1e6,
              rate >= kTargetRecordsPerSecond ? "met" : "NOT met");
  std::printf("vs wc -l:    %.2f x (target at most %.0f x): %s\n", ratio,
              kTargetWcRatio, ratio <= kTargetWcRatio ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t attachments = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  std::string dir = argc > 2 ? argv[2] : ".";
  int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  if (repeats < 1) repeats = 1;

  std::string capture = dir + "/capture_bench.csv";
  std::string log = dir + "/capture_bench.log";
  CaptureGeneratorTotals totals;
  if (!Generate(capture, attachments, &totals)) {
    std::fprintf(stderr, "cannot write %s\n", capture.c_str());
    return 1;
  }
  // The estimator's server log goes beside the file, not to the terminal.
  setenv("KAVEL_LOG", log.c_str(), 1);
  setenv("KAVEL_DATA", dir.c_str(), 1);

  ChildMeasure wc = Best({"wc", "-l", capture}, repeats);
  ChildMeasure xaroest = Best({XAROEST_BINARY, "-a", capture}, repeats);
  if (!wc.ran || wc.exitCode != 0 || !xaroest.ran || xaroest.exitCode != 0) {
    std::fprintf(stderr, "a measured run failed (wc %d, xaroest %d)\n",
                 wc.exitCode, xaroest.exitCode);
    return 1;
  }
  Report(totals, xaroest, wc);
  unlink(log.c_str());
  return 0;
}
