/*
 * Appends one timestamped line per event to the file named by KAVEL_LOG, or to standard error when
 * that setting is unset or empty. When a status is given, its text and its ERR code follow the
 * event text. A count of the lines written lets the log-shutdown fault pass the first entry and
 * fail every later one.
 */
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/kavel_os.h"
#include "platform/kavel_runtime.h"
#include "platform/kavel_testing.h"

namespace {

int g_entriesWritten = 0;

bool InjectedLogFault() {
  if (KavelTestFaultOn("log")) return true;
  return KavelTestFaultOn("log-shutdown") && g_entriesWritten >= 1;
}

void FormatStamp(char* stamp, size_t size) {
  time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, size, "%Y-%m-%d %H:%M:%S", &local);
}

}  // namespace

extern "C" STATUS LogEventText(const char* text, HMODULE /*module*/,
                               STATUS additional, uint32_t /*reserved*/) {
  if (InjectedLogFault()) return ERR_LOG_WRITE;
  // One byte more than a path may have: a longer setting is refused, never
  // cut into the name of some other file.
  char logPath[KAVEL_MAXPATH + 2];
  bool toFile = OSGetEnvironmentString("KAVEL_LOG", logPath, KAVEL_MAXPATH + 1) &&
                logPath[0] != '\0';
  if (toFile && std::strlen(logPath) > KAVEL_MAXPATH) return ERR_LOG_WRITE;
  FILE* out = toFile ? std::fopen(logPath, "a") : stderr;
  if (out == nullptr) return ERR_LOG_WRITE;

  char stamp[32];
  FormatStamp(stamp, sizeof(stamp));
  int written;
  if (additional != NOERROR) {
    written = std::fprintf(out, "%s %s: %s (0x%x)\n", stamp, text,
                           KavelStatusText(additional), ERR(additional));
  } else {
    written = std::fprintf(out, "%s %s\n", stamp, text);
  }
  bool failed = written < 0 || std::fflush(out) != 0;
  // The log file is reopened and closed for each entry, and a failed close counts as a failed
  // write; stderr is only flushed.
  if (toFile && std::fclose(out) != 0) failed = true;
  if (failed) return ERR_LOG_WRITE;
  ++g_entriesWritten;
  return NOERROR;
}
