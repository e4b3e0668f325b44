// The progress line as a person at a terminal sees it: the estimator runs
// with standard error on a pseudo-terminal, and what the terminal receives,
// stamped with the time it arrived, is played on a model of its screen. The
// line must stay on screen while the run works, never wrap, and never leave
// a trace among the rows that other output leaves behind.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

constexpr const char* kLineMark = "xaroest: ";
// How often the test's terminal takes what the run wrote.
constexpr useconds_t kFrameMicroseconds = 1000;

// What arrived at the terminal in one read, and when (seconds after the run
// started).
struct Arrival {
  double at = 0;
  std::string bytes;
};

struct TerminalRun {
  std::vector<Arrival> arrivals;
  double ended = 0;  // when the terminal's last writer closed it
  int exitCode = -1;
  bool timedOut = false;
};

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The row the cursor is on and the rows it has left, as a terminal of
// `columns` columns shows them. Enough of a terminal for what the estimator
// sends: printable text, carriage return, newline and erase-to-end-of-line.
class Screen {
 public:
  explicit Screen(size_t columns) : columns_(columns) {}

  void Feed(const std::string& bytes) {
    for (char c : bytes) Put(c);
  }

  bool LineShown() const { return row_.find(kLineMark) != std::string::npos; }
  // Rows left behind, without their trailing blanks.
  const std::vector<std::string>& Left() const { return left_; }
  std::string Row() const { return TrimmedRight(row_); }
  size_t Wraps() const { return wraps_; }

 private:
  void Put(char c) {
    if (escape_.size() > 0) {
      escape_ += c;
      // A control sequence ends at its first byte from '@' to '~'.
      if (escape_.size() > 2 && c >= '@' && c <= '~') {
        if (c == 'K' && (escape_ == "\033[K" || escape_ == "\033[0K")) {
          if (row_.size() > cursor_) row_.resize(cursor_);
        }
        escape_.clear();
      }
      return;
    }
    switch (c) {
      case '\033':
        escape_ = "\033";
        return;
      case '\r':
        cursor_ = 0;
        return;
      case '\n':
        // The terminal's own newline translation sends "\r\n".
        left_.push_back(TrimmedRight(row_));
        row_.clear();
        return;
      default:
        break;
    }
    // The cursor waits on the last column; the next character wraps.
    if (cursor_ >= columns_) {
      ++wraps_;
      left_.push_back(TrimmedRight(row_));
      row_.clear();
      cursor_ = 0;
    }
    if (cursor_ < row_.size()) {
      row_[cursor_] = c;
    } else {
      row_.append(cursor_ - row_.size(), ' ');
      row_ += c;
    }
    ++cursor_;
  }

  size_t columns_;
  std::string row_;
  size_t cursor_ = 0;
  std::vector<std::string> left_;
  size_t wraps_ = 0;
  std::string escape_;
};

enum class StandardOutput { kFile, kTerminal };

// How long the line was on screen, out of the run's time as the terminal
// saw it: from the run's first output to the closing of the terminal.
// Before the first output the system starts the process and loads its
// libraries; no line can show then, and on a busy machine that start
// weighs more beside a test's short scan than beside a real one.
struct LineTime {
  double shown = 0;  // seconds the line was drawn and not yet cleared
  double run = 0;
  double Share() const { return run > 0 ? shown / run : 0; }
};

