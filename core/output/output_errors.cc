#include "core/output/output_errors.h"
#include "core/output/shown_text.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reported;

void ReportOnce(const char* name) {
  for (const std::string& done : g_reported) {
    if (done == name) return;
  }
  g_reported.emplace_back(name);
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

void ResetOutputErrors() { g_reported.clear(); }
