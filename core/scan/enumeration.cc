#include "core/scan/enumeration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/list_line_reader.h"
#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/scan/database_handle.h"
#include "core/scan/db_scan.h"
#include "platform/kavel.h"

namespace {

constexpr uint16_t kOpenOptions = 4;
constexpr uint16_t kSummaryValueLength = 256;

// After each database: the report file is flushed, and a failed write on
// the report or capture file is reported at once.
void FinishDatabase(STATUS result) {
  CheckOutputFile(RedirectFD, filenameAbs);
  CheckOutputFile(DatafileFD, datafileAbs);
  if (result != NOERROR) DSI.dbErrors += 1;
}

// A list line too long for the path field is one failed database, never
// several pieces opened as paths.
STATUS ProcessListedDatabase(ScanRequest* request, const char* path) {
  if (std::strlen(path) > static_cast<size_t>(kRequestPathMax)) {
    MessageOut("Error opening database %s: 0x%x\n", ShownText(path).c_str(),
               ERR_PATH_TOO_LONG);
    return ERR_PATH_TOO_LONG;
  }
  CopyBounded(request->dbPath, path, sizeof(request->dbPath));
  return PerformRequest(request);
}

}  // namespace

STATUS PerformRequest(ScanRequest* request) {
  ScopedDatabase database(&request->dbHandle);
  STATUS status = QDXDbOpenExtended(request->dbPath, kOpenOptions, 0, nullptr,
                                    &request->dbHandle, nullptr, nullptr);
  if (status != NOERROR) {
    MessageOut("Error opening database %s: 0x%x\n",
               ShownText(request->dbPath).c_str(),
               ERR(status));
    request->dbHandle = 0;  // a failed open leaves nothing to close
    return status;
  }
  return ScanDb(request);
}

STATUS ProcessDatabases(ScanRequest* request) {
  ListLineReader lines;
  size_t read = 0;
  while (char* text = lines.Read(IndirectFileFD, &read)) {
    // An empty line, or a last line of one character, ends the list. The
    // text ends at a zero byte, as a path does.
    size_t length = std::strlen(text);
    if (length <= 1) break;
    if (text[length - 1] == '\n') text[length - 1] = '\0';
    FinishDatabase(ProcessListedDatabase(request, text));
  }
  return NOERROR;
}

STATUS DirSearchMatch(void* parameter, const MatchRecord* match) {
  auto* request = static_cast<ScanRequest*>(parameter);
  const auto* summary =
      reinterpret_cast<const uint8_t*>(match) + MATCH_RECORD_SIZE;
  if (!QDXGetSummaryValue(summary, "$Path", request->dbPath,
                          kSummaryValueLength)) {
    return NOERROR;
  }
  FinishDatabase(PerformRequest(request));
  return NOERROR;
}
