/*
 * Turns chart extents into round axis scales and short labels. NiceScale picks a step of 1, 2 or 5
 * times a power of ten and makes the top the first multiple of that step at or above the largest
 * value. SizeUnitFor chooses KB, MB or GB in steps of 1024, and the text helpers format tick
 * values, large counts with suffixes and byte bounds. The functions share no state.
 */
#include "core/report/chart_axis.h"

#include <cmath>
#include <cstdio>

#include "core/report/answer_line.h"

AxisScale NiceScale(double largest, int ticks, bool whole) {
  // The negated test also sends NaN to the default axis, 0 to 1 with a step of 1.
  if (!(largest > 0) || ticks < 1) return {};
  const double raw = largest / ticks;
  // Worked example: largest 730 with 5 ticks gives raw 146, magnitude 100 and fraction 1.46, so
  // the step is 200, the step count is ceil(3.65) = 4 and the top is 800.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * magnitude;
  if (whole && step < 1) step = 1;
  // A hair of tolerance, so that 10 on a step of 2 is five steps, not six.
  const double steps = std::ceil(largest / step - 1e-9);
  return {steps * step, step};
}

SizeUnit SizeUnitFor(uint64_t largestKB) {
  if (largestKB >= 1048576) return {"GB", 1048576};
  if (largestKB >= 1024) return {"MB", 1024};
  return {"KB", 1};
}

std::string TickText(double value, double step) {
  // NiceScale steps are 1, 2 or 5 times a power of ten, so a step of 0.5 takes one decimal and a
  // step of 0.05 takes two.
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
  if (decimals == 0) return GroupedCount(static_cast<uint64_t>(std::llround(value)));
  char text[32];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

std::string CountTickText(double value) {
  if (value < 10000) return GroupedCount(static_cast<uint64_t>(std::llround(value)));
  constexpr const char* kSuffixes[] = {"k", "M", "G", "T", "P", "E"};
  double shown = value / 1000;
  size_t suffix = 0;
  // Worked example: 1,500,000 becomes 1500 and then 1.5 with suffix "M", giving "1.5M". The loop
  // stops at the last suffix however large the value is.
  while (shown >= 1000 && suffix + 1 < std::size(kSuffixes)) {
    shown /= 1000;
    ++suffix;
  }
  char text[32];
  const bool whole = std::fabs(shown - std::round(shown)) < 1e-9;
  std::snprintf(text, sizeof(text), whole ? "%.0f%s" : "%.1f%s", shown, kSuffixes[suffix]);
  return text;
}

std::string BoundText(uint64_t bytes) {
  constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  uint64_t unit = 1;
  size_t which = 0;
  // The loop climbs while the next unit still fits. For example, 4096 gives KB and divides evenly,
  // so "4 KB"; 1536 leaves a remainder, so "1.5 KB".
  while (which + 1 < std::size(kUnits) && bytes >= unit * 1024) {
    unit *= 1024;
    ++which;
  }
  char text[32];
  if (bytes % unit == 0) {
    std::snprintf(text, sizeof(text), "%llu %s",
                  static_cast<unsigned long long>(bytes / unit), kUnits[which]);
  } else {
    std::snprintf(text, sizeof(text), "%.1f %s",
                  static_cast<double>(bytes) / static_cast<double>(unit), kUnits[which]);
  }
  return text;
}