LineTime PlayOn(const TerminalRun& run, Screen* screen) {
  LineTime time;
  if (run.arrivals.empty()) return time;
  time.run = run.ended - run.arrivals.front().at;
  for (size_t i = 0; i < run.arrivals.size(); ++i) {
    screen->Feed(run.arrivals[i].bytes);
    if (!screen->LineShown()) continue;
    const double next =
        i + 1 < run.arrivals.size() ? run.arrivals[i + 1].at : run.ended;
    time.shown += next - run.arrivals[i].at;
  }
  return time;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProgressTerminalTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(DataDir());
    // A scan of a good fraction of a second, in databases large enough
    // that the moments between one's "Processing" line and the line's
    // redraw weigh little beside its scan, as they do in real ones.
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "1", "--databases", "20",
                "--attachments", "600000"});
    options_.env["XAROEST_PROGRESS"] = std::nullopt;
  }

  // Runs xaroest in the scratch directory with standard error on a fresh
  // pseudo-terminal of `columns` columns; standard output goes to the file
  // stdout.txt or to the same terminal.
  TerminalRun RunOnTerminal(const std::vector<std::string>& args, StandardOutput out,
                            unsigned short columns) {
    TerminalRun run;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty failed";
      return run;
    }
    std::vector<std::string> argv = {XAROEST_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = Path("stdout.txt");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      close(master);
      const int in = open("/dev/null", O_RDONLY);
      if (in < 0) _exit(126);
      dup2(in, 0);
      close(in);
      if (out == StandardOutput::kFile) {
        const int file = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) _exit(126);
        dup2(file, 1);
        close(file);
      } else {
        dup2(slave, 1);
      }
      dup2(slave, 2);
      close(slave);
      if (chdir(options_.workingDirectory.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : options_.env) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
      std::vector<char*> pointers;
      for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    close(slave);
    const auto since = [start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
    };
    // Read as a terminal shows: a frame at a time, never woken by the run's
    // writes. A reader woken by every write would take the processor from
    // the run between the line's clearing and its redraw (on a busy
    // machine, for milliseconds), and count that as the line missing.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    constexpr double kGiveUpAfter = 120;
    char buffer[1 << 16];
    for (bool open = true; open;) {
      usleep(kFrameMicroseconds);
      if (since() > kGiveUpAfter) {
        kill(pid, SIGKILL);
        run.timedOut = true;
        break;
      }
      for (;;) {
        const ssize_t n = read(master, buffer, sizeof(buffer));
        if (n > 0) {
          run.arrivals.push_back({since(), std::string(buffer, static_cast<size_t>(n))});
          continue;
        }
        // The read fails with EIO once the run has closed the terminal's
        // last descriptor.
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0 && errno == EINTR) continue;
        open = false;
        break;
      }
    }
    run.ended = since();
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
  }
};

TEST_F(ProgressTerminalTest, OnScreenWhileTheRunWorksAndNothingLeftBehind) {
  options_.env["XAROEST_PROGRESS"] = "0";
  ASSERT_EQ(Run({"-c", "-Z"}).exitCode, 0);
  const std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    StandardOutput out;
    unsigned short columns;
  };
  const std::vector<Case> kCases = {
      {"standard output to a file", {"-Z"}, StandardOutput::kFile, 132},
      // The report goes to its file; the banner and a "Processing" line
      // per database come to the terminal, between the line's draws.
      {"report file", {"-Z", "-o", "report.txt"}, StandardOutput::kTerminal, 132},
      {"capture analysis", {"-Z", "-a", captures[0]}, StandardOutput::kFile, 132},
      // Too narrow for the whole line: cut, it must still never wrap.
      {"a terminal of 10 columns", {"-Z"}, StandardOutput::kFile, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // What standard output says without the line: the rows that a terminal
    // showing it must be left with, and nothing else.
    options_.env["XAROEST_PROGRESS"] = "0";
    std::vector<std::string> rows;
    if (c.out == StandardOutput::kTerminal) {
      for (const std::string& l : LinesOf(Run(c.args).out)) rows.push_back(TrimmedRight(l));
    }
    options_.env["XAROEST_PROGRESS"] = std::nullopt;

    const TerminalRun run = RunOnTerminal(c.args, c.out, c.columns);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    Screen screen(c.columns);
    const LineTime line = PlayOn(run, &screen);
    EXPECT_GE(line.Share(), 0.9) << "on screen " << line.shown << " s of "
                                 << line.run << " s, in " << run.arrivals.size()
                                 << " reads";
    EXPECT_EQ(screen.Wraps(), 0u);
    EXPECT_EQ(screen.Left(), rows);
    EXPECT_EQ(screen.Row(), "") << "the line is taken away at the end";
  }
}

}  // namespace
}  // namespace xaroest_test
