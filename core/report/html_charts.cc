/*
 * Builds three of the HTML page's inline SVG charts from run-record values: histogram bars, two
 * curves for the minimum-size table, and horizontal estimate bars with an error bar. Each chart
 * finds its largest value and picks a size unit. It builds an AxisMap from NiceScale and the plot
 * edges, then appends SVG pieces in drawing order and closes the element. A value of the wrong
 * JSON shape yields an empty string, and the functions share no state.
 */
#include "core/report/html_charts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/report/answer_line.h"
#include "core/report/chart_axis.h"
#include "core/report/svg_parts.h"

namespace {

// Histogram: one bar per bucket.

std::string BucketLabel(const RecordValue& histogram, size_t i) {
  // A bucket with its own bound reads "< bound". A bucket without one that follows a bounded
  // bucket gets a sign before the previous bound, and anything else reads "all".
  const RecordValue& below = Field(histogram[i], "below_bytes");
  if (Known(below)) return "< " + BoundText(Whole(below));
  if (i > 0 && Known(Field(histogram[i - 1], "below_bytes"))) {
    return "\xE2\x89\xA5 " + BoundText(Whole(Field(histogram[i - 1], "below_bytes")));
  }
  return "all";
}

std::string CountText(uint64_t count) {
  // Counts below 100,000,000 are grouped in full; larger ones are shortened, so 250,000,000
  // becomes "250M".
  return count < 100000000 ? GroupedCount(count) : CountTickText(static_cast<double>(count));
}

}  // namespace

std::string HistogramChart(const RecordValue& histogram, bool bySize) {
  // Anything but a non-empty array draws no chart.
  if (!histogram.is_array() || histogram.empty()) return "";
  constexpr double kPlotLeft = 90, kPlotRight = 1020, kPlotTop = 30, kPlotBottom = 236;
  const size_t buckets = histogram.size();
  const char* key = bySize ? "stored_kb" : "attachments";
  uint64_t largest = 0;
  for (const RecordValue& bucket : histogram) largest = std::max(largest, Whole(Field(bucket, key)));
  // The count chart uses a unit of 1 with an empty name, so InUnit leaves counts unchanged.
  const SizeUnit unit = bySize ? SizeUnitFor(largest) : SizeUnit{"", 1};
  // The y axis runs from the plot bottom (0) up to the plot top (the scale's top). Counts pass
  // whole so that they never get fractional ticks.
  const AxisMap y{NiceScale(InUnit(largest, unit), kAxisTicks, !bySize), kPlotBottom, kPlotTop};
  const char* id = bySize ? "histogram-size" : "histogram-count";
  std::string svg = SvgOpen(id, kChartWidth, 300,
                            bySize ? "Stored size of the attachments in each size bucket"
                                   : "Number of attachments in each size bucket");
  svg += VerticalTicks(y, kPlotLeft, true, !bySize, kPlotRight);
  // Each bucket gets an equal slot. With 11 buckets a slot is 930 / 11, about 84.5 px; the bar
  // starts 16 % into it and is 68 % wide, so its centre sits at 34 % past the bar's left edge, the
  // middle of the slot.
  const double slot = (kPlotRight - kPlotLeft) / static_cast<double>(buckets);
  for (size_t i = 0; i < buckets; ++i) {
    const uint64_t value = Whole(Field(histogram[i], key));
    const double left = kPlotLeft + slot * static_cast<double>(i) + slot * 0.16;
    const double top = y(InUnit(value, unit));
    const std::string shown = bySize ? ShownSize(value) : CountText(value);
    const std::string label = BucketLabel(histogram, i);
    // The bar's height runs from its value down to the plot bottom, and its title pairs the bucket
    // label with the shown value.
    svg += SvgRect(left, top, slot * 0.68, kPlotBottom - top, "bar", label + ": " + shown);
    // The value is printed 5 px above the bar's top and the bucket label 18 px below the plot.
    svg += SvgText(left + slot * 0.34, top - 5, shown, "middle", "value");
    svg += SvgText(left + slot * 0.34, kPlotBottom + 18, label, "middle", "tick");
  }
  svg += SvgText((kPlotLeft + kPlotRight) / 2, 290,
                 "Stored size of an attachment (each bucket up to its bound)", "middle",
                 "axis-title");
  svg += SvgVerticalText(22, (kPlotTop + kPlotBottom) / 2,
                         bySize ? std::string("Stored size (") + unit.name + ")"
                                : std::string("Attachments"));
  return svg + SvgClose();
}

