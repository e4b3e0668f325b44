// A capture list names one capture file per line; every file is replayed
// into the same run-wide statistics, so repeats are found across servers.
// Several captures given on the command line are read the same way.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/capture/capture_reader.h"
#include "core/output/console_output.h"
#include "core/output/input_file.h"
#include "core/output/list_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/progress.h"
#include "core/store/run_accounting.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/output/stop_signal.h"
#include "platform/kavel_os.h"

namespace {

// Every record starts with one of these tags, the capture's HEADR first.
constexpr const char* kRecordTags[] = {"HEADR*", "DBASE*", "ATTMT*", "FOOTR*"};

bool StartsWithRecordTag(const char* text) {
  for (const char* tag : kRecordTags) {
    if (std::strncmp(text, tag, std::strlen(tag)) == 0) return true;
  }
  return false;
}

// The first line of `stream`, which is read again from its start; false
// when it cannot be had (a pipe cannot be read twice).
bool PeekFirstLine(FILE* stream, char* line, size_t size) {
  const long start = std::ftell(stream);
  if (start < 0) return false;
  const bool read = std::fgets(line, static_cast<int>(size), stream) != nullptr;
  std::clearerr(stream);
  return std::fseek(stream, start, SEEK_SET) == 0 && read;
}

STATUS ReadListedCaptureFile(ScanRequest* request, const char* name) {
  STATUS status = OSPathNetConstruct(nullptr, nullptr, name, tmp_inputfileAbs,
                                     sizeof(tmp_inputfileAbs));
  if (status != NOERROR) {
    // A name too long for the path field is refused, never cut.
    PrintUnableToOpen(name, "the name is too long for its field");
    NoteUnread(UnreadKind::kCapture, name, status);
    return status;
  }
  tmp_InputFileFD = OpenInputFile(tmp_inputfileAbs, "rb");
  if (tmp_InputFileFD == nullptr) {
    PrintUnableToOpen(tmp_inputfileAbs, OpenFailureReason(errno));
    NoteUnread(UnreadKind::kCapture, tmp_inputfileAbs, ERR_FILE_NOT_FOUND);
    return status;
  }
  BeginSourceSavings(name);
  status = ReadRecords(request, tmp_InputFileFD, tmp_inputfileAbs);
  EndSourceSavings();
  std::fclose(tmp_InputFileFD);
  tmp_InputFileFD = nullptr;
  return status;
}

STATUS ReadListLines(ScanRequest* request, FILE* list, const char* listName) {
  STATUS status = 0;
  ListLineReader buffer;
  size_t length = 0;
  for (uint64_t number = 1; !OutOfMemory() && !StopRequested(); ++number) {
    char* line = buffer.Read(list, &length);
    if (line == nullptr) break;
    // An empty line ends the list.
    if (length <= 1 || !EndLine(line, length)) {
      WarnAboutLinesAfterTheEnd(list, listName, number);
      break;
    }
    status = ReadListedCaptureFile(request, line);
    AddProgress(1, 0);
  }
  return status;
}

}  // namespace

CaptureKind CaptureKindOf(FILE* stream, const char* name) {
  char first[64] = "";
  if (PeekFirstLine(stream, first, sizeof(first)) && StartsWithRecordTag(first)) {
    return CaptureKind::kCapture;
  }
  if (std::strstr(name, ".ind") != nullptr) return CaptureKind::kList;
  // Not a capture by its first line: a first line naming a .csv file makes
  // it a list under another name.
  const char* end = std::strpbrk(first, "\r\n");
  const size_t length = end != nullptr ? static_cast<size_t>(end - first) : std::strlen(first);
  if (length > 4 && std::strncmp(first + length - 4, ".csv", 4) == 0) {
    return CaptureKind::kListMisnamed;
  }
  return CaptureKind::kCapture;
}

STATUS ReadCaptureList(ScanRequest* request) {
  return ReadListLines(request, InputFileFD, inputfileAbs);
}

STATUS ReadCaptureFiles(ScanRequest* request, const std::vector<std::string>& names) {
  STATUS status = 0;
  for (const std::string& name : names) {
    if (OutOfMemory() || StopRequested()) break;
    MessageOut("Analyzing input file name %s\n", ShownText(name.c_str()).c_str());
    FILE* opened = OpenInputFile(name.c_str(), "r");
    const bool list = opened != nullptr && CaptureKindOf(opened, name.c_str()) == CaptureKind::kList;
    if (list) {
      status = ReadListLines(request, opened, name.c_str());
      std::fclose(opened);
      continue;
    }
    if (opened != nullptr) std::fclose(opened);
    status = ReadListedCaptureFile(request, name.c_str());
    AddProgress(1, 0);
  }
  return status;
}
