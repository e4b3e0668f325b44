#include "core/run/run_modes.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/capture/capture_reader.h"
#include "core/capture/capture_writer.h"
#include "core/clickhouse/clickhouse_store.h"
#include "core/fleet/fleet_replay.h"
#include "core/output/console_output.h"
#include "core/output/error_lines.h"
#include "core/output/list_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/progress.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "core/output/stop_signal.h"
#include "core/output/run_completeness.h"
#include "core/report/histogram_report.h"
#include "core/report/run_wide_report.h"
#include "core/report/summary_report.h"
#include "core/run/run_wide_store_choice.h"
#include "core/scan/database_handle.h"
#include "core/scan/enumeration.h"
#include "core/stats/database_accounting.h"
#include "core/store/run_accounting.h"
#include "platform/kavel.h"

namespace {

// A store that fails fails the run as a whole: no summary is better than
// one that misses records.
STATUS FailStore(const RunWideStore& store) {
  ConsoleOut("%s\n", ShownText(store.Failure().line.c_str()).c_str());
  return store.Failure().status;
}

// A file named on the command line, from the working directory.
std::string AbsolutePath(const char* name) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(name, error);
  return error ? std::string(name) : path.lexically_normal().string();
}

// After the last database. The progress line stays up while the figures
// settle, which takes a good while on a large run, and goes before they are
// reported. Returns 0 when the figures can be reported.
STATUS SettleRunWide() {
  const STATUS status = SettleRunAccounting();
  EndProgress();
  if (OutOfMemory()) return ERR_NO_MEMORY;
  if (status != NOERROR) return FailStore(RunStore());
  return NOERROR;
}

// The end of an analysis once every record is in: the figures settle and
// the run-wide report follows. Returns `status`, or what kept the figures
// from settling.
STATUS ReportAnalysis(ScanRequest* request, STATUS status) {
  if (OutOfMemory()) return ERR_NO_MEMORY;
  const STATUS settled = SettleRunWide();
  if (settled != NOERROR) return settled;
  MessageOut("\nThe XARO Estimator analyzer encountered %llu records with errors\n",
             static_cast<unsigned long long>(recorderror));
  CloseRunWideReport(request);
  return status;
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
  ChooseRunWideStore(request, RunInput::kDatabases);
  RecordRunMode("list");
  RecordScanned(AbsolutePath(indirectfileAbs));
  MessageOut("Processing indirect file %s\n", ShownText(indirectfileAbs).c_str());
  StartRunWideList();
  CopyBounded(AllDbList.dbName, " ", sizeof(AllDbList.dbName));
  CopyBounded(request->dbPath, " ", sizeof(request->dbPath));
  if (DatafileFD != nullptr) WriteHeaderRecord(request);
  STATUS status = ProcessDatabases(request);
  if (OutOfMemory()) return ERR_NO_MEMORY;
  const STATUS settled = SettleRunWide();
  if (settled != NOERROR) return settled;
  CloseRunWideReport(request);
  return status;
}

STATUS RunCaptureAnalysis(ScanRequest* request, const std::vector<std::string>& captures) {
  const bool several = captures.size() > 1;
  if (several) request->flags |= kFlagCaptureList;
  RecordRunMode((request->flags & kFlagCaptureList) != 0 ? "capture list"
                                                         : "capture");
  const RunWideStore& store = ChooseRunWideStore(request, RunInput::kCaptures);
  if (store.Failure().status != NOERROR) return FailStore(store);
  if (several) {
    StartProgress(ProgressUnit::kCaptureFiles);
    SetProgressTotal(captures.size());
  } else {
    StartCaptureProgress(request);
    MessageOut("Analyzing input file name %s\n", ShownText(inputfileAbs).c_str());
  }
  if (several) {
    for (const std::string& name : captures) {
      RecordScanned(AbsolutePath(name.c_str()));
    }
  } else {
    RecordScanned(AbsolutePath(inputfileAbs));
  }
  StartRunWideList();
  if ((request->flags & kFlagCaptureList) != 0) StartSourceSavings();
  STATUS status = several ? ReadCaptureFiles(request, captures)
                  : (request->flags & kFlagCaptureList)
                      ? ReadCaptureList(request)
                      : ReadRecords(request, InputFileFD, inputfileAbs);
  return ReportAnalysis(request, status);
}

namespace {

STATUS FailFleetServer(const std::string& error) {
  ConsoleOut("ClickHouse error: %s\n", ShownText(FirstLine(error, 1024).c_str()).c_str());
  return ERR_REMOTE_SERVER;
}

// The servers of the fleet run, or why there are none to read.
bool ReadServersOfFleet(const ClickHouseHttp& server, const FleetTables& tables,
                        const std::string& run, std::vector<FleetServer>* servers,
                        STATUS* status) {
  std::string error;
  if (!ReadFleetServers(server, tables, servers, &error)) {
    *status = FailFleetServer(error);
    return false;
  }
  if (servers->empty()) {
    ConsoleOut("xaroest: no server has streamed into the fleet run %s on %s\n",
               ShownText(run.c_str()).c_str(), ShownText(server.Shown().c_str()).c_str());
    *status = ERR_FILE_NOT_FOUND;
    return false;
  }
  return true;
}

// The fleet's server and how long to wait on it, from the settings.
bool FleetServerSettings(const std::string& run, std::string* address,
                         ClickHouseLimits* limits, STATUS* status) {
  *status = ERR_INVALID_ARG;
  *address = ClickHouseAddress();
  std::string error;
  if (address->empty()) {
    ConsoleOut("xaroest: --fleet needs XAROEST_CLICKHOUSE, the HTTP address of the fleet's "
               "ClickHouse server\n");
  } else if (!ValidClickHouseName(run)) {
    ConsoleOut("xaroest: the fleet run's name must be 1 to 64 letters, digits or _\n");
  } else if (!ClickHouseLimitsFromSettings(limits, &error)) {
    ConsoleOut("ClickHouse error: %s\n", error.c_str());
  } else {
    *status = NOERROR;
  }
  return *status == NOERROR;
}

}  // namespace

