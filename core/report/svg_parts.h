// The pieces the HTML page's charts are drawn with: SVG elements as text,
// and value axes with their ticks and grid lines. Text given to them is
// escaped here, once.
#ifndef XAROEST_CORE_REPORT_SVG_PARTS_H_
#define XAROEST_CORE_REPORT_SVG_PARTS_H_

#include <string>

#include "core/report/chart_axis.h"

// Every chart is drawn this wide (it scales down with the page), with
// about this many steps on a value axis.
inline constexpr int kChartWidth = 1040;
inline constexpr int kAxisTicks = 5;

// A coordinate with at most one decimal: the page stays small.
std::string Px(double value);

// `label` is the chart's accessible name.
std::string SvgOpen(const char* id, int width, int height, const std::string& label);
std::string SvgClose();

// An element with a tooltip when `title` is not empty.
std::string SvgRect(double x, double y, double width, double height, const char* cls,
                    const std::string& title = "");
std::string SvgPath(const std::string& d, const char* cls, const std::string& title = "");
std::string SvgLine(double x1, double y1, double x2, double y2, const char* cls);
// `anchor`: "start", "middle" or "end".
std::string SvgText(double x, double y, const std::string& text, const char* anchor,
                    const char* cls = "");
// Text turned a quarter to the left, centred on (x, y): a vertical axis' title.
std::string SvgVerticalText(double x, double y, const std::string& text);

// Maps a value on an axis from 0 to scale.top onto pixels `from`..`to`.
struct AxisMap {
  AxisScale scale;
  double from;  // the pixel of 0
  double to;    // the pixel of scale.top
  double operator()(double value) const {
    return from + (to - from) * (value / scale.top);
  }
};

// Tick labels beside a vertical axis at `x` (on its left, or its right),
// with grid lines across to `gridTo` when it is not `x`.
std::string VerticalTicks(const AxisMap& axis, double x, bool left, bool counts, double gridTo);
// Tick labels under a horizontal axis at `y`, with grid lines up to `gridTo`.
std::string HorizontalTicks(const AxisMap& axis, double y, bool counts, double gridTo);

#endif  // XAROEST_CORE_REPORT_SVG_PARTS_H_