namespace {

// Minimum sizes: two curves over the table's minimums.

std::string MinimumLabel(uint64_t bytes) { return bytes == 0 ? "none" : BoundText(bytes); }

std::string PointPath(double x, double y) {
  // The path moves to the left edge of a 4.5-radius circle and draws two half arcs, which outline
  // a full circle centred on (x, y).
  return "M" + Px(x - 4.5) + " " + Px(y) + "a4.5 4.5 0 1 0 9 0a4.5 4.5 0 1 0 -9 0";
}

std::string MinimumLegend() {
  // The legend repeats the two marker shapes, a circle for savings kept and a 9-px square for
  // store objects, so each series can be matched to its axis.
  return SvgPath(PointPath(96, 14), "legend-kept") +
         SvgText(106, 18, "savings kept (left axis)", "start", "legend") +
         SvgRect(331.5, 9.5, 9, 9, "legend-objects") +
         SvgText(346, 18, "store objects (right axis)", "start", "legend");
}

}  // namespace

std::string MinimumSizeChart(const RecordValue& rows) {
  if (!rows.is_array() || rows.empty()) return "";
  constexpr double kPlotLeft = 90, kPlotRight = 940, kPlotTop = 40, kPlotBottom = 250;
  uint64_t largestKB = 0;
  uint64_t largestObjects = 0;
  for (const RecordValue& row : rows) {
    // Both maxima are taken over all rows because the two series are scaled on independent axes.
    largestKB = std::max(largestKB, Whole(Field(row, "savings_kept_kb")));
    largestObjects = std::max(largestObjects, Whole(Field(row, "store_objects")));
  }
  const SizeUnit unit = SizeUnitFor(largestKB);
  // Savings kept are sizes in the chosen unit; store objects are whole counts with their own
  // scale.
  const AxisMap kept{NiceScale(InUnit(largestKB, unit), kAxisTicks, false), kPlotBottom, kPlotTop};
  const AxisMap objects{NiceScale(static_cast<double>(largestObjects), kAxisTicks, true),
                        kPlotBottom, kPlotTop};
  std::string svg = SvgOpen("minimum-sizes", kChartWidth, 310,
                            "Savings kept and store objects for each minimum object size");
  svg += MinimumLegend();
  svg += VerticalTicks(kept, kPlotLeft, true, false, kPlotRight);
  // The store-object ticks stand at the plot's right edge, facing the second axis title.
  svg += VerticalTicks(objects, kPlotRight, false, true, kPlotRight);
  const double slot = (kPlotRight - kPlotLeft) / static_cast<double>(rows.size());
  std::string keptLine, objectsLine, points;
  for (size_t i = 0; i < rows.size(); ++i) {
    const RecordValue& row = rows[i];
    // Each point sits in the middle of its slot. With 10 rows a slot is 85 px, so the first x is
    // 132.5.
    const double x = kPlotLeft + slot * (static_cast<double>(i) + 0.5);
    const uint64_t keptKB = Whole(Field(row, "savings_kept_kb"));
    const uint64_t count = Whole(Field(row, "store_objects"));
    const double keptY = kept(InUnit(keptKB, unit));
    const double objectsY = objects(static_cast<double>(count));
    const std::string label = MinimumLabel(Whole(Field(row, "minimum_bytes")));
    // The first point moves and the later ones draw lines. The points are appended after both
    // lines so they are drawn on top of them.
    keptLine += (i == 0 ? "M" : "L") + Px(x) + " " + Px(keptY);
    objectsLine += (i == 0 ? "M" : "L") + Px(x) + " " + Px(objectsY);
    points += SvgPath(PointPath(x, keptY), "point kept",
                      "minimum " + label + ": keeps " + ShownSize(keptKB) + " of the savings");
    points += SvgRect(x - 4.5, objectsY - 4.5, 9, 9, "point objects",
                      "minimum " + label + ": " + GroupedCount(count) + " store objects");
    svg += SvgText(x, kPlotBottom + 18, label, "middle", "tick");
  }
  svg += SvgPath(keptLine, "line kept") + SvgPath(objectsLine, "line objects") + points;
  svg += SvgText((kPlotLeft + kPlotRight) / 2, 300, "Minimum object size", "middle", "axis-title");
  svg += SvgVerticalText(22, (kPlotTop + kPlotBottom) / 2,
                         std::string("Savings kept (") + unit.name + ")");
  svg += SvgVerticalText(1022, (kPlotTop + kPlotBottom) / 2, "Store objects");
  return svg + SvgClose();
}

