// Runs a program as a child process and collects what it printed.
#ifndef XAROEST_TESTS_SUPPORT_PROCESS_RUNNER_H_
#define XAROEST_TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xaroest_test {

struct ProcessResult {
  int exitCode = -1;  // 0..255, or -1 when killed by a signal
  int signal = 0;
  bool timedOut = false;  // killed after ProcessOptions::timeoutSeconds
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string workingDirectory;                       // empty: inherited
  std::map<std::string, std::optional<std::string>> env;  // nullopt: unset
  std::string input;                                  // standard input
  // Resource limits set in the child before it starts: {RLIMIT_*, value}.
  std::vector<std::pair<int, uint64_t>> limits;
  // The child is killed after this many seconds; 0 waits for ever.
  int timeoutSeconds = 0;
  // Descriptors (0, 1, 2) the child starts with closed.
  std::vector<int> closedDescriptors;
  // Standard output goes to this file instead of being collected.
  std::string stdoutPath;
  // Standard error is a terminal (a pseudo-terminal whose output is
  // collected as `err`).
  bool stderrTerminal = false;
};

// argv[0] is the program path.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const ProcessOptions& options = {});

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SUPPORT_PROCESS_RUNNER_H_
