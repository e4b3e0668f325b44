// The progress line's own rules, in this process: standard error (and, where
// a case says so, standard output) is put on a pseudo-terminal for the
// while, and what the terminal received is read back.
#include "core/output/progress.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/output/console_output.h"
#include "core/run/run_reset.h"

namespace xaroest_test {
namespace {

enum class StandardOutput { kElsewhere, kSameTerminal };

// Runs `act` with standard error on a fresh pseudo-terminal `columns` wide,
// and standard output on the same terminal or on a pipe; returns what the
// terminal received ("\n" arrives as "\r\n"). Nothing of the test's own
// output may come in between: no assertions inside `act`.
std::string OnTerminal(unsigned short columns, StandardOutput out,
                       const std::function<void()>& act) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return "";
  }
  int elsewhere[2] = {-1, -1};
  if (out == StandardOutput::kElsewhere && pipe(elsewhere) != 0) {
    ADD_FAILURE() << "pipe failed";
    return "";
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  dup2(slave, STDERR_FILENO);
  dup2(out == StandardOutput::kSameTerminal ? slave : elsewhere[1], STDOUT_FILENO);
  act();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  close(slave);
  for (int fd : elsewhere) {
    if (fd >= 0) close(fd);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof(buffer))) > 0;) {
    received.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  return received;
}

// The pieces between carriage returns and newlines: what was written from
// the start of a row each time.
std::vector<std::string> Pieces(const std::string& received) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : received) {
    if (c == '\r' || c == '\n') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

bool Blank(const std::string& piece) {
  return piece.find_first_not_of(' ') == std::string::npos;
}

class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRun();
    setenv("XAROEST_PROGRESS", "1", 1);
  }
  void TearDown() override {
    unsetenv("XAROEST_PROGRESS");
    ResetRun();
  }
};

void DrawAndEnd() {
  StartProgress(ProgressUnit::kDatabases);
  SetProgressTotal(300);
  AddProgress(1, 46);
  EndProgress();
}

TEST_F(ProgressLineTest, CutToTheTerminalsWidth) {
  // One column short of the width, since some terminals wrap as soon as the
  // last one is written; `drawn` begins the second draw.
  struct Case {
    unsigned short columns;
    const char* drawn;
  };
  const std::vector<Case> kCases = {
      {1, ""},
      {2, "x"},
      {10, "xaroest: "},
      {30, "xaroest: 1/300 databases, 46 "},
      {200, "xaroest: 1/300 databases, 46 attachments, "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.columns);
    const std::string received = OnTerminal(c.columns, StandardOutput::kElsewhere, DrawAndEnd);
    const std::vector<std::string> pieces = Pieces(received);
    for (const std::string& piece : pieces) EXPECT_LT(piece.size(), c.columns) << piece;
    if (c.columns == 1) {
      EXPECT_EQ(received, "");
      continue;
    }
    // Two draws, then the end's clearing.
    ASSERT_EQ(pieces.size(), 3u) << received;
    EXPECT_EQ(pieces[1].rfind(c.drawn, 0), 0u) << pieces[1];
    EXPECT_TRUE(Blank(pieces[2]));
    EXPECT_EQ(received.back(), '\r');
  }
}

void ClearOnSignal(int) { ClearProgressLineForSignal(); }

TEST_F(ProgressLineTest, SignalClearsWhatIsOnScreenOnce) {
  struct sigaction action {};
  struct sigaction saved {};
  action.sa_handler = ClearOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  const std::string received = OnTerminal(80, StandardOutput::kElsewhere, [&] {
    StartProgress(ProgressUnit::kDatabases);
    SetProgressTotal(300);
    AddProgress(1, 46);
    raise(SIGUSR1);
    raise(SIGUSR1);  // nothing left to clear
  });
  sigaction(SIGUSR1, &saved, nullptr);

  const size_t lastDraw = received.rfind("\rxaroest: ");
  ASSERT_NE(lastDraw, std::string::npos) << received;
  const size_t drawEnd = received.find('\r', lastDraw + 1);
  ASSERT_NE(drawEnd, std::string::npos) << "no clearing after the draw: " << received;
  const std::string line = received.substr(lastDraw + 1, drawEnd - lastDraw - 1);
  EXPECT_EQ(received.substr(drawEnd), "\r" + std::string(line.size(), ' ') + "\r");
}

TEST_F(ProgressLineTest, SignalWritesNothingWhenNoLineIsShown) {
  struct sigaction action {};
  struct sigaction saved {};
  action.sa_handler = ClearOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  setenv("XAROEST_PROGRESS", "0", 1);
  const std::string off = OnTerminal(80, StandardOutput::kElsewhere, [] {
    StartProgress(ProgressUnit::kDatabases);
    AddProgress(1, 46);
    raise(SIGUSR1);
  });
  setenv("XAROEST_PROGRESS", "1", 1);
  const std::string ended = OnTerminal(80, StandardOutput::kElsewhere, [] {
    DrawAndEnd();
    raise(SIGUSR1);
  });
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(off, "");
  // Two draws and the end's clearing; the signal adds no clearing of its own.
  const std::vector<std::string> pieces = Pieces(ended);
  ASSERT_EQ(pieces.size(), 3u) << ended;
  EXPECT_TRUE(Blank(pieces[2]));
}

TEST_F(ProgressLineTest, ConsoleTextOnTheSameTerminalGoesAroundTheLine) {
  const std::string received = OnTerminal(80, StandardOutput::kSameTerminal, [] {
    StartProgress(ProgressUnit::kDatabases);
    SetProgressTotal(300);
    AddProgress(1, 46);
    // Printed before a database's scan: the line is back at once.
    ConsoleOut("Processing a.qdx\n");
    // Rows one after another: the line goes once and is back at the count.
    ConsoleOut("row 1\n");
    ConsoleOut("row 2\n");
    AddProgress(1, 0);
    // A row written in parts: the line waits for its end.
    ConsoleOut("Processing ");
    AddProgress(1, 0);
    ConsoleOut("b.qdx\n");
    EndProgress();
  });
  std::vector<std::string> kinds;
  for (const std::string& piece : Pieces(received)) {
    if (Blank(piece)) {
      kinds.push_back("clear");
    } else if (piece.rfind("xaroest: ", 0) == 0) {
      kinds.push_back("line");
    } else {
      kinds.push_back(piece);
    }
  }
  const std::vector<std::string> expected = {
      "line",  "line",  "clear", "Processing a.qdx", "line", "clear", "row 1",
      "row 2", "line",  "clear", "Processing b.qdx", "line", "clear"};
  EXPECT_EQ(kinds, expected) << received;
}

TEST_F(ProgressLineTest, ConsoleTextElsewhereLeavesTheLine) {
  const std::string received = OnTerminal(80, StandardOutput::kElsewhere, [] {
    StartProgress(ProgressUnit::kDatabases);
    SetProgressTotal(300);
    AddProgress(1, 46);
    ConsoleOut("Processing a.qdx\n");
    ConsoleOut("Processing b.qdx\n");
    EndProgress();
  });
  const std::vector<std::string> pieces = Pieces(received);
  ASSERT_EQ(pieces.size(), 3u) << received;
  EXPECT_EQ(pieces[0].rfind("xaroest: 0 databases", 0), 0u) << pieces[0];
  EXPECT_EQ(pieces[1].rfind("xaroest: 1/300 databases", 0), 0u) << pieces[1];
  EXPECT_TRUE(Blank(pieces[2]));
}

}  // namespace
}  // namespace xaroest_test
