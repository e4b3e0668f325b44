/*
 * Prints the text summary of a run on fixed 80-character lines: labels at one column, counts and
 * sizes right-aligned in 12-cell fields further on. PrintSummaryStats computes the figures once,
 * stores them for later readers and then prints in a fixed order: the exact counts, the
 * compression counts, the per-capture split, and for a sampled run the extrapolation and the
 * estimate with its interval. Every line goes through PrintLine or the same lfmt calls, so a field
 * that does not fit the line is dropped rather than overrunning the buffer.
 */
#include "core/report/summary_report.h"

#include <cstdint>
#include <cstdio>

#include "core/report/line_format.h"
#include "core/report/summary_figures.h"
#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"

namespace {

// The buffer holds 79 cells and its terminator.
constexpr int kLine = 80;
constexpr int kTextField = 256;
constexpr int kLabelPosition = 5;
constexpr int kCompressionLabelPosition = 7;
constexpr int kLabelWidth = 40;
// Labels take cells 5 to 44, counts 45 to 56 and sizes 48 to 59, so sizes end three cells further
// right than counts.
constexpr int kCountPosition = 45;
constexpr int kSizePosition = 48;
constexpr int kValueWidth = 12;

// kTrailingBlanks keeps the blanks up to the line's last cell; kTerminate ends the line right
// after the value.
enum class Ending { kTrailingBlanks, kTerminate };

void PrintLine(const char* label, int labelPosition, const char* value,
               int valuePosition, Ending ending) {
  char line[kLine];
  lfmtClearBufferlocal(line, kLine);
  lfmtWriteAtPoslocal(line, kLine, label, labelPosition, kLabelWidth, 0,
                      LFMT_LEFT);
  // A null value prints the label alone, as the compression heading does.
  if (value != nullptr) {
    lfmtWriteAtPoslocal(line, kLine, value, valuePosition, kValueWidth,
                        ending == Ending::kTerminate ? 1 : 0, LFMT_RIGHT);
  }
  MessageOut("%s\n", line);
}

void PrintCount(const char* label, uint64_t count,
                Ending ending = Ending::kTrailingBlanks) {
  char text[kTextField];
  // Fitted to 12 cells: only a count of more than 12 digits switches to a k, M, G... suffix.
  FormatCountForField(count, kValueWidth, text);
  PrintLine(label, kLabelPosition, text, kCountPosition, ending);
}

void PrintCountText(const char* label, const char* text) {
  PrintLine(label, kLabelPosition, text, kCountPosition,
            Ending::kTrailingBlanks);
}

void PrintSize(const char* label, uint64_t kilobytes) {
  char text[kTextField];
  FormatSizeForField(kilobytes, SIZE_KB, kValueWidth, text);
  PrintLine(label, kLabelPosition, text, kSizePosition,
            Ending::kTrailingBlanks);
}

void PrintSizeText(const char* label, const char* text) {
  PrintLine(label, kLabelPosition, text, kSizePosition,
            Ending::kTrailingBlanks);
}

void PrintCompressionCounts(const uint64_t (&counts)[kCompressionTypes]) {
  for (int type = 0; type < kCompressionTypes; ++type) {
    char label[kTextField];
    char count[kTextField];
    // Each type's name with a colon, set two cells deeper than the other labels under the
    // Compression Statistics heading.
    std::snprintf(label, sizeof(label), "%s:", symsCompressionType[type].name);
    FormatCountForField(counts[type], kValueWidth, count);
    PrintLine(label, kCompressionLabelPosition, count, kCountPosition,
              Ending::kTrailingBlanks);
  }
}

// A store is per server: what each capture would save with its own, and
// what only the repeats across them add to the run's savings.
void PrintCaptureSavings(const SummaryFigures& s) {
  // Captures are filled only for a merged run of two sources or more, so other runs print nothing
  // here.
  if (s.captures.empty()) return;
  const char* kind = s.capturesAreServers ? "server" : "capture";
  MessageOut("\nSavings of each %s with a store of its own:\n", kind);
  for (const SourceFigures& capture : s.captures) {
    // The capture's name goes through ShownText before it serves as the label.
    PrintSize(ShownText(capture.name.c_str()).c_str(), capture.SavingsKB());
  }
  PrintSize(s.capturesAreServers ? "Only from repeats across servers:"
                                 : "Only from repeats across captures:",
            s.acrossCapturesKB);
}

void PrintExtrapolatedCount(const char* label, float count) {
  char text[kTextField];
  // Rounded to a whole number, e.g. 399.6 prints as 400.
  std::snprintf(text, sizeof(text), "%2.0f", static_cast<double>(count));
  PrintCountText(label, text);
}

void PrintExtrapolation(const ExtrapolatedFigures& e) {
  MessageOut(
      "\n\nExtrapolated Estimate based on %d%% of the databases being "
      "analyzed:\n",
      e.percent);
  PrintCount("Total QDX's:", e.databases);
  PrintCount("Total skipped QDX's:", e.skippedDatabases);
  PrintSize("Size of all QDX's:", e.allKB);
  PrintSize("Size of skipped QDX's:", e.skippedKB);
  // No share to scale by: the five extrapolated lines print N/A instead of figures.
  if (!e.available) {
    PrintCountText("Extrapolated # of Attachments:", "N/A");
    PrintCountText("Extrapolated # of Duplicate Attachments:", "N/A");
    PrintSizeText("Extrapolated Size of XAROified QDX's:", "N/A");
    PrintSizeText("Extrapolated Size of XARO dir:", "N/A");
    PrintSizeText("Extrapolated Disk Savings:", "N/A");
    return;
  }
  PrintExtrapolatedCount("Extrapolated # of Attachments:", e.attachments);
  PrintExtrapolatedCount("Extrapolated # of Duplicate Attachments:", e.duplicates);
  PrintSize("Extrapolated Size of XAROified QDX's:", e.newSizeKB);
  PrintSize("Extrapolated Size of XARO dir:", e.storeKB);
  PrintSize("Extrapolated Disk Savings:", e.savingsKB);
}

// A size with its interval after it: " (low - high)".
void PrintSizeWithInterval(const char* label, uint64_t kilobytes, uint64_t lowKB,
                           uint64_t highKB) {
  char line[kLine];
  char value[kTextField];
  char low[kTextField];
  char high[kTextField];
  lfmtClearBufferlocal(line, kLine);
  lfmtWriteAtPoslocal(line, kLine, label, kLabelPosition, kLabelWidth, 0, LFMT_LEFT);
  FormatSizeForField(kilobytes, SIZE_KB, kValueWidth, value);
  // Terminated after the value, so the interval follows it directly instead of after the trailing
  // blanks.
  lfmtWriteAtPoslocal(line, kLine, value, kSizePosition, kValueWidth, 1, LFMT_RIGHT);
  // The bounds are not fitted to a field; each takes up to 15 characters.
  FormatDWORDToString(lowKB, low, SIZE_KB);
  FormatDWORDToString(highKB, high, SIZE_KB);
  MessageOut("%s (%s - %s)\n", line, low, high);
}

// The databases actually analysed: the percentage asked for is drawn per
// database, so the share found can differ from it.
void PrintAnalysedDatabases(const SampledFigures& e) {
  char line[kLine];
  char value[kTextField];
  lfmtClearBufferlocal(line, kLine);
  lfmtWriteAtPoslocal(line, kLine, "Databases analyzed:", kLabelPosition, kLabelWidth, 0,
                      LFMT_LEFT);
  // E.g. 12 of 40 databases gives "12 of 40 (30.0%)", left-aligned in the 34 cells from the count
  // column to the line's end.
  std::snprintf(value, sizeof(value), "%llu of %llu (%.1f%%)",
                static_cast<unsigned long long>(e.analysedDatabases),
                static_cast<unsigned long long>(e.allDatabases), 100 * e.analysedShare);
  lfmtWriteAtPoslocal(line, kLine, value, kCountPosition, kLine - 1 - kCountPosition, 1,
                      LFMT_LEFT);
  MessageOut("%s\n", line);
}

// Why the sample cannot support an estimate, and where the administrator
// would have to look to complete it.
void PrintUnsupportable(const SampledFigures& e) {
  // Only the first cause that holds is named: too few databases, then unknown sizes, else one
  // outsized database.
  if (e.analysedDatabases < kSupportingDatabases) {
    MessageOut("Warning: the sample cannot support an estimate: %llu databases were "
               "analyzed, %llu are needed.\n",
               static_cast<unsigned long long>(e.analysedDatabases),
               static_cast<unsigned long long>(kSupportingDatabases));
  } else if (e.unsizedDatabases > 0) {
    MessageOut("Warning: the sample cannot support an estimate: the sizes of %llu "
               "unanalyzed databases could not be had.\n",
               static_cast<unsigned long long>(e.unsizedDatabases));
  } else {
    MessageOut("Warning: the sample cannot support an estimate: an unanalyzed database "
               "holds more than all analyzed ones together.\n");
  }
  if (e.largestUnanalysed.empty()) return;
  MessageOut("The largest unanalyzed databases (scan them with -i to complete it):\n");
  for (const UnanalysedDatabase& d : e.largestUnanalysed) {
    char size[kTextField] = "size unknown";
    // A zero size reads as unknown only while some sizes are missing; when all are known, zero is
    // printed as a size.
    if (d.kilobytes > 0 || e.unsizedDatabases == 0) FormatDWORDToString(d.kilobytes, size, SIZE_KB);
    MessageOut("     %s (%s)\n", ShownText(d.path.c_str()).c_str(), size);
  }
}

void PrintSampledEstimate(const SampledFigures& e) {
  MessageOut("\nEstimate with repeats across unanalyzed databases (90%% interval):\n");
  PrintAnalysedDatabases(e);
  PrintSizeWithInterval("Total Disk Savings:", e.savingsKB, e.savingsLowKB, e.savingsHighKB);
  PrintSizeWithInterval("Estimate Size of XARO dir:", e.storeKB, e.storeLowKB, e.storeHighKB);
  // The warning comes after the figures, which print even when the sample cannot support them.
  if (!e.supportable) PrintUnsupportable(e);
}

}  // namespace

