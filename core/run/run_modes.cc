#include "core/run/run_modes.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/capture/capture_reader.h"
#include "core/capture/capture_writer.h"
#include "core/output/console_output.h"
#include "core/output/error_lines.h"
#include "core/output/list_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/progress.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "core/report/histogram_report.h"
#include "core/report/run_wide_report.h"
#include "core/report/summary_report.h"
#include "core/scan/database_handle.h"
#include "core/scan/enumeration.h"
#include "core/stats/clickhouse_run_wide.h"
#include "core/stats/database_accounting.h"
#include "core/stats/run_wide_accounting.h"
#include "core/stats/sample_coverage.h"
#include "platform/kavel.h"

namespace {

// Only -v prints the run-wide attachments by name; every other run counts
// them by fingerprint.
bool KeepsNames(const ScanRequest* request) {
  return (request->flags & kFlagVerbose) != 0;
}

// How the run-wide block is kept, and whether the sample's coverage is.
void ChooseAccounting(const ScanRequest* request) {
  KeepRunWideNames(KeepsNames(request));
  StartSampleCoverage((request->flags & kFlagSampling) != 0);
}

// A capture counts in bytes of its file; a capture list in files, one per
// line up to the first empty one.
void StartCaptureProgress(const ScanRequest* request) {
  const bool list = (request->flags & kFlagCaptureList) != 0;
  StartProgress(list ? ProgressUnit::kCaptureFiles : ProgressUnit::kBytes);
  if (!ProgressShown()) return;
  if (list) {
    SetProgressTotal(CountListLines(InputFileFD));
    return;
  }
  struct stat st;
  if (fstat(fileno(InputFileFD), &st) == 0) SetProgressTotal(st.st_size);
}

}  // namespace

STATUS RunDatabaseList(ScanRequest* request) {
  ChooseAccounting(request);
  RecordRunMode("list");
  MessageOut("Processing indirect file %s\n", ShownText(indirectfileAbs).c_str());
  StartRunWideList();
  CopyBounded(AllDbList.dbName, " ", sizeof(AllDbList.dbName));
  CopyBounded(request->dbPath, " ", sizeof(request->dbPath));
  if (DatafileFD != nullptr) WriteHeaderRecord(request);
  STATUS status = ProcessDatabases(request);
  if (OutOfMemory()) return ERR_NO_MEMORY;
  CloseRunWideReport(request);
  return status;
}

namespace {

// A run that hands its run-wide block to ClickHouse fails as a whole when
// the server does: no summary is better than one that misses records.
STATUS FailClickHouse() {
  ClearProgressLine();
  std::printf("ClickHouse error: %s\n", ShownText(ClickHouseFailure().c_str()).c_str());
  return ERR_REMOTE_SERVER;
}

// The server's tables are removed however the analysis ends, also when an
// allocation failure unwinds it.
struct ClickHouseRunEnd {
  ~ClickHouseRunEnd() { EndClickHouseRun(); }
};

}  // namespace

STATUS RunCaptureAnalysis(ScanRequest* request) {
  ChooseAccounting(request);
  RecordRunMode((request->flags & kFlagCaptureList) != 0 ? "capture list"
                                                         : "capture");
  ClickHouseRunEnd clickHouseEnd;
  const std::string clickHouse = ClickHouseAddress();
  if (!clickHouse.empty() && !StartClickHouseRun(clickHouse, KeepsNames(request))) {
    return FailClickHouse();
  }
  StartCaptureProgress(request);
  MessageOut("Analyzing input file name %s\n", ShownText(inputfileAbs).c_str());
  StartRunWideList();
  STATUS status = (request->flags & kFlagCaptureList)
                      ? ReadCaptureList(request)
                      : ReadRecords(request, InputFileFD, inputfileAbs);
  EndProgress();
  if (OutOfMemory()) return ERR_NO_MEMORY;
  SettleRunWide();
  if (!ClickHouseFailure().empty()) return FailClickHouse();
  if (OutOfMemory()) return ERR_NO_MEMORY;
  MessageOut("\nThe XARO Estimator analyzer encountered %llu records with errors\n",
             static_cast<unsigned long long>(recorderror));
  CloseRunWideReport(request);
  return status;
}

namespace {

// The path was opened to learn its mode; the scan opens it again as a
// database of its own.
STATUS RunSingleDatabase(ScanRequest* request, ScopedDatabase* opened) {
  opened->Close();
  RecordRunMode("database");
  StartProgress(ProgressUnit::kDatabases);
  SetProgressTotal(1);
  STATUS status = PerformRequest(request);
  AddProgress(1, DbList.numFiles);
  EndProgress();
  SettleRunWide();
  if (OutOfMemory()) return ERR_NO_MEMORY;
  PrintSummaryStats(&DbList, request);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
  return status;
}


// Every database the directory search handed over was analysed, skipped or
// counted as an error.
bool AnyDatabaseMet() {
  return DSI.dbsAnalyzed + totalskippeddbs + DSI.dbErrors > 0;
}

// The run cannot start on its own path: it says why and ends.
bool FailRunPath(const char* path, STATUS status) {
  PrintRunPathError(path, status);
  return false;
}

}  // namespace

bool RunPathMode(ScanRequest* request, const char* path, STATUS* status) {
  ChooseAccounting(request);
  request->minimum = static_cast<int32_t>(XAROMinimum);
  *status = OSPathNetConstruct(nullptr, nullptr, path, request->dbPath,
                               sizeof(request->dbPath));
  if (*status != NOERROR) return FailRunPath(path, *status);
  ScopedDatabase opened(&request->dirHandle);
  *status = QDXDbOpen(request->dbPath, &request->dirHandle);
  if (*status != NOERROR) return FailRunPath(request->dbPath, *status);
  uint16_t mode = 0;
  *status = QDXDbModeGet(request->dirHandle, &mode);
  if (*status != NOERROR) return FailRunPath(request->dbPath, *status);
  if (request->dbPath[0] == '\0') CopyBounded(request->dbPath, " ", 2);
  if (DatafileFD != nullptr) WriteHeaderRecord(request);

  if (mode != DB_MODE_DIRECTORY) {
    *status = RunSingleDatabase(request, &opened);
    return !OutOfMemory();
  }
  StartRunWideList();
  CopyBounded(AllDbList.dbName, request->dbPath, sizeof(AllDbList.dbName));
  RecordRunMode("directory");
  StartProgress(ProgressUnit::kDatabases);
  *status = QDXSearch(request->dirHandle, 0, nullptr,
                      SEARCH_SUMMARY | SEARCH_FILETYPE, NOTE_CLASS_DATABASES,
                      nullptr, DirSearchMatch, request, nullptr);
  EndProgress();
  // A directory that cannot be searched at all is the run's own path
  // failing; a search that fails later has shown its databases.
  if (*status != NOERROR && !OutOfMemory() && !AnyDatabaseMet()) {
    return FailRunPath(request->dbPath, *status);
  }
  if (*status != NOERROR) return false;
  CloseRunWideReport(request);
  return true;
}
