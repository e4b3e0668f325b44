/*
 * Tracks a run's output failures in the run's outcome: write and close errors on named files, each
 * reported on the console once, and the first run failure noted. Standard output is checked apart,
 * with its error going to standard error.
 */
#include "core/output/output_errors.h"

#include <string>
#include <vector>

#include "core/output/console_output.h"
#include "core/output/run_state.h"
#include "core/output/shown_text.h"

namespace {

// Set once when the process starts, before any run.
bool g_standardOutputClosedAtStart = false;

void ReportOnce(const char* name) {
  // A linear search by name keeps one console line per file, however often its writes fail.
  std::vector<std::string>& reported = TheRun().outcome.writeErrors;
  for (const std::string& done : reported) {
    if (done == name) return;
  }
  reported.emplace_back(name);
  ConsoleOut("Error writing file %s\n", ShownText(name).c_str());
}

}  // namespace

bool CheckOutputFile(FILE* stream, const char* name) {
  if (stream == nullptr) return true;
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return true;
  ReportOnce(name);
  return false;
}

bool CloseOutputFile(FILE** stream, const char* name) {
  if (*stream == nullptr) return true;
  bool ok = CheckOutputFile(*stream, name);
  // A close error is reported only when the flush check passed, so a file already reported gets no
  // second line.
  if (std::fclose(*stream) != 0 && ok) {
    ReportOnce(name);
    ok = false;
  }
  *stream = nullptr;
  return ok;
}

bool OutputWriteFailed() { return !TheRun().outcome.writeErrors.empty(); }

void NoteRunFailure(STATUS status) {
  STATUS& failure = TheRun().outcome.failure;
  if (failure == NOERROR) failure = status;
}

STATUS RunFailure() {
  const STATUS failure = TheRun().outcome.failure;
  if (failure == NOERROR && OutputWriteFailed()) return ERR_FILE_ACCESS;
  return failure;
}

void MarkStandardOutputClosedAtStart() { g_standardOutputClosedAtStart = true; }

bool CheckStandardOutput() {
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  // A clean flush still fails when standard output was closed at start, since nothing written to
  // it reached anyone.
  if (written && !g_standardOutputClosedAtStart) return true;
  std::fputs("Error writing standard output\n", stderr);
  return false;
}