void PrintSummaryStats(const ListHeader* list, const ScanRequest* request) {
  const SummaryFigures s = ComputeSummary(list, request);
  // Remembered before printing, so LastSummary returns exactly the figures this text shows.
  RememberSummary(s);

  MessageOut("\nSummary:\n");
  // The two database counts end right after their value; the other lines keep their trailing
  // blanks.
  PrintCount("Total DB's analyzed:", s.databasesAnalyzed, Ending::kTerminate);
  PrintCount("Total DB's skipped due to errors:", s.databaseErrors,
             Ending::kTerminate);
  PrintSize("Total Size of QDX's Examined:", s.examinedKB);
  PrintCount("Total Attachments found:", s.attachments);
  // A capturing run does not know its repeats, so the count reads N/A after a note on -a.
  if (!s.duplicatesKnown) {
    MessageOut(
        "\n* XARO Estimates do not take into account duplicate files when run "
        "with the -c\n");
    MessageOut(
        "option, use -a to analyze output to get more accurate "
        "information.\n\n");
    PrintCountText("Total Duplicate Attachments found:", "N/A");
  } else {
    PrintCount("Total Duplicate Attachments found:", s.duplicates);
  }
  PrintSize("Estimated Size of XAROified QDX's:", s.newSizeKB);
  PrintSize("Estimate Size of XARO dir:", s.storeKB);
  PrintSize("Total Disk Savings:", s.savingsKB);
  PrintLine("Compression Statistics:", kLabelPosition, nullptr, 0,
            Ending::kTrailingBlanks);
  PrintCompressionCounts(s.compression);
  PrintCaptureSavings(s);

  if (s.sampled) PrintExtrapolation(s.extrapolation);
  // The estimate is only computed for a sampled run with known repeats, and prints only when
  // available.
  if (s.sampled && s.estimate.available) PrintSampledEstimate(s.estimate);
}
