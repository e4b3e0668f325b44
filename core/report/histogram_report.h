#ifndef XAROEST_CORE_REPORT_HISTOGRAM_REPORT_H_
#define XAROEST_CORE_REPORT_HISTOGRAM_REPORT_H_

// Size distribution chart and the minimum-size table. Prints nothing when
// the run stored no kilobytes.
void PrintHistogram();

#endif  // XAROEST_CORE_REPORT_HISTOGRAM_REPORT_H_
