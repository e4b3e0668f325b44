#include "core/output/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/output/progress.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"

namespace {

constexpr int kMessageBuffer = 256;
constexpr const char* kBannerFormat =
    "\nOrvane Tessary XARO Estimator, Version %d.%d\n";
// Ends in a newline of its own; the console copy gets a second from puts.
constexpr const char* kRightsLine =
    "(c) Copyright 2026 Orvane Tessary. All rights reserved.\n";

int WriteReportText(const char* text) {
  if (RedirectFD == nullptr) ClearProgressLine();
  if (RedirectFD != nullptr) return std::fputs(text, RedirectFD);
  return std::printf("%s", text);
}

}  // namespace

void NoticeLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int needed = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (needed < 0) return;
  std::unique_ptr<char[]> text(new char[static_cast<size_t>(needed) + 1]);
  va_start(arguments, format);
  std::vsnprintf(text.get(), static_cast<size_t>(needed) + 1, format, arguments);
  va_end(arguments);
  ClearProgressLine();
  std::fputs(text.get(), stdout);
  if (RedirectFD != nullptr) std::fputs(text.get(), RedirectFD);
}

int MessageOut(const char* format, ...) {
  char buffer[kMessageBuffer];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return needed;
  }
  if (needed < kMessageBuffer) {
    va_end(again);
    return WriteReportText(buffer);
  }
  // A long database path must reach the report whole.
  std::unique_ptr<char[]> whole(new (std::nothrow) char[needed + 1]);
  if (!whole) {
    va_end(again);
    return WriteReportText(buffer);
  }
  std::vsnprintf(whole.get(), static_cast<size_t>(needed) + 1, format, again);
  va_end(again);
  return WriteReportText(whole.get());
}

void PrintHeader() {
  if (RedirectFD != nullptr) {
    std::printf(kBannerFormat, kVersionMajor, kVersionMinor);
    std::puts(kRightsLine);
    std::printf("\tWriting output to file %s\n\n", ShownText(filenameAbs).c_str());
  }
  if (DatafileFD != nullptr) {
    std::printf("Writing attachment data to file, %s, for post processing\n",
                ShownText(datafileAbs).c_str());
  }
  MessageOut(kBannerFormat, kVersionMajor, kVersionMinor);
  MessageOut("%s", kRightsLine);
}

void PrintFooter() {
  if (reportFileOpened) std::puts("\t\nOrvane XARO Estimator Complete.\n");
}

void DisplayHelp() {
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
