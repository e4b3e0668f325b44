#include "core/scan/db_scan.h"

#include <cstdio>
#include <cstdlib>

#include "core/output/console_output.h"
#include "core/output/error_lines.h"
#include "core/output/out_of_memory.h"
#include "core/output/stop_signal.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/report/db_report.h"
#include "core/scan/attachment_extraction.h"
#include "core/stats/attachment_tree.h"
#include "core/store/run_accounting.h"
#include "platform/kavel.h"

namespace {

constexpr char kSelection[] = "@Attachments";
constexpr uint16_t kSelectionLength = sizeof(kSelection) - 1;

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

// The console, not the report channel: the report is in the file.
void ShowProgress(const ScanRequest* request) {
  if (RedirectFD != nullptr && !Quiet()) {
    ConsoleOut("Processing %s\n", ShownText(request->dbPath).c_str());
  }
}

// One draw of the C library's generator per database, reduced on its low
// 16 bits.
bool ChosenBySampling(uint16_t percent) {
  totaldbs += 1;
  uint16_t drawn = static_cast<uint16_t>(std::rand());
  uint16_t value = static_cast<uint16_t>(drawn % 100 + 1);
  return value <= percent;
}

void ReleaseFormula(FORMULAHANDLE* formula) {
  if (*formula == 0) return;
  OSMemFree(*formula);
  *formula = 0;
}

}  // namespace

STATUS ScanDb(ScanRequest* request) {
  FORMULAHANDLE formula = 0;
  STATUS result = NOERROR;
  InitializeListHeader(&DbList);

  if (CompileSelection(&formula, &result) != NOERROR) {
    ReleaseFormula(&formula);
    return result;
  }
  const uint32_t sizeKB = SizeDatabase(request->dbPath, &result);
  ShowProgress(request);
  const bool analysed =
      !(request->flags & kFlagSampling) || ChosenBySampling(request->percent);
  AccountDatabase(&DbList, request->dbPath, sizeKB, analysed ? 1 : 0);
  if (analysed) {
    result = QDXSearch(request->dbHandle, formula, nullptr, SEARCH_SUMMARY,
                       NOTE_CLASS_DOCUMENT, nullptr, QDXSearchMatch, request,
                       nullptr);
    // The library's own ERR_NO_MEMORY is this database's: it could not be
    // held, and fails alone. Only the run's accounting ends the run.
    if (OutOfMemory()) {
      ReleaseFormula(&formula);
      bt_destroy(&DbList);
      return ERR_NO_MEMORY;
    }
    if (result != NOERROR && result != kStoppedBySignal) {
      PrintSearchError(request->dbPath, result);
      // What the search found still counts run-wide, and so in the sample,
      // as it does when the capture of this scan is analysed.
      EndAccountedDatabase(DbList);
      ReleaseFormula(&formula);
      bt_destroy(&DbList);
      return ERR(result);
    }
  }
  CloseDatabaseReport(&DbList, request->flags);
  EndAccountedDatabase(DbList);
  ReleaseFormula(&formula);
  return result;
}
