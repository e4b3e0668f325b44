/*
 * Routes the program's text to the console and to the report file (RedirectFD), keeping the
 * progress line intact and honouring quiet mode. Console text goes through WriteConsoleText, which
 * clears the progress line, prints and then redraws it. Report text goes through WriteReportText:
 * to the file when one is open, otherwise to the console unless the run is quiet. The public line
 * functions differ in which of these paths they take under quiet mode and redirection. Each one
 * formats printf-style text first, so text longer than 256 bytes still arrives whole when memory
 * allows. The banner, footer, help and version are printed here too.
 */
#include "core/output/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/build_id.h"
#include "core/output/progress.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"

namespace {

// Holds 255 characters and the terminating NUL; longer text is formatted a second time into a heap
// buffer.
constexpr int kMessageBuffer = 256;
constexpr const char* kBannerFormat =
    "\nOrvane Tessary XARO Estimator, Version %d.%d\n";
// Ends in a newline of its own; the console copy gets a second from puts.
constexpr const char* kRightsLine =
    "(c) Copyright 2026 Orvane Tessary. All rights reserved.\n";

// Set by SetQuiet and read by the output functions to decide whether the console gets the text.
bool g_quiet = false;

int WriteConsoleText(const char* text) {
  // Empty text returns at once, so the progress line is neither cleared nor redrawn, and
  // strlen(text) - 1 never indexes before the text.
  if (*text == '\0') return 0;
  ClearProgressLine();
  const int written = std::printf("%s", text);
  // RedrawProgressLine is told whether the text ended its line.
  RedrawProgressLine(text[std::strlen(text) - 1] == '\n');
  return written;
}

int WriteReportText(const char* text) {
  // When a report file is open, report text goes there even in a quiet run, and the result is
  // fputs's: non-negative, or EOF on failure.
  if (RedirectFD != nullptr) return std::fputs(text, RedirectFD);
  // A quiet run keeps the report off the console.
  if (g_quiet) return static_cast<int>(std::strlen(text));
  return WriteConsoleText(text);
}

// The formatted text of a printf-style call.
std::string Formatted(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  // This first vsnprintf only measures and uses up the arguments, so the copy is needed for the
  // second pass.
  const int needed = std::vsnprintf(nullptr, 0, format, arguments);
  std::string text;
  // A negative result (a format error) or zero leaves the text empty.
  if (needed > 0) {
    // One byte more is reserved for vsnprintf's NUL, which pop_back drops again: "ab" gives needed
    // 2, size 3, then size 2.
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
  }
  va_end(again);
  return text;
}

void ToConsoleAndReport(const std::string& text) {
  WriteConsoleText(text.c_str());
  // The console copy is written even in a quiet run.
  if (RedirectFD != nullptr) std::fputs(text.c_str(), RedirectFD);
}

// Formats into a buffer of its own and hands the text to `write`.
int WriteFormatted(int (*write)(const char*), const char* format, va_list args) {
  char buffer[kMessageBuffer];
  va_list again;
  va_copy(again, args);
  // needed is the full formatted length, even when the buffer cut the text short.
  int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (needed < 0) {
    va_end(again);
    return needed;
  }
  // A needed of 255 fits with its NUL; 256 or more does not.
  if (needed < kMessageBuffer) {
    va_end(again);
    return write(buffer);
  }
  // A long database path must reach the report whole.
  std::unique_ptr<char[]> whole(new (std::nothrow) char[needed + 1]);
  if (!whole) {
    va_end(again);
    // If the allocation fails, the first 255 characters already in the buffer are written rather
    // than nothing.
    return write(buffer);
  }
  // The second pass uses the copy, because args was used up by the first.
  std::vsnprintf(whole.get(), static_cast<size_t>(needed) + 1, format, again);
  va_end(again);
  return write(whole.get());
}

}  // namespace

void SetQuiet(bool quiet) { g_quiet = quiet; }

bool Quiet() { return g_quiet; }

void WarningLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Formatted(format, arguments);
  va_end(arguments);
  // Warnings reach the console, and the report file when one is open, whatever the quiet setting.
  ToConsoleAndReport(text);
}

void NoticeLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Formatted(format, arguments);
  va_end(arguments);
  // A quiet run keeps notices off the console but still writes them to the report file.
  if (!g_quiet) {
    ToConsoleAndReport(text);
  } else if (RedirectFD != nullptr) {
    std::fputs(text.c_str(), RedirectFD);
  }
}

void ErrorLineOut(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Formatted(format, arguments);
  va_end(arguments);
  // In a quiet run an error goes to the console and the report file; otherwise it takes the report
  // path, which writes only to the file when one is open.
  if (g_quiet) {
    ToConsoleAndReport(text);
  } else {
    // Passing "%s" keeps a % in the already formatted text from being read as a conversion.
    MessageOut("%s", text.c_str());
  }
}

int MessageOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = WriteFormatted(WriteReportText, format, args);
  va_end(args);
  return result;
}

int MessageText(const char* text, size_t length) {
  // Without a report file, length is unused and text is written up to its NUL, so text must be
  // NUL-terminated here; with one, exactly length bytes are written.
  if (RedirectFD == nullptr) return WriteReportText(text);
  return std::fwrite(text, 1, length, RedirectFD) == length ? static_cast<int>(length) : EOF;
}

int MessageLine(const char* line) {
  char buffer[kMessageBuffer];
  const size_t length = std::strlen(line);
  // The newline and the NUL need two bytes, so lines of up to 254 characters use the stack buffer,
  // and longer ones go through MessageOut, which allocates.
  if (length + 2 > sizeof(buffer)) return MessageOut("%s\n", line);
  std::memcpy(buffer, line, length);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  return WriteReportText(buffer);
}

int ConsoleOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Console only: a quiet run does not hold this text back.
  const int result = WriteFormatted(WriteConsoleText, format, args);
  va_end(args);
  return result;
}

void PrintHeader() {
  // The console gets its own banner only when the report goes to a file; without one, and not
  // quiet, the MessageOut calls below already show it there.
  if (RedirectFD != nullptr && !g_quiet) {
    std::printf(kBannerFormat, kVersionMajor, kVersionMinor);
    std::puts(kRightsLine);
    std::printf("\tWriting output to file %s\n\n", ShownText(filenameAbs).c_str());
  }
  if (DatafileFD != nullptr && !g_quiet) {
    std::printf("Writing attachment data to file, %s, for post processing\n",
                ShownText(datafileAbs).c_str());
  }
  // The banner also opens the report itself: in the file when one is open, otherwise on the
  // console unless the run is quiet.
  MessageOut(kBannerFormat, kVersionMajor, kVersionMinor);
  MessageOut("%s", kRightsLine);
}

void PrintFooter() {
  // Printed straight to stdout, and only when a report file was opened and the run is not quiet.
  if (reportFileOpened && !g_quiet) std::puts("\t\nOrvane XARO Estimator Complete.\n");
}

void DisplayHelp() {
  // The short help takes the report path, so with a report file open it lands there, after the
  // banner.
  PrintHeader();
  MessageOut("\nxaroest <directory or filename> [OPTIONS]\n");
  MessageOut("    -a <filename>   Analyze .csv file created with the -c option.\n");
  MessageOut("                    If the file ext is .ind then file is a list of .csv files.\n");
  MessageOut("    -c              Output attachment data to a .csv file to be analyzed later.\n");
  MessageOut("    -h              Display this message.\n");
  MessageOut("    -i <filename>   Process a text file containing a list of databases.\n");
  MessageOut("    -o <filename>   Output to file.\n");
  MessageOut("    -p <percent>    Estimate the estimate, analyzing a percentage of databases.\n");
  MessageOut("                    %d%% is the default.\n", 50);
  MessageOut("    -v              Verbose, display's file information.\n");
  MessageOut("\nNote: Default input path is data directory.\n");
  MessageOut("\n");
}

