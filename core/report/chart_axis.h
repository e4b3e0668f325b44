// The scales of the HTML page's charts: round ticks, and sizes in the
// units the text report prints (KB, MB, GB of 1024).
#ifndef XAROEST_CORE_REPORT_CHART_AXIS_H_
#define XAROEST_CORE_REPORT_CHART_AXIS_H_

#include <cstdint>
#include <string>

// An axis from 0 to `top` with a tick every `step` (1, 2 or 5 times a
// power of ten), in the axis' own units.
struct AxisScale {
  double top = 1;
  double step = 1;
};

// The smallest such axis that holds `largest`, with about `ticks` steps.
// Counts (`whole`) never step by less than 1. An empty axis is 0 to 1.
AxisScale NiceScale(double largest, int ticks, bool whole);

// The unit an axis of sizes up to `largestKB` is drawn in: KB, MB or GB,
// the largest the text report uses.
struct SizeUnit {
  const char* name;
  double kilobytes;
};
SizeUnit SizeUnitFor(uint64_t largestKB);
inline double InUnit(uint64_t kilobytes, const SizeUnit& unit) {
  return static_cast<double>(kilobytes) / unit.kilobytes;
}

// A tick's label: as many decimals as the step needs, thousands grouped
// ("2,500", "0.5"); counts of 10,000 and more as "10k", "1.5M".
std::string TickText(double value, double step);
std::string CountTickText(double value);

// A histogram bound in bytes, as short as it is exact: "4 KB", "1 MB",
// "1.5 MB", "100 B".
std::string BoundText(uint64_t bytes);

#endif  // XAROEST_CORE_REPORT_CHART_AXIS_H_
