#include "core/scan/enumeration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/run/console_output.h"
#include "core/run/output_errors.h"
#include "core/run/run_globals.h"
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

// One line of the list at a time, however long it is.
class ListLine {
 public:
  ~ListLine() { std::free(text_); }
  // The next line, line end included; null at the end of the file.
  char* Read(FILE* stream) {
    return getline(&text_, &capacity_, stream) < 0 ? nullptr : text_;
  }

 private:
  char* text_ = nullptr;
  size_t capacity_ = 0;
};

// A list line too long for the path field is one failed database, never
// several pieces opened as paths.
STATUS ProcessListedDatabase(ScanRequest* request, const char* path) {
  if (std::strlen(path) > static_cast<size_t>(kRequestPathMax)) {
    MessageOut("Error opening database %s: 0x%x\n", path, ERR_PATH_TOO_LONG);
    return ERR_PATH_TOO_LONG;
  }
  CopyBounded(request->dbPath, path, sizeof(request->dbPath));
  return PerformRequest(request);
}

}  // namespace

STATUS PerformRequest(ScanRequest* request) {
  STATUS status = QDXDbOpenExtended(request->dbPath, kOpenOptions, 0, nullptr,
                                    &request->dbHandle, nullptr, nullptr);
  if (status != NOERROR) {
    MessageOut("Error opening database %s: 0x%x\n", request->dbPath,
               ERR(status));
    request->dbHandle = 0;
    return status;
  }
  STATUS result = ScanDb(request);
  if (request->dbHandle != 0) {
    QDXDbClose(request->dbHandle);
    request->dbHandle = 0;
  }
  return result;
}

STATUS ProcessDatabases(ScanRequest* request) {
  ListLine line;
  while (char* text = line.Read(IndirectFileFD)) {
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
