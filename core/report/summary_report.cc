#include "core/report/summary_report.h"

#include <cstdint>
#include <cstdio>

#include "core/report/line_format.h"
#include "core/output/console_output.h"
#include "core/output/run_globals.h"

namespace {

constexpr int kLine = 80;
constexpr int kTextField = 256;
constexpr int kLabelPosition = 5;
constexpr int kCompressionLabelPosition = 7;
constexpr int kLabelWidth = 40;
constexpr int kCountPosition = 45;
constexpr int kSizePosition = 48;
constexpr int kValueWidth = 12;
constexpr uint32_t kDirectoryEntryBytes = 40;  // per object in the store

enum class Ending { kTrailingBlanks, kTerminate };

void PrintLine(const char* label, int labelPosition, const char* value,
               int valuePosition, Ending ending) {
  char line[kLine];
  lfmtClearBufferlocal(line, kLine);
  lfmtWriteAtPoslocal(line, kLine, label, labelPosition, kLabelWidth, 0,
                      LFMT_LEFT);
  if (value != nullptr) {
    lfmtWriteAtPoslocal(line, kLine, value, valuePosition, kValueWidth,
                        ending == Ending::kTerminate ? 1 : 0, LFMT_RIGHT);
  }
  MessageOut("%s\n", line);
}

void PrintCount(const char* label, uint64_t count,
                Ending ending = Ending::kTrailingBlanks) {
  char text[kTextField];
  FormatCount(count, text);
  PrintLine(label, kLabelPosition, text, kCountPosition, ending);
}

void PrintCountText(const char* label, const char* text) {
  PrintLine(label, kLabelPosition, text, kCountPosition,
            Ending::kTrailingBlanks);
}

void PrintSize(const char* label, uint64_t kilobytes) {
  char text[kTextField];
  FormatDWORDToString(kilobytes, text, SIZE_KB);
  PrintLine(label, kLabelPosition, text, kSizePosition,
            Ending::kTrailingBlanks);
}

void PrintSizeText(const char* label, const char* text) {
  PrintLine(label, kLabelPosition, text, kSizePosition,
            Ending::kTrailingBlanks);
}

void PrintCompressionCounts(const ListHeader* list) {
  for (int type = 0; type < kCompressionTypes; ++type) {
    char label[kTextField];
    char count[kTextField];
    std::snprintf(label, sizeof(label), "%s:", symsCompressionType[type].name);
    FormatCount(list->perCompression[type], count);
    PrintLine(label, kCompressionLabelPosition, count, kCountPosition,
              Ending::kTrailingBlanks);
  }
}

// The share of all database kilobytes that was analysed; 0 when there is
// nothing to scale by.
float SamplingFactor() {
  if (DSI.allDbKB == 0) return 0.0f;
  const float all = static_cast<float>(DSI.allDbKB);
  return (all - static_cast<float>(DSI.skippedDbKB)) / all;
}

// An extrapolated size as the unsigned kilobyte count it stands for.
uint64_t ClampToKilobytes(float kilobytes) {
  if (!(kilobytes > 0.0f)) return 0;  // negative, or not a number
  // 2^64 is the first float past the range.
  if (kilobytes >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<uint64_t>(kilobytes);
}

void PrintExtrapolatedCount(const char* label, float count) {
  char text[kTextField];
  std::snprintf(text, sizeof(text), "%2.0f", static_cast<double>(count));
  PrintCountText(label, text);
}

void PrintExtrapolation(const ListHeader* list, const ScanRequest* request) {
  MessageOut(
      "\n\nExtrapolated Estimate based on %d%% of the databases being "
      "analyzed:\n",
      static_cast<int>(request->percent));
  PrintCount("Total QDX's:", totaldbs);
  PrintCount("Total skipped QDX's:", totalskippeddbs);
  PrintSize("Size of all QDX's:", DSI.allDbKB);
  PrintSize("Size of skipped QDX's:", DSI.skippedDbKB);

  const float f = SamplingFactor();
  if (f == 0.0f) {
    PrintCountText("Extrapolated # of Attachments:", "N/A");
    PrintCountText("Extrapolated # of Duplicate Attachments:", "N/A");
    PrintSizeText("Extrapolated Size of XAROified QDX's:", "N/A");
    PrintSizeText("Extrapolated Size of XARO dir:", "N/A");
    PrintSizeText("Extrapolated Disk Savings:", "N/A");
    return;
  }

  const float files = static_cast<float>(list->numFiles);
  const float dups = static_cast<float>(list->numDups);
  const float counted = static_cast<float>(list->numCounted);
  const float remaining =
      static_cast<float>(SizeLeft(list->dbSizeKB, list->storedKB));
  const float directory = static_cast<float>(list->uniqueStoredKB) +
                          (counted - dups) *
                              static_cast<float>(kDirectoryEntryBytes) *
                              0.0009765625f;
  PrintExtrapolatedCount("Extrapolated # of Attachments:", files / f);
  PrintExtrapolatedCount("Extrapolated # of Duplicate Attachments:", dups / f);
  PrintSize("Extrapolated Size of XAROified QDX's:",
            ClampToKilobytes(remaining / f));
  PrintSize("Extrapolated Size of XARO dir:", ClampToKilobytes(directory / f));
  PrintSize("Extrapolated Disk Savings:",
            ClampToKilobytes(static_cast<float>(list->dupStoredKB) / f));
}

}  // namespace

void PrintSummaryStats(const ListHeader* list, const ScanRequest* request) {
  const bool capturing = DatafileFD != nullptr;

  MessageOut("\nSummary:\n");
  PrintCount("Total DB's analyzed:", DSI.dbsAnalyzed, Ending::kTerminate);
  PrintCount("Total DB's skipped due to errors:", DSI.dbErrors,
             Ending::kTerminate);
  PrintSize("Total Size of QDX's Examined:", list->dbSizeKB);
  PrintCount("Total Attachments found:", list->numFiles);
  if (capturing) {
    MessageOut(
        "\n* XARO Estimates do not take into account duplicate files when run "
        "with the -c\n");
    MessageOut(
        "option, use -a to analyze output to get more accurate "
        "information.\n\n");
    PrintCountText("Total Duplicate Attachments found:", "N/A");
  } else {
    PrintCount("Total Duplicate Attachments found:", list->numDups);
  }
  PrintSize("Estimated Size of XAROified QDX's:",
            SizeLeft(list->dbSizeKB, list->storedKB));
  // Each object in the store also costs a directory entry.
  const uint64_t distinct = list->numCounted - list->numDups;
  PrintSize("Estimate Size of XARO dir:",
            list->uniqueStoredKB + (distinct * kDirectoryEntryBytes) / 1024u);
  PrintSize("Total Disk Savings:", list->dupStoredKB);
  PrintLine("Compression Statistics:", kLabelPosition, nullptr, 0,
            Ending::kTrailingBlanks);
  PrintCompressionCounts(list);

  if ((request->flags & kFlagSampling) != 0) PrintExtrapolation(list, request);
}