namespace {

// The sampled estimate: bars, the estimate's with its interval.

struct EstimateRow {
  std::string label;
  uint64_t valueKB = 0;
  bool interval = false;  // the estimate's, with its bounds
  uint64_t lowKB = 0;
  uint64_t highKB = 0;
};

std::vector<EstimateRow> EstimateRows(const RecordValue& estimate,
                                      const RecordValue& extrapolation) {
  std::vector<EstimateRow> rows;
  // Each series gives an extrapolated row when the extrapolation has the value, then its estimate
  // row, so there are two to four rows, savings before store.
  for (const auto& [what, key] : {std::pair{"Savings", "savings"}, std::pair{"Store", "store"}}) {
    const std::string kb = std::string(key) + "_kb";
    if (Known(Field(extrapolation, kb.c_str()))) {
      rows.push_back({std::string(what) + ", extrapolated",
                      Whole(Field(extrapolation, kb.c_str())), false, 0, 0});
    }
    // The estimate row is added whether or not its fields are present.
    rows.push_back({std::string(what) + ", estimate (90 % interval)",
                    Whole(Field(estimate, kb.c_str())), true,
                    Whole(Field(estimate, (std::string(key) + "_low_kb").c_str())),
                    Whole(Field(estimate, (std::string(key) + "_high_kb").c_str()))});
  }
  return rows;
}

// The interval is drawn as a horizontal line from low to high, with a 16-px vertical cap at each
// end, centred on the row's middle.
std::string ErrorBar(const AxisMap& x, const SizeUnit& unit, const EstimateRow& row, double y) {
  const double low = x(InUnit(row.lowKB, unit));
  const double high = x(InUnit(row.highKB, unit));
  const std::string d = "M" + Px(low) + " " + Px(y) + "H" + Px(high) + "M" + Px(low) + " " +
                        Px(y - 8) + "V" + Px(y + 8) + "M" + Px(high) + " " + Px(y - 8) + "V" +
                        Px(y + 8);
  return SvgPath(d, "errorbar",
                 "90 % interval: " + ShownSize(row.lowKB) + " - " + ShownSize(row.highKB));
}

}  // namespace

std::string EstimateChart(const RecordValue& estimate, const RecordValue& extrapolation) {
  if (!estimate.is_object()) return "";
  constexpr double kLabelRight = 250, kPlotLeft = 260, kPlotRight = 760, kValueLeft = 790;
  constexpr double kTop = 10, kRowHeight = 36;
  const std::vector<EstimateRow> rows = EstimateRows(estimate, extrapolation);
  uint64_t largest = 0;
  // highKB counts toward the largest value so that the upper end of every interval fits on the
  // axis.
  for (const EstimateRow& row : rows) largest = std::max({largest, row.valueKB, row.highKB});
  const SizeUnit unit = SizeUnitFor(largest);
  const AxisMap x{NiceScale(InUnit(largest, unit), kAxisTicks, false), kPlotLeft, kPlotRight};
  // The axis sits below the last row. With 4 rows it is at 10 + 144 + 4 = 158, and the SVG is 204
  // high.
  const double axisY = kTop + kRowHeight * static_cast<double>(rows.size()) + 4;
  std::string svg = SvgOpen("estimate", kChartWidth, static_cast<int>(axisY) + 46,
                            "The sampled estimate with its 90 % interval beside the extrapolation");
  svg += HorizontalTicks(x, axisY, false, kTop);
  double y = kTop;
  for (const EstimateRow& row : rows) {
    const double middle = y + kRowHeight / 2;
    std::string value = ShownSize(row.valueKB);
    if (row.interval) value += " (" + ShownSize(row.lowKB) + " - " + ShownSize(row.highKB) + ")";
    svg += SvgText(kLabelRight, middle + 4, row.label, "end", "label");
    // The bar starts at the plot's left edge and is as long as the value's x minus that edge.
    svg += SvgRect(kPlotLeft, middle - 8, x(InUnit(row.valueKB, unit)) - kPlotLeft, 16,
                   row.interval ? "bar estimate" : "bar extrapolated", row.label + ": " + value);
    if (row.interval) svg += ErrorBar(x, unit, row, middle);
    svg += SvgText(kValueLeft, middle + 4, value, "start", "value");
    y += kRowHeight;
  }
  svg += SvgText((kPlotLeft + kPlotRight) / 2, axisY + 38, std::string("Size (") + unit.name + ")",
                 "middle", "axis-title");
  return svg + SvgClose();
}
