#include "core/report/histogram_report.h"

#include <cstdio>

#include "core/report/line_format.h"
#include "core/report/minimum_choice.h"
#include "core/output/console_output.h"
#include "core/stats/histogram.h"
#include "core/stats/stats.h"

namespace {

constexpr int kLine = 80;
constexpr int kTextField = 256;
constexpr int kSizeText = 16;  // room for any size text
constexpr int kChartRows = 30;
constexpr int kCellWidth = 7;       // "|" and a 6-wide value
constexpr int kRightEdge = 77;
constexpr int kOverflowBucket = kHistBuckets - 1;
constexpr int kThresholdLines = 10;

void PrintRule() {
  MessageOut(
      "==============================================================================\n");
}

void PrintTitle() {
  MessageOut("\n");
  PrintRule();
  MessageOut(
      "|                 Size Distribution of All Attachments Found                 |\n");
  PrintRule();
}

// What the report derives from the run's buckets: the cumulative columns,
// each bucket's share of the stored size and the chart's scale.
struct HistogramTable {
  uint64_t cumUniqueCount[kHistBuckets] = {};
  uint64_t cumUniqueKB[kHistBuckets] = {};
  float percent[kHistBuckets] = {};
  uint64_t scale = 0;  // the largest bucket count, never below largestbucket
};

HistogramTable CompleteTable(uint64_t storedKB) {
  HistogramTable table;
  table.scale = largestbucket;
  const float total = static_cast<float>(storedKB) * 0.0009765625f;
  for (int i = 0; i < kHistBuckets; ++i) {
    const HistogramBucket& bucket = HistBucket[i];
    for (int j = i; j < kHistBuckets; ++j) {
      table.cumUniqueCount[i] += HistBucket[j].uniqueCount;
      table.cumUniqueKB[i] += HistBucket[j].uniqueKB;
    }
    const float own = static_cast<float>(bucket.sizeKB) * 0.0009765625f;
    const float percent = ((total - own) / total) * -100.0f + 100.0f;
    table.percent[i] = percent < 0.0f ? 0.0f : percent;
    if (bucket.count > table.scale) table.scale = bucket.count;
  }
  return table;
}

// Bar height in chart rows, 2 for an empty bucket up to 32 for the largest.
// Wide arithmetic keeps the scale right for any 64-bit count.
uint64_t BarHeight(uint64_t count, uint64_t largest) {
  using Wide = unsigned __int128;
  const Wide scale = largest;
  const Wide percentBelow = ((scale - count) * 100) / scale;
  return static_cast<uint64_t>(((100 - percentBelow) / 10) * 3 + 2);
}

// "|" value "|" in bucket i's cell.
void PlaceCell(char* line, int bucket, const char* text) {
  const int column = kCellWidth * bucket;
  lfmtWriteAtPoslocal(line, kLine, "|", column, 1, 0, LFMT_LEFT);
  lfmtWriteAtPoslocal(line, kLine, text, column + 1, 6, 0, LFMT_CENTER);
  lfmtWriteAtPoslocal(line, kLine, "|", column + kCellWidth, 1, 0, LFMT_LEFT);
}

void PrintChart(const HistogramTable& table) {
  uint64_t heights[kHistBuckets];
  for (int i = 0; i < kHistBuckets; ++i) {
    heights[i] = BarHeight(HistBucket[i].count, table.scale);
  }

  char line[kLine];
  char text[kTextField];
  for (int row = kChartRows; row >= 1; --row) {
    lfmtClearBufferlocal(line, kLine);
    lfmtWriteAtPoslocal(line, kLine, "|", 0, 1, 0, LFMT_LEFT);
    for (int i = 0; i < kHistBuckets; ++i) {
      if (heights[i] <= static_cast<uint64_t>(row)) continue;
      FormatCountForField(HistBucket[i].count, 6, text);
      PlaceCell(line, i, text);
    }
    lfmtWriteAtPoslocal(line, kLine, "|", kRightEdge, 1, 0, LFMT_LEFT);
    MessageOut("%s\n", line);
  }
  MessageOut(
      "|      |      |      |      |      |      |      |      |      |      |      |\n");
  PrintRule();
}

void PrintPercentRow(const HistogramTable& table) {
  char line[kLine];
  char text[kTextField];
  lfmtClearBufferlocal(line, kLine);
  for (int i = 0; i < kHistBuckets; ++i) {
    std::snprintf(text, sizeof(text), "%2.1f%%",
                  static_cast<double>(table.percent[i]));
    PlaceCell(line, i, text);
  }
  MessageOut("%s\n", line);
  PrintRule();
}

// Each bucket is labelled with its upper bound; the overflow bucket with
// ">" and the last real bound.
void PrintBoundsRow() {
  char line[kLine];
  char text[kTextField];
  lfmtClearBufferlocal(line, kLine);
  for (int i = 0; i < kOverflowBucket; ++i) {
    FormatDWORDToString(HistBucket[i].bound, text, SIZE_BYTES_WHOLE);
    PlaceCell(line, i, text);
  }
  char bound[kSizeText];
  FormatDWORDToString(HistBucket[kOverflowBucket - 1].bound, bound,
                      SIZE_BYTES_WHOLE);
  std::snprintf(text, sizeof(text), ">%s", bound);
  lfmtWriteAtPoslocal(line, kLine, text, 71, 6, 0, LFMT_CENTER);
  lfmtWriteAtPoslocal(line, kLine, "|", kRightEdge, 1, 0, LFMT_LEFT);
  MessageOut("%s\n", line);
  PrintRule();
}

// Line k: with a minimum size at bucket k's lower edge, the distinct
// attachments of buckets k to the overflow bucket would become store
// objects, each kept once.
void PrintMinimumSizeTable(const HistogramTable& table) {
  char line[kLine];
  char text[kTextField];
  for (int k = 0; k < kThresholdLines; ++k) {
    const uint32_t threshold = k == 0 ? 0 : HistBucket[k - 1].bound;
    lfmtClearBufferlocal(line, kLine);
    FormatDWORDToString(threshold, text, SIZE_BYTES);
    lfmtWriteAtPoslocal(line, kLine, text, 0, 8, 0, LFMT_RIGHT);
    lfmtWriteAtPoslocal(line, kLine, "will result in", 9, 14, 0, LFMT_LEFT);
    FormatCountForField(table.cumUniqueCount[k], 9, text);
    lfmtWriteAtPoslocal(line, kLine, text, 24, 9, 0, LFMT_RIGHT);
    lfmtWriteAtPoslocal(line, kLine, ".obk files using", 34, 16, 0, LFMT_LEFT);
    FormatSizeForField(table.cumUniqueKB[k], SIZE_KB, 10, text);
    lfmtWriteAtPoslocal(line, kLine, text, 51, 10, 0, LFMT_RIGHT);
    MessageOut("%s\n", line);
  }
}

}  // namespace

void PrintHistogram() {
  if (AllDbList.storedKB == 0) return;
  PrintTitle();
  const HistogramTable table = CompleteTable(AllDbList.storedKB);
  PrintChart(table);
  PrintPercentRow(table);
  PrintBoundsRow();
  MessageOut(
      "\n- Histogram shows the number of attachments contained in each "
      "bucket.\n");
  MessageOut(
      "- Percentages are the percent of total disk space of all attachments "
      "per bucket.\n");
  MessageOut("XARO Minimum Size versus number of OBK's and Disk Space: \n\n");
  PrintMinimumSizeTable(table);
  MessageOut("%s", MinimumChoiceLine(MinimumRows()).c_str());
  MessageOut("\n\n");
}
