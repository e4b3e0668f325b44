#include "core/run/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/output/list_line_reader.h"
#include "core/output/input_file.h"
#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "platform/kavel.h"

namespace {

struct PendingReport {
  int fd = -1;
  bool created = false;  // made by this run: removed again when refused
  std::string name;      // as typed, for the messages
};

// One output file of the run: where its path is built and where its stream
// goes once it is settled.
struct OutputFile {
  char* path;
  FILE** stream;
  bool* opened;  // set while the file is pending or open; may be null
  PendingReport pending;
};

// Each is pending only while the command line is read: it ends settled or
// abandoned.
OutputFile g_report{filenameAbs, &RedirectFD, &reportFileOpened, {}};
OutputFile g_json{jsonfileAbs, &JsonFD, nullptr, {}};
OutputFile g_html{htmlfileAbs, &HtmlFD, nullptr, {}};

// A report with -v runs to gigabytes: written a megabyte at a time, not in
// the default few kilobytes. One report file is open at a time.
void UseLargeBuffer(FILE* stream) {
  static char buffer[size_t{1} << 20];
  std::setvbuf(stream, buffer, _IOFBF, sizeof(buffer));
}

void Refuse(const std::string& name, const char* reason) {
  PrintUnableToOpen(name.c_str(), reason);
  NoteRunFailure(ERR_FILE_ACCESS);
}

void ClosePending(OutputFile* file, bool removeCreated) {
  if (file->pending.fd < 0) return;
  close(file->pending.fd);
  if (removeCreated && file->pending.created) unlink(file->path);
  file->pending = PendingReport{};
}

// The library's own open tells a database from any other file; a damaged
// or newer one is a database all the same.
bool HoldsDatabase(const char* path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }
  DBHANDLE handle = 0;
  STATUS status = QDXDbOpenExtended(absolute.c_str(), 0, 0, nullptr, &handle,
                                    nullptr, nullptr);
  if (handle != 0) QDXDbClose(handle);
  return status == NOERROR || status == ERR_DB_DAMAGED ||
         status == ERR_DB_VERSION;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStream(FILE* stream, const struct stat& report) {
  struct stat st;
  return stream != nullptr && fstat(fileno(stream), &st) == 0 &&
         SameFile(st, report);
}

// Whether any capture file the list names is the report file. The list is
// read from its start and left there again.
bool ListNamesFile(FILE* list, const struct stat& report) {
  long start = std::ftell(list);
  ListLineReader lines;
  size_t length = 0;
  bool found = false;
  while (char* line = lines.Read(list, &length)) {
    if (length <= 1) break;
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
      line[--length] = '\0';
    }
    char path[kFileNameField];
    struct stat st;
    if (OSPathNetConstruct(nullptr, nullptr, line, path, sizeof(path)) ==
            NOERROR &&
        stat(path, &st) == 0 && SameFile(st, report)) {
      found = true;
      break;
    }
  }
  std::clearerr(list);
  std::fseek(list, start, SEEK_SET);
  return found;
}

bool IsAnInput(const struct stat& report, uint16_t requestFlags) {
  if (IsStream(InputFileFD, report) || IsStream(IndirectFileFD, report)) {
    return true;
  }
  return (requestFlags & kFlagCaptureList) != 0 && InputFileFD != nullptr &&
         ListNamesFile(InputFileFD, report);
}

bool OpenOutputFile(OutputFile* file, const std::string& name) {
  ClosePending(file, false);
  if (HoldsDatabase(file->path)) {
    Refuse(name, "a database, which the estimator never writes");
    return false;
  }
  // Non-blocking, so that a FIFO without a reader cannot hold the run.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(file->path, flags | O_CREAT | O_EXCL, 0666);
  bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = open(file->path, flags);
  if (fd < 0) {
    Refuse(name, OpenFailureReason(errno));
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->pending = PendingReport{fd, created, name};
  if (file->opened != nullptr) *file->opened = true;
  return true;
}

bool SharesAFile(const struct stat& a, const OutputFile& other) {
  struct stat b;
  return other.pending.fd >= 0 && fstat(other.pending.fd, &b) == 0 &&
         SameFile(a, b);
}

// The server log: the file KAVEL_LOG names, else standard error.
bool IsTheLog(const struct stat& report) {
  char log[KAVEL_MAXPATH + 2] = "";
  struct stat st;
  if (OSGetEnvironmentString("KAVEL_LOG", log, KAVEL_MAXPATH + 1) && log[0] != '\0') {
    return stat(log, &st) == 0 && SameFile(st, report);
  }
  return fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, report);
}

// The output files still pending when one is settled: it must be none of
// them.
using PendingOthers = std::initializer_list<const OutputFile*>;

bool SharesAnyFile(const struct stat& st, PendingOthers others) {
  for (const OutputFile* other : others) {
    if (SharesAFile(st, *other)) return true;
  }
  return false;
}

// Why the pending file must not be written, or nullptr when it may be.
const char* Forbidden(const struct stat& st, uint16_t requestFlags, PendingOthers others) {
  if (IsTheLog(st)) return "the server log";
  if (IsStream(DatafileFD, st)) return "the capture file this run writes";
  if (IsAnInput(st, requestFlags) || SharesAnyFile(st, others)) {
    return "an input of this run, or another of its output files";
  }
  return nullptr;
}

void SettleOutputFile(OutputFile* file, uint16_t requestFlags, PendingOthers others) {
  if (file->pending.fd < 0) return;
  struct stat st {};
  const char* forbidden = fstat(file->pending.fd, &st) != 0
                              ? "a file whose kind cannot be told"
                              : Forbidden(st, requestFlags, others);
  if (forbidden != nullptr) {
    Refuse(file->pending.name, forbidden);
    // A file this run created is removed again, unless another output
    // still pending holds it.
    ClosePending(file, !SharesAnyFile(st, others));
    if (file->opened != nullptr) *file->opened = false;
    return;
  }
  if (S_ISREG(st.st_mode) && ftruncate(file->pending.fd, 0) != 0) {
    Refuse(file->pending.name, OpenFailureReason(errno));
    ClosePending(file, false);
    return;
  }
  FILE* stream = fdopen(file->pending.fd, "w");
  if (stream == nullptr) {
    Refuse(file->pending.name, OpenFailureReason(errno));
    ClosePending(file, false);
    return;
  }
  if (*file->stream != nullptr) std::fclose(*file->stream);
  if (file == &g_report) UseLargeBuffer(stream);
  *file->stream = stream;
  file->pending = PendingReport{};
}

}  // namespace

bool OpenReportFile(const std::string& name) {
  return OpenOutputFile(&g_report, name);
}

bool OpenJsonFile(const std::string& name) {
  const bool opened = OpenOutputFile(&g_json, name);
  if (opened) EnableRunRecord();
  return opened;
}

bool OpenHtmlFile(const std::string& name) {
  // The page renders the run record, which then keeps the databases too.
  const bool opened = OpenOutputFile(&g_html, name);
  if (opened) EnableRunRecord();
  return opened;
}

void SettleReportFile(uint16_t requestFlags) {
  // Each file is settled while the ones after it are still pending, so
  // that every two are compared.
  SettleOutputFile(&g_html, requestFlags, {&g_json, &g_report});
  SettleOutputFile(&g_json, requestFlags, {&g_report});
  SettleOutputFile(&g_report, requestFlags, {});
}

void AbandonReportFile() {
  ClosePending(&g_report, false);
  ClosePending(&g_json, false);
  ClosePending(&g_html, false);
}
