/*
 * Builds the run's closing text from the last printed summary: an incomplete line, an interrupted
 * line, then an answer or a capture pointer. AnswerLine picks a sampled estimate, a
 * too-few-databases note or the whole-run figures. CaptureLine needs unknown savings and
 * AnswerLine known ones, so at most one of them appears.
 */
#include "core/report/answer_line.h"

#include <cstdio>

#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/report/line_format.h"
#include "core/stats/stats.h"

namespace {

// Only the first three unanalysed databases are named; a longer list ends with ", ...".
constexpr size_t kLargestNamed = 3;

std::string Percent(uint64_t part, uint64_t whole) {
  // A zero whole gives no share at all rather than a division by zero.
  if (whole == 0) return "";
  char text[32];
  std::snprintf(text, sizeof(text), " (%.1f %%)",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string AnalysedPart(const SampledFigures& e) {
  char text[96];
  std::snprintf(text, sizeof(text), "estimated from %llu of %llu databases (%.1f %%): ",
                static_cast<unsigned long long>(e.analysedDatabases),
                static_cast<unsigned long long>(e.allDatabases), 100 * e.analysedShare);
  return text;
}

std::string WholeAnswer(const SummaryFigures& s) {
  return "the XARO store would save " + ShownSize(s.savingsKB) + " of " +
         ShownSize(s.examinedKB) + Percent(s.savingsKB, s.examinedKB) + " in " +
         GroupedCount(s.databasesAnalyzed) +
         (s.databasesAnalyzed == 1 ? " database" : " databases") + ", with " +
         GroupedCount(s.storeObjects) + (s.storeObjects == 1 ? " store object." : " store objects.");
}

std::string SampledAnswer(const SummaryFigures& s) {
  const SampledFigures& e = s.estimate;
  const uint64_t allKB = s.extrapolation.allKB;
  // Without support, the sentence names the largest unanalysed databases instead of a figure.
  if (e.supportable) {
    return AnalysedPart(e) + "the XARO store would save " + ShownSize(e.savingsKB) +
           " (90 % interval " + ShownSize(e.savingsLowKB) + " - " + ShownSize(e.savingsHighKB) +
           ") of " + ShownSize(allKB) + Percent(e.savingsKB, allKB) + " in " +
           GroupedCount(e.allDatabases) + " databases.";
  }
  std::string text = AnalysedPart(e) + "the sample cannot support an estimate";
  if (e.largestUnanalysed.empty()) return text + ".";
  text += "; scan the largest unanalyzed databases with -i: ";
  for (size_t i = 0; i < e.largestUnanalysed.size() && i < kLargestNamed; ++i) {
    const UnanalysedDatabase& d = e.largestUnanalysed[i];
    text += (i == 0 ? "" : ", ") + ShownText(d.path.c_str()) + " (" + ShownSize(d.kilobytes) + ")";
  }
  return text + (e.largestUnanalysed.size() > kLargestNamed ? ", ..." : ".");
}

}  // namespace

std::string GroupedCount(uint64_t count) {
  std::string digits = std::to_string(count);
  // Commas go in from the right so earlier positions stay valid: "1234567" becomes "1234,567" at
  // 4, then "1,234,567" at 1.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return digits;
}

std::string ShownSize(uint64_t kilobytes) {
  char text[64] = "";
  FormatDWORDToString(kilobytes, text, SIZE_KB);
  return text;
}

std::string AnswerLine(const SummaryFigures* summary) {
  if (summary == nullptr || !summary->duplicatesKnown) return "";
  const SummaryFigures& s = *summary;
  // An exact estimate falls through to the whole-run sentence.
  if (s.sampled && s.estimate.available && !s.estimate.exact) {
    return "Answer: " + SampledAnswer(s) + "\n";
  }
  if (s.sampled && !s.estimate.available && s.extrapolation.skippedDatabases > 0) {
    // Fewer than two databases analysed: nothing to estimate from.
    SampledFigures few;
    // With 5 databases and 4 skipped: "1 of 5 databases (20.0 %)".
    few.analysedDatabases = s.extrapolation.databases - s.extrapolation.skippedDatabases;
    few.allDatabases = s.extrapolation.databases;
    few.analysedShare = static_cast<double>(few.analysedDatabases) /
                        static_cast<double>(few.allDatabases);
    return "Answer: " + AnalysedPart(few) + "too few databases to estimate from.\n";
  }
  return "Answer: " + WholeAnswer(s) + "\n";
}

// A capturing run has no answer of its own: it says where its capture is
// and how to have one.
std::string CaptureLine(const SummaryFigures* summary) {
  // A capturing run's summary does not know its duplicates; the line also needs the capture stream
  // still recorded.
  if (summary == nullptr || summary->duplicatesKnown || DatafileFD == nullptr) return "";
  const std::string file = ShownText(datafileAbs);
  return "Capture written to " + file + ": analyze it with xaroest -a " + file + "\n";
}

// A run stopped by a signal reports what it had read.
std::string InterruptedLine() {
  if (!RunInterrupted()) return "";
  std::string line = "Interrupted: " + std::to_string(DSI.dbsAnalyzed);
  // Zero planned databases means the plan is not known, so "of N" is left out.
  if (PlannedDatabases() != 0) line += " of " + std::to_string(PlannedDatabases());
  return line + " databases analysed; figures are partial.\n";
}

std::string ClosingLines() {
  return IncompleteLine() + InterruptedLine() + AnswerLine(LastSummary()) +
         CaptureLine(LastSummary());
}
