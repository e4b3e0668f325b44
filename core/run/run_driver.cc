#include "core/run/run_driver.h"

#include <cstdio>
#include <cstring>

#include "core/capture/capture_reader.h"
#include "core/capture/capture_writer.h"
#include "core/report/histogram_report.h"
#include "core/report/summary_report.h"
#include "core/run/command_line.h"
#include "core/run/console_output.h"
#include "core/run/output_errors.h"
#include "core/run/run_globals.h"
#include "core/scan/enumeration.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/histogram.h"
#include "platform/kavel.h"

namespace {

constexpr uint16_t kWalkPrint = 3;
constexpr uint16_t kWalkOnly = 2;

void ApplyHistogramSetting() {
  char setting[256] = "";
  OSGetEnvironmentString("XAROEST_BUCKETS", setting, sizeof(setting) - 1);
  ApplyBucketSetting(setting);
}

void StartRunWideList() {
  InitializeListHeader(&AllDbList);
  AllDbList.analyzed = 1;
}

// Walk, summary, free, histogram: the end of every run-wide mode.
void CloseRunWide(const ScanRequest* request) {
  WalkList(&AllDbList, (request->flags & kFlagVerbose) ? kWalkPrint : kWalkOnly);
  PrintSummaryStats(&AllDbList, request);
  bt_destroy(&AllDbList);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
}

STATUS RunDatabaseList(ScanRequest* request) {
  MessageOut("Processing indirect file %s\n", indirectfileAbs);
  StartRunWideList();
  CopyBounded(AllDbList.dbName, " ", sizeof(AllDbList.dbName));
  CopyBounded(request->dbPath, " ", sizeof(request->dbPath));
  if (DatafileFD != nullptr) WriteHeaderRecord(request);
  STATUS status = ProcessDatabases(request);
  CloseRunWide(request);
  return status;
}

STATUS RunCaptureAnalysis(ScanRequest* request) {
  MessageOut("Analyzing input file name %s\n", inputfileAbs);
  StartRunWideList();
  STATUS status = (request->flags & kFlagCaptureList)
                      ? ReadCaptureList(request)
                      : ReadRecords(request, InputFileFD);
  MessageOut("\nThe XARO Estimator analyzer encountered %d records with errors\n",
             recorderror);
  CloseRunWide(request);
  return status;
}

STATUS RunSingleDatabase(ScanRequest* request) {
  QDXDbClose(request->dirHandle);
  request->dirHandle = 0;
  STATUS status = PerformRequest(request);
  PrintSummaryStats(&DbList, request);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
  return status;
}

// Returns true when the run reached its end normally (FOOTR follows).
bool RunPathMode(ScanRequest* request, const char* path, STATUS* status) {
  request->minimum = static_cast<int32_t>(XAROMinimum);
  *status = OSPathNetConstruct(nullptr, nullptr, path, request->dbPath,
                               sizeof(request->dbPath));
  if (*status != NOERROR) return false;
  *status = QDXDbOpen(request->dbPath, &request->dirHandle);
  if (*status != NOERROR) return false;
  uint16_t mode = 0;
  *status = QDXDbModeGet(request->dirHandle, &mode);
  if (*status != NOERROR) return false;
  if (request->dbPath[0] == '\0') CopyBounded(request->dbPath, " ", 2);
  if (DatafileFD != nullptr) WriteHeaderRecord(request);

  if (mode != DB_MODE_DIRECTORY) {
    *status = RunSingleDatabase(request);
    return true;
  }
  StartRunWideList();
  CopyBounded(AllDbList.dbName, request->dbPath, sizeof(AllDbList.dbName));
  *status = QDXSearch(request->dirHandle, 0, nullptr,
                      SEARCH_SUMMARY | SEARCH_FILETYPE, NOTE_CLASS_DATABASES,
                      nullptr, DirSearchMatch, request, nullptr);
  if (*status != NOERROR) return false;
  CloseRunWide(request);
  return true;
}

void CloseStream(FILE** stream) {
  if (*stream == nullptr) return;
  std::fclose(*stream);
  *stream = nullptr;
}

STATUS CloseRun(ScanRequest* request, STATUS status) {
  CloseStream(&InputFileFD);
  CloseStream(&IndirectFileFD);
  if (!CloseOutputFile(&RedirectFD, filenameAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (!CloseOutputFile(&DatafileFD, datafileAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (request->dirHandle != 0) {
    QDXDbClose(request->dirHandle);
    request->dirHandle = 0;
  }
  PrintFooter();
  if (status == NOERROR && OutputWriteFailed()) status = ERR_FILE_ACCESS;
  return status;
}

}  // namespace

STATUS XAROEstMain(int argc, char** argv) {
  ScanRequest request{};
  CommandLine line{};

  ApplyHistogramSetting();
  verboseflag = 1;

  if (argc <= 1) OSGetDataDirectory(request.dbPath);
  CommandLineEnd end = ReadCommandLine(argc, argv, &request, &line);
  if (end == CommandLineEnd::kAtClosing) return CloseRun(&request, line.status);

  STATUS status = line.status;
  bool reachedFooter = end == CommandLineEnd::kAtFooter;
  if (!reachedFooter) {
    PrintHeader();
    if (IndirectFileFD != nullptr) {
      status = RunDatabaseList(&request);
      reachedFooter = true;
    } else if (InputFileFD != nullptr) {
      status = RunCaptureAnalysis(&request);
      reachedFooter = true;
    } else {
      reachedFooter = RunPathMode(&request, line.path, &status);
    }
  }
  if (reachedFooter && DatafileFD != nullptr) WriteFooterRecord(DSI.dbErrors);
  return CloseRun(&request, status);
}
