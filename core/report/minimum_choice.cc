/*
 * Turns the run's size histogram into the rows of the minimum-size table, then picks the row to
 * recommend; MinimumChoiceLine only reads the rows MinimumRows built.
 */
#include "core/report/minimum_choice.h"

#include <cstdio>

#include "core/report/answer_line.h"
#include "core/stats/histogram.h"

namespace {

constexpr int kThresholdLines = 10;
constexpr double kKeptShare = 0.9;

}  // namespace

std::vector<MinimumRow> MinimumRows() {
  std::vector<MinimumRow> rows;
  for (int k = 0; k < kThresholdLines; ++k) {
    MinimumRow row;
    row.minimumBytes = k == 0 ? 0 : HistBucket[k - 1].bound;
    for (int i = k; i < kHistBuckets; ++i) {
      const HistogramBucket& b = HistBucket[i];
      // What a bucket saves is its size less its distinct part, never below zero; since every term
      // is non-negative, savings never rise from one row to the next.
      row.savingsKeptKB += b.sizeKB > b.uniqueKB ? b.sizeKB - b.uniqueKB : 0;
      row.storeObjects += b.uniqueCount;
      row.storeKB += b.uniqueKB;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string MinimumChoiceLine(const std::vector<MinimumRow>& rows) {
  if (rows.empty() || rows.front().savingsKeptKB == 0) return "";
  const MinimumRow& all = rows.front();
  const MinimumRow* chosen = &all;
  // Row 0 always qualifies; the last row in order that keeps 90 % wins, e.g. with 1000 KB in all,
  // a row keeping 920 KB beats one keeping 880 KB.
  for (const MinimumRow& row : rows) {
    if (static_cast<double>(row.savingsKeptKB) >= kKeptShare * static_cast<double>(all.savingsKeptKB)) {
      chosen = &row;
    }
  }
  char share[32];
  std::snprintf(share, sizeof(share), "%.1f %%",
                100.0 * static_cast<double>(chosen->savingsKeptKB) /
                    static_cast<double>(all.savingsKeptKB));
  return "A minimum of " + ShownSize(chosen->minimumBytes / 1024) + " keeps " + share +
         " of the savings (" + ShownSize(chosen->savingsKeptKB) + " of " +
         ShownSize(all.savingsKeptKB) + ") with " +
         GroupedCount(all.storeObjects - chosen->storeObjects) +
         " fewer store objects: the largest in the table that keeps 90 %.\n";
}
