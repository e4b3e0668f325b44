#include "core/scan/enumeration.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/output/console_output.h"
#include "core/output/error_lines.h"
#include "core/output/list_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/output_errors.h"
#include "core/output/progress.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/output/stop_signal.h"
#include "core/scan/database_handle.h"
#include "core/scan/db_scan.h"
#include "platform/kavel.h"

namespace {

constexpr uint16_t kOpenOptions = 4;
// The longest summary value the library can hand over: a path is read whole
// and refused when it does not fit, never cut.
constexpr uint16_t kSummaryValueLength = UINT16_MAX;

// After each database: the report file is flushed, and a failed write on
// the report or capture file is reported at once.
void FinishDatabase(STATUS result) {
  CheckOutputFile(RedirectFD, filenameAbs);
  CheckOutputFile(DatafileFD, datafileAbs);
  if (result != NOERROR && result != kStoppedBySignal && !OutOfMemory()) DSI.dbErrors += 1;
}

// Whether `path` (relative ones from the data directory, as the library
// takes them) is a folder: a directory search hands over a folder it
// cannot read, so that it fails like a database instead of vanishing.
bool IsFolder(const char* path) {
  std::string full = path;
  if (path[0] != '/') {
    char directory[KAVEL_MAXPATH + 1] = "";
    OSGetDataDirectory(directory);
    full = std::string(directory) + "/" + path;
  }
  struct stat st;
  return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A database that could not be read: the run is partial. A folder is said
// to be one, beside the error line, since a whole subtree is missing.
void NoteUnreadDatabase(const char* path, STATUS status) {
  if (!IsFolder(path)) {
    NoteUnread(UnreadKind::kDatabase, path, status);
    return;
  }
  NoteUnread(UnreadKind::kFolder, path, status);
  MessageOut("The folder %s was not searched: databases below it are missing from this "
             "report.\n",
             ShownText(path).c_str());
}

enum class LongPath { kShownWhole, kShownCut };

// A path too long for the path field is one failed database, never a cut
// path opened in its place. A list line is shown whole, as the
// administrator wrote it; a path from a directory walk, which can be
// thousands of characters deep, as much as the path field holds.
STATUS PerformRequestFor(ScanRequest* request, const char* path,
                         LongPath shown) {
  if (std::strlen(path) > static_cast<size_t>(kRequestPathMax)) {
    std::string text = path;
    if (shown == LongPath::kShownCut) {
      char cut[kRequestPathMax + 1];
      CopyBoundedText(cut, path, sizeof(cut));
      text = cut;
    }
    PrintOpenError(text.c_str(), ERR_PATH_TOO_LONG);
    NoteUnread(UnreadKind::kDatabase, text.c_str(), ERR_PATH_TOO_LONG);
    return ERR_PATH_TOO_LONG;
  }
  CopyBounded(request->dbPath, path, sizeof(request->dbPath));
  return PerformRequest(request);
}

}  // namespace

STATUS PerformRequest(ScanRequest* request) {
  // Cleared here too, so that a database that cannot be opened counts no
  // attachments of the one before it.
  InitializeListHeader(&DbList);
  ScopedDatabase database(&request->dbHandle);
  STATUS status = QDXDbOpenExtended(request->dbPath, kOpenOptions, 0, nullptr,
                                    &request->dbHandle, nullptr, nullptr);
  // A database the library cannot hold (ERR_NO_MEMORY, ERR_DB_TOO_LARGE)
  // fails alone, like a damaged one.
  if (status != NOERROR) {
    PrintOpenError(request->dbPath, status);
    NoteUnreadDatabase(request->dbPath, status);
    request->dbHandle = 0;  // a failed open leaves nothing to close
    return status;
  }
  status = ScanDb(request);
  if (status != NOERROR && status != kStoppedBySignal && !OutOfMemory()) {
    NoteUnread(UnreadKind::kDatabase, request->dbPath, status);
  }
  return status;
}

STATUS ProcessDatabases(ScanRequest* request) {
  StartProgress(ProgressUnit::kDatabases);
  const uint64_t listed = CountListLines(IndirectFileFD);
  NotePlannedDatabases(listed);
  if (ProgressShown()) SetProgressTotal(listed);
  ListLineReader lines;
  size_t read = 0;
  for (uint64_t number = 1; !OutOfMemory() && !StopRequested(); ++number) {
    char* text = lines.Read(IndirectFileFD, &read);
    if (text == nullptr) break;
    // An empty line, or a last line of one character, ends the list. The
    // text ends at a zero byte, as a path does.
    size_t length = std::strlen(text);
    if (length <= 1 || !EndLine(text, length)) {
      WarnAboutLinesAfterTheEnd(IndirectFileFD, indirectfileAbs, number);
      break;
    }
    FinishDatabase(PerformRequestFor(request, text, LongPath::kShownWhole));
    AddProgress(1, DbList.numFiles);
  }
  // The line stays up for the settling that follows (SettleRunWide).
  return NOERROR;
}

STATUS DirSearchMatch(void* parameter, const MatchRecord* match) {
  if (StopRequested()) return kStoppedBySignal;
  auto* request = static_cast<ScanRequest*>(parameter);
  const auto* summary =
      reinterpret_cast<const uint8_t*>(match) + MATCH_RECORD_SIZE;
  static char path[kSummaryValueLength];
  if (!QDXGetSummaryValue(summary, "$Path", path, kSummaryValueLength)) {
    return NOERROR;
  }
  char total[24];
  if (QDXGetSummaryValue(summary, "$Count", total, sizeof(total))) {
    NotePlannedDatabases(std::strtoull(total, nullptr, 10));
    if (ProgressShown()) SetProgressTotal(std::strtoull(total, nullptr, 10));
  }
  FinishDatabase(PerformRequestFor(request, path, LongPath::kShownCut));
  AddProgress(1, DbList.numFiles);
  if (OutOfMemory()) return ERR_NO_MEMORY;
  return StopRequested() ? kStoppedBySignal : NOERROR;
}
