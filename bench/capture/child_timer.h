// Runs a program as a child and measures it: wall time, CPU time and peak
// resident memory, as the kernel accounts them for that child alone.
#ifndef XAROEST_BENCH_CAPTURE_CHILD_TIMER_H_
#define XAROEST_BENCH_CAPTURE_CHILD_TIMER_H_

#include <string>
#include <vector>

struct ChildMeasure {
  bool ran = false;     // started and exited normally
  int exitCode = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user + system
  long peakRssKB = 0;
};

// Runs argv[0] (searched in PATH) with standard output sent to /dev/null.
ChildMeasure RunMeasured(const std::vector<std::string>& argv);

// Runs every command at once, as separate servers would run: the wall time
// until the last one ends, the CPU time of all, the largest peak, and the
// first failing exit code (0 when all succeeded).
ChildMeasure RunMeasuredTogether(const std::vector<std::vector<std::string>>& argvs);

#endif  // XAROEST_BENCH_CAPTURE_CHILD_TIMER_H_
