// What each minimum size of the minimum-size table keeps of the savings,
// and the one line that helps choose a minimum: the largest in the table
// that keeps 90 % of the savings, and how many store objects it spares.
#ifndef XAROEST_CORE_REPORT_MINIMUM_CHOICE_H_
#define XAROEST_CORE_REPORT_MINIMUM_CHOICE_H_

#include <cstdint>
#include <string>
#include <vector>

// One line of the minimum-size table.
struct MinimumRow {
  uint32_t minimumBytes = 0;
  uint64_t savingsKeptKB = 0;  // repeats of attachments of at least the minimum
  uint64_t storeObjects = 0;   // distinct attachments of at least the minimum
  uint64_t storeKB = 0;
};

// From the run's histogram, one row per line of the table.
std::vector<MinimumRow> MinimumRows();

// The line (with its newline), or "" when the run saves nothing.
std::string MinimumChoiceLine(const std::vector<MinimumRow>& rows);

#endif  // XAROEST_CORE_REPORT_MINIMUM_CHOICE_H_