void DisplayVersion() {
  // Printed to stdout directly, whatever the quiet and report settings.
  std::printf("xaroest %d.%d (build %s)\n", kVersionMajor, kVersionMinor, kBuildId);
}

void DisplayFullHelp() {
  // The full help goes to stdout directly, bypassing both the report file and quiet mode.
  std::printf(
      "xaroest %d.%d: what the XARO store would save on this server.\n"
      "\n"
      "Usage: xaroest [PATH] [OPTIONS]\n"
      "  PATH            a directory (every *.qdx below it) or one database; relative\n"
      "                  paths start at the data directory (KAVEL_DATA); default: all of it\n"
      "  -a FILE         analyse a capture made with -c; a list of captures (one per\n"
      "                  line) when it is not a capture and its name contains .ind;\n"
      "                  several -a files and other arguments are analysed together\n"
      "  -c              also write a capture file XAROEST_<date>_<time>.csv here\n"
      "  -h              the short help\n"
      "  -i FILE         scan the databases listed in FILE, one per line\n"
      "  -j FILE         also write the run record (JSON); -j - writes it to standard\n"
      "                  output when the report goes to a file (-o)\n"
      "  -o FILE         write the report to FILE\n"
      "  -p [PERCENT]    analyse that share of the databases (1 to 100, default 50) and\n"
      "                  estimate the whole server from it\n"
      "  -q              quiet console: only warnings, errors and the closing lines\n"
      "  -v              list every distinct attachment\n"
      "  -Z              leave out the histogram\n"
      "  --html FILE     also write the run's figures as one HTML page (inline charts,\n"
      "                  nothing fetched from elsewhere)\n"
      "  --fleet RUN     report the fleet run RUN that servers streamed into the\n"
      "                  ClickHouse server XAROEST_CLICKHOUSE while capturing\n"
      "  --help          this help\n"
      "  --version       the version and the build\n"
      "\n"
      "Settings (environment, or NAME=VALUE lines of the KAVEL_INI file):\n"
      "  KAVEL_DATA                  the server's data directory\n"
      "  KAVEL_INI                   a settings file\n"
      "  KAVEL_LOG                   the server log (default: standard error)\n"
      "  XAROEST_PROGRESS            1 or 0: the progress line on or off\n"
      "  XAROEST_SAMPLE_SEED         a number: -p draws another sample\n"
      "  XAROEST_BUCKETS             ten sizes in KB: the histogram's bounds\n"
      "  XAROEST_CLICKHOUSE          a ClickHouse HTTP address: -a keeps its accounting there\n"
      "  XAROEST_CLICKHOUSE_KEEP     1 keeps the run's tables\n"
      "  XAROEST_CLICKHOUSE_RUN      the run's id in its table names\n"
      "  XAROEST_CLICKHOUSE_CLUSTER  a cluster of the server's configuration\n"
      "  XAROEST_CLICKHOUSE_SHARDS   the HTTP addresses of its servers\n"
      "  XAROEST_CLICKHOUSE_CONNECT_SECONDS  seconds to connect (10)\n"
      "  XAROEST_CLICKHOUSE_SILENT_SECONDS   seconds a silent request is waited on (60)\n"
      "  XAROEST_CLICKHOUSE_STREAM   1: -c also streams into the fleet run XAROEST_CLICKHOUSE_RUN\n"
      "  XAROEST_SERVER_NAME         this server's name in a fleet run (default: the host name)\n"
      "\n"
      "Cost: about 20 bytes of memory per distinct attachment (more with -v, which keeps\n"
      "names); only the databases' metadata is read, 0.3 to 0.5 s per million\n"
      "attachments from the page cache. On a busy server: nice -n 19 ionice -c3 xaroest\n"
      "..., or -p 10 to read a tenth of the databases.\n"
      "\n"
      "Exit codes: 0 complete; 1 failed; 2 could not start, or a setting could not be\n"
      "used; 3 complete but part of what was asked could not be read; 130 and 143\n"
      "stopped by SIGINT and SIGTERM.\n",
      kVersionMajor, kVersionMinor);
}
