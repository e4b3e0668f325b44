// The databases' chart of the HTML page: paired bars for the largest.
#include <algorithm>
#include <vector>

#include "core/report/answer_line.h"
#include "core/report/chart_axis.h"
#include "core/report/html_charts.h"
#include "core/report/svg_parts.h"

namespace {

// Labels keep at most this many characters from the path's end.
constexpr size_t kLabelCharacters = 44;

// The end of a path, whole UTF-8 characters only: the end names the
// database, the start is mostly the same folder.
std::string PathTail(const std::string& path) {
  size_t characters = 0;
  size_t at = path.size();
  // The walk goes backwards and counts only bytes that are not UTF-8 continuation bytes
  // (10xxxxxx), so it stops on the first byte of a character.
  while (at > 0 && characters < kLabelCharacters) {
    --at;
    if ((static_cast<unsigned char>(path[at]) & 0xC0) != 0x80) ++characters;
  }
  // A path of 44 characters or fewer reaches index 0 and is returned whole, without the ellipsis.
  if (at == 0) return path;
  return "\xE2\x80\xA6" + path.substr(at);  // an ellipsis
}

// Before: the database now. After: the database once its attachments are
// out, and beside it the store objects it needs (each distinct attachment
// once); the gap is what keeping its repeats once saves.
struct DatabaseRow {
  std::string label;
  std::string title;
  uint64_t beforeKB = 0;
  uint64_t afterKB = 0;
  uint64_t storeKB = 0;
  uint64_t savedKB = 0;
};

bool Charted(const RecordValue& database) {
  // Only analysed databases with a known new size are charted, since both bars need that size.
  return Flag(Field(database, "analyzed")) && Known(Field(database, "new_size_kb"));
}

DatabaseRow RowOf(const RecordValue& database) {
  DatabaseRow row;
  const std::string path = Text(Field(database, "path"));
  row.label = PathTail(path);
  row.title = path;
  row.beforeKB = Whole(Field(database, "size_kb"));
  row.afterKB = Whole(Field(database, "new_size_kb"));
  row.storeKB = Whole(Field(database, "distinct_stored_kb"));
  row.savedKB = Whole(Field(database, "duplicate_stored_kb"));
  return row;
}

// The largest databases by size now, in the record's order among equals,
// and the rest summed as one row.
std::vector<DatabaseRow> DatabaseRows(const RecordValue& databases) {
  std::vector<const RecordValue*> charted;
  if (databases.is_array()) {
    for (const RecordValue& database : databases) {
      if (Charted(database)) charted.push_back(&database);
    }
  }
  // Only the first `shown` entries are sorted, largest size first. Equal sizes compare the
  // elements' addresses.
  const size_t shown = std::min(charted.size(), kChartedDatabases);
  std::partial_sort(charted.begin(), charted.begin() + static_cast<long>(shown), charted.end(),
                    [](const RecordValue* a, const RecordValue* b) {
                      const uint64_t sa = Whole(Field(*a, "size_kb"));
                      const uint64_t sb = Whole(Field(*b, "size_kb"));
                      return sa != sb ? sa > sb : a < b;
                    });
  std::vector<DatabaseRow> rows;
  for (size_t i = 0; i < shown; ++i) rows.push_back(RowOf(*charted[i]));
  // Everything past the first 30 is summed into one row: 42 charted databases give 30 rows plus
  // "others (12 databases)".
  if (charted.size() > shown) {
    DatabaseRow others;
    const size_t count = charted.size() - shown;
    others.label = "others (" + GroupedCount(count) + " databases)";
    others.title = others.label;
    for (size_t i = shown; i < charted.size(); ++i) {
      const DatabaseRow row = RowOf(*charted[i]);
      others.beforeKB += row.beforeKB;
      others.afterKB += row.afterKB;
      others.storeKB += row.storeKB;
      others.savedKB += row.savedKB;
    }
    rows.push_back(std::move(others));
  }
  return rows;
}

std::string DatabaseLegend() {
  return SvgRect(310, 8, 14, 10, "swatch-before") +
         SvgText(330, 17, "now (Orig QDX Size)", "start", "legend") +
         SvgRect(480, 8, 14, 10, "swatch-after") +
         SvgText(500, 17, "without attachments (New QDX Size)", "start", "legend") +
         SvgRect(740, 8, 14, 10, "swatch-store") +
         SvgText(760, 17, "+ its store objects (XARO Ob Size)", "start", "legend");
}

}  // namespace

std::string DatabaseChart(const RecordValue& databases) {
  const std::vector<DatabaseRow> rows = DatabaseRows(databases);
  if (rows.empty()) return "";
  constexpr double kLabelRight = 300, kPlotLeft = 310, kPlotRight = 820, kValueLeft = 832;
  constexpr double kTop = 32, kRowHeight = 28;
  uint64_t largest = 0;
  for (const DatabaseRow& row : rows) {
    // The lower bar stacks the store objects on the size without attachments, so its end counts
    // toward the largest value along with the upper bar.
    largest = std::max({largest, row.beforeKB, row.afterKB + row.storeKB});
  }
  const SizeUnit unit = SizeUnitFor(largest);
  const AxisMap x{NiceScale(InUnit(largest, unit), kAxisTicks, false), kPlotLeft, kPlotRight};
  const double axisY = kTop + kRowHeight * static_cast<double>(rows.size()) + 4;
  // The height leaves 46 px below the axis for ticks and its title. With 31 rows the axis sits at
  // 32 + 868 + 4 = 904, so the height is 950.
  const int height = static_cast<int>(axisY) + 46;
  std::string svg = SvgOpen("databases", kChartWidth, height,
                            "Size of each database now and once its attachments are in the store");
  svg += DatabaseLegend();
  svg += HorizontalTicks(x, axisY, false, kTop - 4);
  double y = kTop;
  for (const DatabaseRow& row : rows) {
    const std::string values = ShownSize(row.beforeKB) + ", saves " + ShownSize(row.savedKB);
    const double afterEnd = x(InUnit(row.afterKB, unit));
    svg += SvgText(kLabelRight, y + 18, row.label, "end", "label");
    // Only this upper bar has class "bar", one per row. It spans the size now, at y + 3 and 11 px
    // high.
    svg += SvgRect(kPlotLeft, y + 3, x(InUnit(row.beforeKB, unit)) - kPlotLeft, 11, "bar before",
                   row.title + ": " + values);
    // The lower bar sits at y + 14 and has two parts: the size without attachments from the plot
    // edge, then the store objects from afterEnd onward.
    svg += SvgRect(kPlotLeft, y + 14, afterEnd - kPlotLeft, 11, "after");
    svg += SvgRect(afterEnd, y + 14, x(InUnit(row.afterKB + row.storeKB, unit)) - afterEnd, 11,
                   "store", "without its attachments " + ShownSize(row.afterKB) +
                                ", its store objects " + ShownSize(row.storeKB));
    svg += SvgText(kValueLeft, y + 18, values, "start", "value");
    y += kRowHeight;
  }
  svg += SvgText((kPlotLeft + kPlotRight) / 2, axisY + 38,
                 std::string("Database size (") + unit.name + ")", "middle", "axis-title");
  return svg + SvgClose();
}

