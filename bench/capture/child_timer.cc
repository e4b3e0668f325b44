/*
 * RunMeasured forks, the child sends its output to /dev/null and execs the command, and the
 * parent's wait4 collects that child's own usage. RunMeasuredTogether forks every command before
 * waiting for any, then sums CPU time, keeps the largest peak and times until the last wait
 * returns.
 */
#include "bench/capture/child_timer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

[[noreturn]] void ExecChild(const std::vector<std::string>& argv) {
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // A failed exec exits with 127, which the parent sees as a normal exit with a nonzero code.
  _exit(127);
}

}  // namespace

ChildMeasure RunMeasured(const std::vector<std::string>& argv) {
  ChildMeasure m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return m;
  if (pid == 0) ExecChild(argv);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return m;
  auto end = std::chrono::steady_clock::now();
  m.wallSeconds = std::chrono::duration<double>(end - start).count();
  m.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  m.peakRssKB = usage.ru_maxrss;
  m.ran = WIFEXITED(status);
  m.exitCode = m.ran ? WEXITSTATUS(status) : -1;
  return m;
}

ChildMeasure RunMeasuredTogether(const std::vector<std::vector<std::string>>& argvs) {
  ChildMeasure m;
  m.ran = true;
  m.exitCode = 0;
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (const std::vector<std::string>& argv : argvs) {
    pid_t pid = fork();
    if (pid < 0) {
      m.ran = false;
      break;
    }
    if (pid == 0) ExecChild(argv);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    rusage usage{};
    // A failed wait or an abnormal end marks the batch failed, but the loop still waits for the
    // remaining children.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) {
      m.ran = false;
      continue;
    }
    m.cpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    if (usage.ru_maxrss > m.peakRssKB) m.peakRssKB = usage.ru_maxrss;
    // Only the first nonzero code, in fork order, is kept.
    if (m.exitCode == 0) m.exitCode = WEXITSTATUS(status);
  }
  auto end = std::chrono::steady_clock::now();
  m.wallSeconds = std::chrono::duration<double>(end - start).count();
  return m;
}
