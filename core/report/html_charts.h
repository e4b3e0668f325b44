// The charts of the HTML page, each one inline SVG drawn from its part of
// the run record. Every row of a chart's data is one element of class
// "bar" (a curve: one of class "point" per row and series), so that a
// reader or a test can hold the chart against its data.
#ifndef XAROEST_CORE_REPORT_HTML_CHARTS_H_
#define XAROEST_CORE_REPORT_HTML_CHARTS_H_

#include <cstddef>
#include <string>

#include "core/report/record_fields.h"

// Only the largest databases get a pair of bars; the rest are one row.
inline constexpr size_t kChartedDatabases = 30;

// Each analysed database's size now, paired with its size without its
// attachments and the store objects it needs (the record's `databases`);
// "" when no database has those figures.
std::string DatabaseChart(const RecordValue& databases);

// The record's `histogram`: attachments per bucket, or their stored size.
std::string HistogramChart(const RecordValue& histogram, bool bySize);

// The record's `minimum_sizes`: savings kept and store objects against the
// minimum; "" when there are no rows.
std::string MinimumSizeChart(const RecordValue& rows);

// The record's `sampled_estimate` with its interval beside the
// `extrapolation`; "" without an estimate.
std::string EstimateChart(const RecordValue& estimate, const RecordValue& extrapolation);

#endif  // XAROEST_CORE_REPORT_HTML_CHARTS_H_
