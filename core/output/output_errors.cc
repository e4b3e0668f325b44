#include "core/output/output_errors.h"

#include <string>
#include <vector>

#include "core/output/progress.h"
#include "core/output/shown_text.h"

namespace {

std::vector<std::string> g_reported;
STATUS g_runFailure = NOERROR;
bool g_standardOutputClosedAtStart = false;

void ReportOnce(const char* name) {
  for (const std::string& done : g_reported) {
    if (done == name) return;
  }
  g_reported.emplace_back(name);
  ClearProgressLine();
  std::printf("Error writing file %s\n", ShownText(name).c_str());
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
  if (std::fclose(*stream) != 0 && ok) {
    ReportOnce(name);
    ok = false;
  }
  *stream = nullptr;
  return ok;
}

bool OutputWriteFailed() { return !g_reported.empty(); }

void NoteRunFailure(STATUS status) {
  if (g_runFailure == NOERROR) g_runFailure = status;
}

STATUS RunFailure() {
  if (g_runFailure == NOERROR && OutputWriteFailed()) return ERR_FILE_ACCESS;
  return g_runFailure;
}

void MarkStandardOutputClosedAtStart() { g_standardOutputClosedAtStart = true; }

bool CheckStandardOutput() {
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written && !g_standardOutputClosedAtStart) return true;
  std::fputs("Error writing standard output\n", stderr);
  return false;
}

void ResetOutputErrors() {
  g_reported.clear();
  g_runFailure = NOERROR;
}
