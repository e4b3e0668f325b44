#include "core/run/run_driver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/capture/capture_writer.h"
#include "core/output/console_output.h"
#include "core/output/error_lines.h"
#include "core/output/out_of_memory.h"
#include "core/output/progress.h"
#include "core/output/output_errors.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/stop_signal.h"
#include "core/output/whole_setting.h"
#include "core/output/run_state.h"
#include "core/report/answer_line.h"
#include "core/report/html_report.h"
#include "core/report/json_report.h"
#include "core/run/command_line.h"
#include "core/run/run_modes.h"
#include "core/stats/histogram.h"
#include "platform/kavel.h"

namespace {

constexpr size_t kBucketSettingRead = 255;

// Only the setting's first 255 characters are read; more is said, not
// taken.
void ApplyHistogramSetting() {
  char setting[kBucketSettingRead + 1] = "";
  OSGetEnvironmentString("XAROEST_BUCKETS", setting, kBucketSettingRead);
  ApplyBucketSetting(setting);
  if (SettingLongerThan("XAROEST_BUCKETS", kBucketSettingRead)) {
    WarningLine("Warning: XAROEST_BUCKETS is longer than %zu characters: only its first %zu "
                "were read\n",
                kBucketSettingRead, kBucketSettingRead);
  }
}

// A setting the estimator reads whole but cannot hold: refused before
// anything is read, naming it.
bool SettingsFit() {
  const char* tooLong = SettingThatDoesNotFit();
  if (tooLong == nullptr) return true;
  ErrorLineOut("xaroest: the setting %s is longer than %zu bytes and cannot be used\n",
               tooLong, kSettingValueMax);
  return false;
}

void CloseStream(FILE** stream) {
  if (*stream == nullptr) return;
  std::fclose(*stream);
  *stream = nullptr;
}

// The closing lines end the report file and, after the footer, the
// console: the answer is the last thing either shows.
STATUS CloseRun(STATUS status) {
  CloseStream(&InputFileFD);
  CloseStream(&IndirectFileFD);
  // A failed run says why instead; it has no answer.
  const std::string closing = status == NOERROR ? ClosingLines() : std::string();
  if (RedirectFD != nullptr) std::fputs(closing.c_str(), RedirectFD);
  if (!CloseOutputFile(&RedirectFD, filenameAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (!CloseOutputFile(&DatafileFD, datafileAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (!CloseOutputFile(&JsonFD, jsonfileAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (!CloseOutputFile(&HtmlFD, htmlfileAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  PrintFooter();
  if (!closing.empty()) {
    ClearProgressLine();
    std::fputs(closing.c_str(), stdout);
  }
  if (!CheckStandardOutput() && status == NOERROR) status = ERR_FILE_ACCESS;
  if (status == NOERROR) status = RunFailure();
  return status;
}

enum class RunEnd {
  kAtFooter,   // the FOOTR record follows
  kAtClosing,  // the files are closed at once
};

RunEnd RunOneMode(ScanRequest* request, CommandLine* line, CommandLineEnd end,
                  STATUS* status);

// The run record and the HTML page show one record, built once, so that
// the page's figures are the record's to the kilobyte. Write errors are
// found when the files are closed.
void WriteRecordAndPage(const ScanRequest& request) {
  const nlohmann::ordered_json record = RunRecord(&request);
  if (JsonFD != nullptr) WriteRunRecord(JsonFD, record);
  if (HtmlFD != nullptr) WriteHtmlPage(HtmlFD, record, CaptureLine(LastSummary()));
}

// The command line, the banner, the one mode of the run and its run record.
RunEnd RunModes(int argc, char** argv, STATUS* status) {
  ScanRequest request{};
  CommandLine line{};
  if (argc <= 1) OSGetDataDirectory(request.dbPath);
  CommandLineEnd end = ReadCommandLine(argc, argv, &request, &line);
  RunEnd runEnd = RunOneMode(&request, &line, end, status);
  if ((JsonFD != nullptr || HtmlFD != nullptr) && !OutOfMemory()) {
    WriteRecordAndPage(request);
  }
  return runEnd;
}

RunEnd RunOneMode(ScanRequest* request, CommandLine* line, CommandLineEnd end,
                  STATUS* status) {
  *status = line->status;
  if (end == CommandLineEnd::kAtClosing) return RunEnd::kAtClosing;
  if (end == CommandLineEnd::kAtFooter) return RunEnd::kAtFooter;

  PrintHeader();
  if (!line->fleetRun.empty()) {
    *status = RunFleetAnalysis(request, line->fleetRun);
    return RunEnd::kAtFooter;
  }
  if (IndirectFileFD != nullptr) {
    *status = RunDatabaseList(request);
    return RunEnd::kAtFooter;
  }
  if (InputFileFD != nullptr) {
    *status = RunCaptureAnalysis(request, line->captures);
    return RunEnd::kAtFooter;
  }
  if (line->pathTooLong) {
    *status = ERR_PATH_TOO_LONG;
    PrintRunPathError(line->path, *status);
    return RunEnd::kAtClosing;
  }
  return RunPathMode(request, line->path, status) ? RunEnd::kAtFooter
                                                  : RunEnd::kAtClosing;
}

STATUS RunOnce(int argc, char** argv) {
  RecordRunStart();
  SetQuiet(false);
  ApplyHistogramSetting();
  verboseflag = 1;

  STATUS status = NOERROR;
  RunEnd end = RunEnd::kAtClosing;
  try {
    end = RunModes(argc, argv, &status);
  } catch (const std::bad_alloc&) {
    // Any allocation the run could not have, in the library as well: the
    // run stops instead of aborting.
    NoteOutOfMemory();
  }
  // A run that stopped before settling its figures still has its line up.
  EndProgress();
  if (OutOfMemory()) {
    std::printf("Not enough memory to continue\n");
    return CloseRun(ERR_NO_MEMORY);
  }
  // A capture cut by a stop ends at a whole record without its FOOTR, so
  // that every reader sees it incomplete.
  if (end == RunEnd::kAtFooter && DatafileFD != nullptr && !StopRequested()) {
    WriteFooterRecord(DSI.dbErrors);
  }
  return CloseRun(status);
}

}  // namespace

namespace {
RunEnding g_lastEnding = RunEnding::kWhole;
int g_lastSignal = 0;
}  // namespace

RunEnding LastRunEnding() { return g_lastEnding; }
int LastRunSignal() { return g_lastSignal; }

STATUS XAROEstMain(int argc, char** argv) {
  NewRunState();
  if (!SettingsFit()) {
    g_lastEnding = RunEnding::kSettingUnusable;
    g_lastSignal = 0;
    return NOERROR;
  }
  InstallStopHandlers();
  const STATUS status = RunOnce(argc, argv);
  g_lastEnding = RunIncomplete() ? RunEnding::kPartial : RunEnding::kWhole;
  g_lastSignal = StopSignal();
  if (g_lastSignal != 0) g_lastEnding = RunEnding::kInterrupted;
  // The run's store ends with the run: its worker joined, its server's
  // tables removed unless kept.
  NewRunState();
  RemoveStopHandlers();
  return status;
}
