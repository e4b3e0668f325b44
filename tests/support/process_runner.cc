/*
 * Runs a program as a child process with optional input text, captured or file-redirected output,
 * optionally a terminal for standard error, resource limits, a working directory, environment
 * changes and a timeout, and returns its output and how it ended. RunProcess creates the pipes and
 * forks; the child configures itself in ExecChild and calls execv, while the parent writes the
 * input, drains both output pipes until they close or the deadline passes, then reaps the child.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace xaroest_test {
namespace {

// Exit codes tell setup failures apart: 126 when the output file cannot be opened or chdir fails,
// 125 when a limit cannot be set, 127 when execv returns. _exit keeps the forked copy from running
// the test process's exit handlers.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const ProcessOptions& options, int in, int out,
                            int err) {
  dup2(in, 0);
  if (!options.stdoutPath.empty()) {
    int file = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) _exit(126);
    dup2(file, 1);
    close(file);
  } else {
    dup2(out, 1);
  }
  dup2(err, 2);
  for (int fd : options.closedDescriptors) close(fd);
  for (const auto& [resource, value] : options.limits) {
    // Soft and hard limits are both set to the same value.
    rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (setrlimit(resource, &limit) != 0) _exit(125);
  }
  if (!options.workingDirectory.empty() &&
      chdir(options.workingDirectory.c_str()) != 0) {
    _exit(126);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Returns false when the deadline passed first.
bool DrainPipes(int outFd, int errFd, int timeoutSeconds, ProcessResult* result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result->out, &result->err};
  int open = 2;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(timeoutSeconds);
  // Loops until both pipes reach end of file; a timeoutSeconds of zero or less makes poll wait
  // without limit, and on expiry the remaining read ends are closed and false is returned.
  while (open > 0) {
    int wait = -1;
    if (timeoutSeconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        for (pollfd& fd : fds) {
          if (fd.fd >= 0) close(fd.fd);
        }
        return false;
      }
      wait = static_cast<int>(left.count());
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) break;
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // A read of zero or an error retires that pipe.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const ProcessOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.stderrTerminal) {
    // errPipe[0] reads what the child writes to the terminal errPipe[1].
    if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
  } else if (pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    ExecChild(argv, options, inPipe[0], outPipe[1], errPipe[1]);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!options.input.empty()) {
    ssize_t ignored = write(inPipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  // Closing the write end lets the child see end of file on standard input.
  close(inPipe[1]);

  ProcessResult result;
  if (!DrainPipes(outPipe[0], errPipe[0], options.timeoutSeconds, &result)) {
    // waitpid below still reaps the killed child, so a timed-out run also reports the kill signal
    // in result.signal.
    kill(pid, SIGKILL);
    result.timedOut = true;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace xaroest_test
