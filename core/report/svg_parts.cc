/*
 * Builds the SVG markup of the report's charts as strings, one element per helper, with
 * coordinates shortened by Px and any shown text passed through HtmlEscaped. AxisMap turns axis
 * values into pixels. VerticalTicks and HorizontalTicks walk an axis' ticks through ForEachTick
 * and put a grid line and a label at each mapped position. Callers join the pieces between SvgOpen
 * and SvgClose.
 */
#include "core/report/svg_parts.h"

#include <cmath>
#include <cstdio>

#include "core/report/html_escape.h"

namespace {

// An empty title gives no element at all, so no empty tooltip is shown.
std::string TitleElement(const std::string& title) {
  return title.empty() ? "" : "<title>" + HtmlEscaped(title) + "</title>";
}

// Count axes get count text; other axes get text suited to the scale's step.
std::string TickLabel(const AxisMap& axis, double value, bool counts) {
  return counts ? CountTickText(value) : TickText(value, axis.scale.step);
}

// The ticks' values: 0, step, ... up to the top, without drifting.
template <typename Visit>
void ForEachTick(const AxisScale& scale, Visit visit) {
  // The tick count is rounded once and each value is i * step, so repeated additions cannot drift
  // past the top; e.g. top 1.0 and step 0.2 give steps 5 and ticks 0, 0.2, ... 1.0.
  const long steps = std::lround(scale.top / scale.step);
  for (long i = 0; i <= steps; ++i) visit(static_cast<double>(i) * scale.step);
}

}  // namespace

std::string Px(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  std::string shown = text;
  // Drops a trailing ".0": 12.0 prints as "12.0" and is returned as "12".
  if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0) shown.resize(shown.size() - 2);
  // A tiny negative such as -0.04 prints "-0.0", is trimmed to "-0" and is shown as "0".
  return shown == "-0" ? "0" : shown;
}

std::string SvgOpen(const char* id, int width, int height, const std::string& label) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  return "<svg id=\"" + std::string(id) + "\" class=\"chart\" viewBox=\"0 0 " + w + " " + h +
         "\" width=\"" + w + "\" height=\"" + h + "\" role=\"img\" aria-label=\"" +
         HtmlEscaped(label) + "\">\n";
}

std::string SvgClose() { return "</svg>\n"; }

std::string SvgRect(double x, double y, double width, double height, const char* cls,
                    const std::string& title) {
  const std::string open = "<rect class=\"" + std::string(cls) + "\" x=\"" + Px(x) + "\" y=\"" +
                           Px(y) + "\" width=\"" + Px(width) + "\" height=\"" + Px(height) + "\"";
  if (title.empty()) return open + "/>\n";
  return open + ">" + TitleElement(title) + "</rect>\n";
}

std::string SvgPath(const std::string& d, const char* cls, const std::string& title) {
  const std::string open = "<path class=\"" + std::string(cls) + "\" d=\"" + d + "\"";
  if (title.empty()) return open + "/>\n";
  return open + ">" + TitleElement(title) + "</path>\n";
}

std::string SvgLine(double x1, double y1, double x2, double y2, const char* cls) {
  return "<line class=\"" + std::string(cls) + "\" x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) +
         "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\"/>\n";
}

std::string SvgText(double x, double y, const std::string& text, const char* anchor,
                    const char* cls) {
  std::string open = "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + anchor + "\"";
  // An empty class leaves the class attribute out.
  if (cls[0] != '\0') open += " class=\"" + std::string(cls) + "\"";
  return open + ">" + HtmlEscaped(text) + "</text>\n";
}

std::string SvgVerticalText(double x, double y, const std::string& text) {
  return "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(" + Px(x) +
         " " + Px(y) + ") rotate(-90)\">" + HtmlEscaped(text) + "</text>\n";
}

std::string VerticalTicks(const AxisMap& axis, double x, bool left, bool counts, double gridTo) {
  std::string out;
  ForEachTick(axis.scale, [&](double value) {
    const double y = axis(value);
    // The zero tick's line gets class "axis" and the others "grid"; no lines at all when gridTo
    // equals x.
    if (gridTo != x) out += SvgLine(x, y, gridTo, y, value == 0 ? "axis" : "grid");
    // Labels sit 6 px off the axis, anchored towards it, and 4 px lower so they line up with their
    // tick.
    out += SvgText(left ? x - 6 : x + 6, y + 4, TickLabel(axis, value, counts),
                   left ? "end" : "start", "tick");
  });
  return out;
}

std::string HorizontalTicks(const AxisMap& axis, double y, bool counts, double gridTo) {
  std::string out;
  ForEachTick(axis.scale, [&](double value) {
    const double x = axis(value);
    out += SvgLine(x, y, x, gridTo, value == 0 ? "axis" : "grid");
    // The label goes 16 px below the axis, centred on its tick.
    out += SvgText(x, y + 16, TickLabel(axis, value, counts), "middle", "tick");
  });
  return out;
}
