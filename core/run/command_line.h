// Reading the estimator's command line.
#ifndef XAROEST_CORE_RUN_COMMAND_LINE_H_
#define XAROEST_CORE_RUN_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "core/stats/stats.h"

inline constexpr int kPathArgumentMax = 256;

enum class CommandLineEnd {
  kRunMode,    // all arguments read: print the banner and run a mode
  kAtFooter,   // help shown: write the FOOTR record, then close
  kAtClosing,  // an input file could not be opened: close at once
};

struct CommandLine {
  char path[kPathArgumentMax + 1];  // the path argument, empty when none
  bool pathTooLong;  // the path argument did not fit: `path` holds its start
  STATUS status;                    // the last status an option set
  // With -a: every capture named, -a files and other arguments alike, in
  // the order given; more than one are analysed together.
  std::vector<std::string> captures;
  // --fleet RUN: the fleet run whose servers streamed into ClickHouse.
  std::string fleetRun;
  bool jsonToStandardOutput = false;  // -j -
  bool fullHelp = false;  // --help
  bool version = false;   // --version
};

// Reads arguments 1..argc-1, setting request->flags and request->percent
// and opening the files their options name.
CommandLineEnd ReadCommandLine(int argc, char** argv, ScanRequest* request,
                               CommandLine* line);

#endif  // XAROEST_CORE_RUN_COMMAND_LINE_H_
