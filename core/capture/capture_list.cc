// A capture list names one capture file per line; every file is replayed
// into the same run-wide statistics, so repeats are found across servers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/capture/capture_reader.h"
#include "core/output/input_file.h"
#include "core/output/list_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/progress.h"
#include "core/output/run_completeness.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "platform/kavel_os.h"

namespace {

STATUS ReadListedCaptureFile(ScanRequest* request, const char* name) {
  STATUS status = OSPathNetConstruct(nullptr, nullptr, name, tmp_inputfileAbs,
                                     sizeof(tmp_inputfileAbs));
  if (status != NOERROR) {
    // A name too long for the path field is refused, never cut.
    std::printf("Unable to open file %s\n", ShownText(name).c_str());
    NoteUnread(UnreadKind::kCapture, name, status);
    return status;
  }
  tmp_InputFileFD = OpenInputFile(tmp_inputfileAbs, "rb");
  if (tmp_InputFileFD == nullptr) {
    std::printf("Unable to open file %s\n", ShownText(tmp_inputfileAbs).c_str());
    NoteUnread(UnreadKind::kCapture, tmp_inputfileAbs, ERR_FILE_NOT_FOUND);
    return status;
  }
  status = ReadRecords(request, tmp_InputFileFD, tmp_inputfileAbs);
  std::fclose(tmp_InputFileFD);
  tmp_InputFileFD = nullptr;
  return status;
}

}  // namespace

STATUS ReadCaptureList(ScanRequest* request) {
  STATUS status = 0;
  ListLineReader buffer;
  size_t length = 0;
  while (!OutOfMemory()) {
    char* line = buffer.Read(InputFileFD, &length);
    if (line == nullptr) break;
    // An empty line ends the list.
    if (length <= 1) break;
    if (!EndLine(line, length)) break;
    status = ReadListedCaptureFile(request, line);
    AddProgress(1, 0);
  }
  return status;
}
