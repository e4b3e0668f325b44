// A database removed while a directory scan runs: the directory is listed
// before the first database is opened, so a database listed but gone by
// the time its turn comes must fail its open, be counted, and leave the
// scan going. The report file is a FIFO whose buffer the test has filled,
// so the estimator stops in its flush after the first database, after the
// listing and before the second open; the test removes the second
// database there and then lets the run go on. The run is started with
// RunProcess rather than the fixture's Run, whose check that no input
// changed would rightly flag the removal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "tests/reliability/reliability_test_support.h"
#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

// Writes into the FIFO until its buffer takes no more; returns the count.
size_t FillFifo(int fd) {
  size_t written = 0;
  char block[4096] = {};
  for (size_t chunk : {sizeof(block), size_t{1}}) {
    for (;;) {
      ssize_t n = write(fd, block, chunk);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
  }
  return written;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

std::string ReadLink(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  return ec ? "" : target.string();
}

// The running estimator whose working directory is `dir`; 0 when none.
pid_t FindEstimator(const std::string& dir) {
  std::string binary = fs::canonical(XAROEST_BINARY).string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadLink(entry.path() / "cwd") == dir && ReadLink(entry.path() / "exe") == binary) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return 0;
}

// Waits until the estimator sleeps in a write to a full pipe.
bool WaitUntilBlockedInWrite(const std::string& dir) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pid_t pid = FindEstimator(dir)) {
      // "pipe_write", "anon_pipe_write" or "pipe_wait", by kernel version.
      std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
      if (wchan.find("pipe_w") != std::string::npos) return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class RemovedDatabaseTest : public EstimatorTest {};

TEST_F(RemovedDatabaseTest, DatabaseRemovedAfterTheListingIsAnOpenError) {
  WriteFile(Path("data.manifest"), ReliabilityManifest());
  RunQdxtool({"build", Path("data.manifest"), DataDir()});
  std::string fifo = Path("report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for both ends so that the buffer can be filled before the
  // estimator opens the FIFO; the read end drains it afterwards.
  int filler = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  size_t filled = FillFifo(filler);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);

  auto run = std::async(std::launch::async, [&] {
    return RunProcess({XAROEST_BINARY, "-o", "report.fifo", "-Z", "mail"}, options_);
  });
  bool blocked = WaitUntilBlockedInWrite(dir_.path());
  EXPECT_TRUE(blocked) << "the estimator did not stop in its first flush";
  if (blocked) fs::remove(DataDir() + "/mail/second.qdx");
  close(filler);  // now the estimator holds the only write end
  std::string drained = ReadAll(reader);
  close(reader);
  ProcessResult result = run.get();

  EXPECT_EQ(result.exitCode, 3) << "a listed database was not read";
  EXPECT_EQ(result.err, "");
  ASSERT_GE(drained.size(), filled);
  ExpectMatchesGolden(drained.substr(filled),
                      "tests/reliability/golden/removed_database_report.txt");
  ExpectMatchesGolden(result.out, "tests/reliability/golden/removed_database_console.txt");
}

}  // namespace
}  // namespace xaroest_test