STATUS RunFleetAnalysis(ScanRequest* request, const std::string& run) {
  RecordRunMode("fleet");
  std::string address;
  ClickHouseLimits limits;
  STATUS status = NOERROR;
  if (!FleetServerSettings(run, &address, &limits, &status)) return status;
  const ClickHouseHttp server(address, limits);
  const FleetTables tables(run);
  std::vector<FleetServer> servers;
  if (!ReadServersOfFleet(server, tables, run, &servers, &status)) return status;
  std::vector<uint32_t> attempts;
  for (const FleetServer& s : servers) attempts.push_back(s.attempt);
  const RunWideStore& store = ChooseFleetStore(request, address, limits, run, attempts);
  if (store.Failure().status != NOERROR) return FailStore(store);
  RecordScanned("fleet run " + run + " on " + server.Shown());
  MessageOut("Analyzing fleet run %s on %s: %zu servers\n", ShownText(run.c_str()).c_str(),
             ShownText(server.Shown().c_str()).c_str(), servers.size());
  StartProgress(ProgressUnit::kDatabases);
  StartRunWideList();
  StartSourceSavings();
  std::string error;
  if (!ReplayFleetDatabases(request, server, tables, servers, &error)) {
    EndProgress();
    return FailFleetServer(error);
  }
  return ReportAnalysis(request, NOERROR);
}

namespace {

// The path was opened to learn its mode; the scan opens it again as a
// database of its own.
STATUS RunSingleDatabase(ScanRequest* request, ScopedDatabase* opened) {
  opened->Close();
  RecordRunMode("database");
  StartProgress(ProgressUnit::kDatabases);
  SetProgressTotal(1);
  NotePlannedDatabases(1);
  STATUS status = PerformRequest(request);
  if (status == kStoppedBySignal) status = NOERROR;
  AddProgress(1, DbList.numFiles);
  if (OutOfMemory()) return ERR_NO_MEMORY;
  const STATUS settled = SettleRunWide();
  if (settled != NOERROR) return settled;
  PrintSummaryStats(&DbList, request);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
  return status;
}


// Every database the directory search handed over was analysed, skipped or
// counted as an error.
bool AnyDatabaseMet() {
  return DSI.dbsAnalyzed + totalskippeddbs + DSI.dbErrors > 0;
}

// A relative path is taken from the data directory, as the library takes
// it, whatever the working directory.
std::string ScannedPath(const char* path) {
  std::filesystem::path scanned = path;
  if (scanned.is_relative()) {
    char directory[KAVEL_MAXPATH + 1] = "";
    OSGetDataDirectory(directory);
    scanned = std::filesystem::path(directory) / scanned;
  }
  std::string shown = scanned.lexically_normal().string();
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

// The run cannot start on its own path: it says why and ends. A path that
// is missing from the data directory but there in the working directory
// was most likely meant from the working directory.
bool FailRunPath(const char* path, STATUS status) {
  PrintRunPathError(path, status);
  struct stat st;
  if (status == ERR_FILE_NOT_FOUND && path[0] != '/' && stat(path, &st) == 0) {
    char directory[KAVEL_MAXPATH + 1] = "";
    OSGetDataDirectory(directory);
    WarningLine("xaroest: %s is not in the data directory %s but in the working directory: "
               "relative paths are taken from the data directory (KAVEL_DATA); give it as an "
               "absolute path\n",
               ShownText(path).c_str(), ShownText(directory).c_str());
  }
  return false;
}

}  // namespace

bool RunPathMode(ScanRequest* request, const char* path, STATUS* status) {
  ChooseRunWideStore(request, RunInput::kDatabases);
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
  const std::string scanned = ScannedPath(request->dbPath);
  RecordScanned(scanned);
  NoticeLine("Scanning %s %s\n", mode == DB_MODE_DIRECTORY ? "directory" : "database",
             ShownText(scanned.c_str()).c_str());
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
  // A stop ends the search with what it read: reported as a whole run is.
  if (*status == kStoppedBySignal) *status = NOERROR;
  // A directory that cannot be searched at all is the run's own path
  // failing; a search that fails later has shown its databases.
  if (*status != NOERROR && !OutOfMemory() && !AnyDatabaseMet()) {
    return FailRunPath(request->dbPath, *status);
  }
  if (*status != NOERROR) return false;
  *status = SettleRunWide();
  if (*status != NOERROR) return false;
  CloseRunWideReport(request);
  return true;
}
