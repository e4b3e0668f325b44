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
