#include "core/scan/db_scan.h"

#include <cstdio>
#include <cstdlib>

#include "core/capture/capture_writer.h"
#include "core/report/db_report.h"
#include "core/run/console_output.h"
#include "core/run/run_globals.h"
#include "core/scan/attachment_extraction.h"
#include "core/stats/attachment_tree.h"
#include "platform/kavel.h"

namespace {

constexpr char kSelection[] = "@Attachments";
constexpr uint16_t kSelectionLength = sizeof(kSelection) - 1;
constexpr uint16_t kWalkPrint = 3;
constexpr uint16_t kWalkOnly = 2;

// The compile's own error code is the result; a failure that names no code
// still must not read as success.
STATUS CompileSelection(FORMULAHANDLE* formula, STATUS* result) {
  uint16_t compiledLength = 0;
  STATUS compileError = NOERROR;
  uint16_t line = 0, column = 0, offset = 0, length = 0;
  STATUS status = QDXFormulaCompile(nullptr, 0, kSelection, kSelectionLength,
                                    formula, &compiledLength, &compileError,
                                    &line, &column, &offset, &length);
  if (status != NOERROR)
    *result = compileError != NOERROR ? compileError : status;
  return status;
}

// The database's size in KB; 0 when it cannot be had.
uint32_t SizeDatabase(const char* path, STATUS* result) {
  QuotaRecord quota{};
  *result = QDXDbQuotaGet(path, &quota);
  return *result == NOERROR ? quota.currentSizeKB : 0;
}

// Names and sizes the database in DbList and the run totals, and shows its
// progress line when the report goes to a file. Returns the size.
uint32_t StartDatabase(const ScanRequest* request, STATUS* result) {
  CopyBounded(DbList.dbName, request->dbPath, sizeof(DbList.dbName));
  uint32_t sizeKB = SizeDatabase(request->dbPath, result);
  DSI.allDbKB += sizeKB;
  DbList.dbSizeKB = sizeKB;
  // The console, not the report channel: the report is in the file.
  if (RedirectFD != nullptr) std::printf("Processing %s\n", request->dbPath);
  return sizeKB;
}

// One draw of the C library's generator per database, reduced on its low
// 16 bits.
bool ChosenBySampling(uint16_t percent) {
  totaldbs += 1;
  uint16_t drawn = static_cast<uint16_t>(std::rand());
  uint16_t value = static_cast<uint16_t>(drawn % 100 + 1);
  return value <= percent;
}

void RecordSkipped(const ScanRequest* request, uint32_t sizeKB) {
  DSI.skippedDbKB += sizeKB;
  totalskippeddbs += 1;
  if (DatafileFD != nullptr) WriteDatabaseRecord(request->dbPath, sizeKB, 0);
}

void RecordAnalysed(const ScanRequest* request, uint32_t sizeKB) {
  DbList.analyzed = 1;
  DSI.dbsAnalyzed += 1;
  AllDbList.dbSizeKB += sizeKB;
  if (DatafileFD != nullptr) WriteDatabaseRecord(request->dbPath, sizeKB, 1);
}

void ReportDatabase(const ScanRequest* request) {
  WalkList(&DbList, (request->flags & kFlagVerbose) ? kWalkPrint : kWalkOnly);
  PrintDbStats(&DbList, request->flags);
  bt_destroy(&DbList);
}

void ReleaseFormula(FORMULAHANDLE* formula) {
  if (*formula == 0) return;
  OSMemFree(*formula);
  *formula = 0;
}

void CloseDatabase(ScanRequest* request) {
  QDXDbClose(request->dbHandle);
  request->dbHandle = 0;
}

}  // namespace

STATUS ScanDb(ScanRequest* request) {
  FORMULAHANDLE formula = 0;
  STATUS result = NOERROR;
  InitializeListHeader(&DbList);

  if (CompileSelection(&formula, &result) != NOERROR) {
    ReleaseFormula(&formula);
    CloseDatabase(request);
    return result;
  }
  uint32_t sizeKB = StartDatabase(request, &result);
  bool analysed =
      !(request->flags & kFlagSampling) || ChosenBySampling(request->percent);
  if (!analysed) {
    RecordSkipped(request, sizeKB);
  } else {
    RecordAnalysed(request, sizeKB);
    result = QDXSearch(request->dbHandle, formula, nullptr, SEARCH_SUMMARY,
                       NOTE_CLASS_DOCUMENT, nullptr, QDXSearchMatch, request,
                       nullptr);
    if (result != NOERROR) {
      MessageOut("Error: unable to search database.\n");
      ReleaseFormula(&formula);
      bt_destroy(&DbList);
      // The caller closes the database after a failed search.
      return ERR(result);
    }
  }
  ReportDatabase(request);
  ReleaseFormula(&formula);
  CloseDatabase(request);
  return result;
}
