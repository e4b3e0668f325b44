// The run's last line: what the XARO store would save, in one sentence an
// administrator can quote, and before it whether the run was partial.
#ifndef XAROEST_CORE_REPORT_ANSWER_LINE_H_
#define XAROEST_CORE_REPORT_ANSWER_LINE_H_

#include <string>

#include "core/report/summary_figures.h"

// "Answer: ...\n" for a run whose summary knows its savings, else "".
std::string AnswerLine(const SummaryFigures* summary);

// "Capture written to FILE: ...\n" for a capturing run (-c), else "".
std::string CaptureLine(const SummaryFigures* summary);

// The run's closing lines: "Incomplete: ..." when something asked for could
// not be read, then the answer line of the summary printed, if any.
std::string ClosingLines();

// Counts with thousands separators: 12,913.
std::string GroupedCount(uint64_t count);

// A size in the report's units: "11.3 GB".
std::string ShownSize(uint64_t kilobytes);

#endif  // XAROEST_CORE_REPORT_ANSWER_LINE_H_
