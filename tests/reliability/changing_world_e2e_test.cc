// The estimator on a live server, run end to end through the real binary:
// databases cut or rewritten by another process while they are read,
// inputs that are no regular files, lists written on Windows, captures cut
// off before their FOOTR record, standard descriptors closed or failing,
// and report files that would overwrite an input. Each case pins the
// console output (and the files that matter) to a reviewed golden file,
// and the exit code; no run may crash, block or lose output in silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/reliability/reliability_test_support.h"
#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

using namespace std::string_literals;

// No case may take long: a run that blocks is killed and fails its case.
constexpr int kRunTimeoutSeconds = 60;

// Two databases whose documents span several item segments, so that a cut
// between two segments happens inside a document.
constexpr const char* kLiveManifest =
    "database live/a.qdx\n"
    "note\n"
    "file name=a1.txt size=5000 stored=4000 compression=1\n"
    "segment\n"
    "file name=a2.txt size=6000 stored=5000\n"
    "segment\n"
    "file name=shared.pdf size=204800 stored=150000 compression=2\n"
    "database live/b.qdx\n"
    "note\n"
    "file name=b1.txt size=7000 stored=6000\n"
    "segment\n"
    "file name=shared.pdf size=204800 stored=150000 compression=2\n";

const std::string kCapture =
    "HEADR*/data*0*0*0\n"
    "DBASE*live/a.qdx*40*1\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*65546*e.bin*10*65536*65536*0\n"
    "FOOTR*0\n";
const std::string kCutCapture =
    "HEADR*/data*0*0*0\n"
    "DBASE*live/b.qdx*40*1\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*65546*e.b";

struct WorldCase {
  std::string name = {};
  std::vector<std::pair<std::string, std::string>> files = {};  // scratch files
  std::vector<std::string> fifos = {};        // made with mkfifo
  std::vector<std::string> directories = {};  // made empty
  std::string faults = {};                    // KAVEL_TEST_FAULTS
  std::optional<std::string> settingsFile = {};  // KAVEL_INI
  std::vector<int> closed = {};               // standard descriptors closed
  std::string stdoutPath = {};                // standard output to this file
  std::vector<std::string> args = {};
  int exitCode = 0;
  std::string err = {};                       // standard error
  std::string golden = {};                    // standard output
  // Files that must hold exactly this afterwards (inputs -o must not touch).
  std::vector<std::pair<std::string, std::string>> unchanged = {};
  // Files the run wrote, each with its golden.
  std::vector<std::pair<std::string, std::string>> written = {};
};

std::ostream& operator<<(std::ostream& out, const WorldCase& c) { return out << c.name; }

std::vector<WorldCase> Cases() {
  return {
      // Databases that another process cuts while they are being read: the
      // scan goes on with what it read, or fails that database as damaged.
      {.name = "DatabasesCutRightAfterTheirOpen",
       .faults = "truncate-after-open",
       .args = {"-v", "-Z", "live"},
       .exitCode = 3,
       .golden = "world_cut_after_open"},
      {.name = "DatabasesCutBetweenTwoItemSegments",
       .faults = "truncate-between-segments",
       .args = {"-v", "-Z", "live"},
       .golden = "world_cut_between_segments"},
      {.name = "DatabasesCutWhileTheirOpenReadsThem",
       .faults = "truncate-at-open",
       .args = {"-Z", "live"},
       .exitCode = 3,
       .golden = "world_cut_at_open"},
      // Inputs that are no regular files are refused, never waited on.
      {.name = "CaptureFileIsAFifo",
       .fifos = {"cap.csv"},
       .args = {"-a", "cap.csv"},
       .exitCode = 1,
       .golden = "world_capture_fifo"},
      {.name = "CaptureFileIsADirectory",
       .directories = {"cap.csv"},
       .args = {"-a", "cap.csv"},
       .exitCode = 1,
       .golden = "world_capture_directory"},
      {.name = "DatabaseListIsAFifo",
       .fifos = {"list.txt"},
       .args = {"-i", "list.txt"},
       .exitCode = 1,
       .golden = "world_list_fifo"},
      {.name = "DatabaseListIsADevice",
       .args = {"-i", "/dev/zero"},
       .exitCode = 1,
       .golden = "world_list_device"},
      {.name = "CaptureListNamesAFifoAndADirectory",
       .files = {{"small.csv", kCapture}, {"runs.ind", "fifo.csv\ndir.csv\nsmall.csv\n"}},
       .fifos = {"fifo.csv"},
       .directories = {"dir.csv"},
       .args = {"-a", "runs.ind", "-Z"},
       .exitCode = 3,
       .golden = "world_list_names_fifo"},
      {.name = "SettingsFileIsAFifo",
       .fifos = {"settings.ini"},
       .settingsFile = "settings.ini",
       .args = {"-Z", "live"},
       .exitCode = 2,
       .golden = "world_settings_unreadable"},
      {.name = "SettingsFileIsADirectory",
       .directories = {"settings.ini"},
       .settingsFile = "settings.ini",
       .args = {"-Z", "live"},
       .exitCode = 2,
       .golden = "world_settings_unreadable"},
      // Lists written on Windows name the same files.
      {.name = "DatabaseListWithWindowsLineEnds",
       .files = {{"list.txt", "live/a.qdx\r\nlive/b.qdx\r\n\r\nlive/never.qdx\r\n"}},
       .args = {"-i", "list.txt", "-Z"},
       .golden = "world_list_crlf"},
      {.name = "CaptureListWithWindowsLineEnds",
       .files = {{"small.csv", kCapture}, {"runs.ind", "small.csv\r\nsmall.csv\r\n"}},
       .args = {"-a", "runs.ind", "-Z"},
       .golden = "world_capture_list_crlf"},
      // A capture cut off before its FOOTR record is analysed, and said so.
      {.name = "CaptureCutBeforeItsFooter",
       .files = {{"cut.csv", kCutCapture}},
       .args = {"-a", "cut.csv", "-Z"},
       .exitCode = 1,
       .golden = "world_capture_cut"},
      {.name = "CaptureListWithOneCutCapture",
       .files = {{"small.csv", kCapture}, {"cut.csv", kCutCapture},
                 {"runs.ind", "small.csv\ncut.csv\n"}},
       .args = {"-a", "runs.ind", "-Z"},
       .exitCode = 1,
       .golden = "world_capture_list_cut"},
      // Standard descriptors closed or failing.
      {.name = "StandardOutputClosed",
       .closed = {1},
       .args = {"-Z", "-o", "report.txt", "live"},
       .exitCode = 1,
       .err = "Error writing standard output\n",
       .golden = kEmpty,
       .written = {{"report.txt", "world_report_live"}}},
      {.name = "AllStandardDescriptorsClosed",
       .closed = {0, 1, 2},
       .args = {"-Z", "-o", "report.txt", "live"},
       .exitCode = 1,
       .golden = kEmpty,
       .written = {{"report.txt", "world_report_live"}}},
      {.name = "StandardOutputFull",
       .stdoutPath = "/dev/full",
       .args = {"-Z", "live"},
       .exitCode = 1,
       .err = "Error writing standard output\n",
       .golden = kEmpty},
      // A report file never lands on one of the run's inputs.
      {.name = "ReportOverTheCaptureBeingAnalysed",
       .files = {{"small.csv", kCapture}},
       .args = {"-a", "small.csv", "-o", "small.csv", "-Z"},
       .exitCode = 1,
       .golden = "world_report_over_capture",
       .unchanged = {{"small.csv", kCapture}}},
      {.name = "ReportBeforeTheCaptureItWouldOverwrite",
       .files = {{"small.csv", kCapture}},
       .args = {"-o", "small.csv", "-a", "small.csv", "-Z"},
       .exitCode = 1,
       .golden = "world_report_over_capture",
       .unchanged = {{"small.csv", kCapture}}},
      {.name = "ReportOverACaptureTheListNames",
       .files = {{"small.csv", kCapture}, {"runs.ind", "small.csv\n"}},
       .args = {"-a", "runs.ind", "-o", "small.csv", "-Z"},
       .exitCode = 1,
       .golden = "world_report_over_listed_capture",
       .unchanged = {{"small.csv", kCapture}}},
      {.name = "ReportOverTheDatabaseList",
       .files = {{"list.txt", "live/a.qdx\n"}},
       .args = {"-i", "list.txt", "-o", "list.txt", "-Z"},
       .exitCode = 1,
       .golden = "world_report_over_list",
       .unchanged = {{"list.txt", "live/a.qdx\n"}}},
      {.name = "ReportOverADatabase",
       .args = {"-o", "data/live/a.qdx", "-Z", "live/b.qdx"},
       .exitCode = 1,
       .golden = "world_report_over_database"},
  };
}

class ChangingWorldTest : public EstimatorTest {
 protected:
  void SetUp() override {
    WriteFile(Path("live.manifest"), kLiveManifest);
    std::filesystem::remove(DataDir());
    RunQdxtool({"build", "live.manifest", DataDir()});
    options_.timeoutSeconds = kRunTimeoutSeconds;
  }

  std::string LiveDatabase(const std::string& name) {
    return ReadFile(DataDir() + "/live/" + name);
  }
};

class ChangingWorldCaseTest : public ChangingWorldTest,
                              public ::testing::WithParamInterface<WorldCase> {
 protected:
  void Prepare(const WorldCase& c) {
    for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
    for (const std::string& name : c.fifos) {
      ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0) << name;
    }
    for (const std::string& name : c.directories) {
      std::filesystem::create_directory(Path(name));
    }
    if (!c.faults.empty()) {
      options_.env["KAVEL_TEST_FAULTS"] = c.faults;
      mayChange_ = {"data/live/a.qdx", "data/live/b.qdx"};
    }
    if (c.settingsFile) options_.env["KAVEL_INI"] = Path(*c.settingsFile);
    options_.closedDescriptors = c.closed;
    options_.stdoutPath = c.stdoutPath;
  }
};

TEST_P(ChangingWorldCaseTest, EndsAsDocumented) {
  const WorldCase& c = GetParam();
  Prepare(c);
  ProcessResult result = Run(c.args);
  EXPECT_FALSE(result.timedOut) << "the run blocked";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, c.err);
  ExpectMatchesGolden(result.out, GoldenFile("reliability", c.golden));
  for (const auto& [name, content] : c.unchanged) {
    EXPECT_EQ(ReadFile(Path(name)), content) << name;
  }
  for (const auto& [name, golden] : c.written) {
    ExpectMatchesGolden(ReadFile(Path(name)), GoldenFile("reliability", golden));
  }
}

INSTANTIATE_TEST_SUITE_P(World, ChangingWorldCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The capture file is complete although every standard descriptor was
// closed: it did not take descriptor 1.
TEST_F(ChangingWorldTest, CaptureWithClosedDescriptorsIsComplete) {
  options_.closedDescriptors = {0, 1, 2};
  ProcessResult result = Run({"-Z", "-c", "live"});
  EXPECT_EQ(result.exitCode, 1);
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  std::string capture = ReadFile(Path(captures[0]));
  EXPECT_EQ(capture.rfind("HEADR*", 0), 0u) << capture;
  EXPECT_NE(capture.find("\nFOOTR*0\n"), std::string::npos) << capture;
  EXPECT_EQ(capture.find("Orvane"), std::string::npos) << capture;
}

// Another process rewrites a database in place, again and again, while the
// estimator scans the directory: every run ends normally, with the database
// counted or failed as damaged.
TEST_F(ChangingWorldTest, DatabaseRewrittenInPlaceDuringRepeatedScans) {
  const std::string path = DataDir() + "/live/a.qdx";
  const std::string whole = LiveDatabase("a.qdx");
  ASSERT_GT(whole.size(), 64u);
  mayChange_ = {"data/live/a.qdx"};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (size_t cut = 0; !done; cut = (cut + 97) % whole.size()) {
      int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) continue;
      ssize_t a = write(fd, whole.data(), cut);
      ssize_t b = write(fd, whole.data() + cut, whole.size() - cut);
      (void)a;
      (void)b;
      close(fd);
    }
  });
  constexpr int kScans = 30;
  for (int i = 0; i < kScans; ++i) {
    ProcessResult result = Run({"-Z", "live"});
    EXPECT_EQ(result.signal, 0) << "scan " << i;
    // Whole, or partial when the database was caught half written.
    const bool failed = result.out.find("Incomplete: ") != std::string::npos;
    EXPECT_EQ(result.exitCode, failed ? 3 : 0) << "scan " << i;
    EXPECT_NE(result.out.find("\nSummary:\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("live/b.qdx"), std::string::npos) << result.out;
  }
  done = true;
  writer.join();
}

// Removes a chain of directories named "d", `levels` deep below `top`,
// without a path longer than three components: the chain is deeper than
// any path the system takes.
void RemoveDeepChain(const std::string& top) {
  const std::string d = top + "/d";
  const std::string dd = top + "/d/d";
  const std::string parked = top + "/parked";
  while (std::filesystem::exists(d)) {
    if (std::filesystem::exists(dd)) {
      ASSERT_EQ(rename(dd.c_str(), parked.c_str()), 0);
      std::filesystem::remove_all(d);
      ASSERT_EQ(rename(parked.c_str(), d.c_str()), 0);
    } else {
      std::filesystem::remove_all(d);
    }
  }
}

// Makes the chain with directory descriptors, one level at a time.
void MakeDeepChain(const std::string& top, int levels) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0) << i;
    fd = next;
  }
  close(fd);
}

// A tree 10,000 levels deep scans with a 256 KiB stack: the walk keeps
// the directories still to read in memory of its own. Below the depth the
// system's path limit allows, the directory is reported, not left out.
TEST_F(ChangingWorldTest, TenThousandLevelTreeScansOnASmallStack) {
  const std::string deep = DataDir() + "/deep";
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(DataDir() + "/live/b.qdx", deep + "/b.qdx");
  MakeDeepChain(deep, 10000);
  options_.limits = {{RLIMIT_STACK, 256 * 1024}};
  ProcessResult result = Run({"-Z", "deep"});
  RemoveDeepChain(deep);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 3) << "the folders past the path limit were not searched";
  ExpectMatchesGolden(result.out, GoldenFile("reliability", "world_deep_tree"));
}

// Neither the run record nor the report is ever written over the server
// log or over the capture file the run writes: refused like an input, the
// run goes on and fails at its end.
TEST_F(ChangingWorldTest, OutputsNeverLandOnTheLogOrTheCapture) {
  for (const char* option : {"-j", "-o"}) {
    SCOPED_TRACE(option);
    std::filesystem::remove(Path("server.log"));
    const ProcessResult result = Run({option, "server.log", "-Z", "live/b.qdx"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Unable to open file server.log\nxaroest: server.log: the "
                              "server log\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(LogText().find('{'), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("XAROEST: XARO Estimator shutdown"), std::string::npos);
    EXPECT_EQ(LogText().find("Database"), std::string::npos) << "the report reached the log";
  }
  // The capture's name holds the time to the second: tried until the run
  // and the test agree on it.
  bool refused = false;
  for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof(name), "XAROEST_%Y-%m-%d_%H_%M_%S.csv", &local);
    std::filesystem::remove(Path(name));
    const ProcessResult result = Run({"-c", "-j", name, "-Z", "live/b.qdx"});
    refused = result.out.find(std::string("xaroest: ") + name +
                              ": the capture file this run writes\n") != std::string::npos;
    if (!refused) continue;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ReadFile(Path(name)).rfind("HEADR*", 0), 0u) << "the capture was written over";
    EXPECT_NE(ReadFile(Path(name)).find("\nFOOTR*"), std::string::npos);
  }
  EXPECT_TRUE(refused);
}

// Under a file-size limit the capture stops growing with a write error:
// the run says so and fails, and its report and run record, which stay
// below the limit, are finished.
TEST_F(ChangingWorldTest, FileSizeLimitIsAWriteError) {
  std::filesystem::remove_all(DataDir());
  RunQdxtool({"generate", "--out", DataDir(), "--seed", "5", "--databases", "8",
              "--attachments", "4000"});
  options_.limits = {{RLIMIT_FSIZE, 32 * 1024}};
  const ProcessResult result = Run({"-c", "-Z", "-o", "report.txt", "-j", "run.json"});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Error writing file"), std::string::npos) << result.out;
  const std::string report = ReadFile(Path("report.txt"));
  EXPECT_NE(report.find("\nSummary:\n"), std::string::npos) << report;
  const nlohmann::json record = nlohmann::json::parse(ReadFile(Path("run.json")));
  EXPECT_EQ(record["schema"], 2);
}

// A damaged header that claims 4 TB of metadata, over a sparse file so
// that the length check passes: that database fails alone, with its error
// line, and the databases beside it are analysed.
TEST_F(ChangingWorldTest, DatabaseTooLargeToHoldFailsAlone) {
  const std::string huge = DataDir() + "/live/huge.qdx";
  std::filesystem::copy_file(DataDir() + "/live/b.qdx", huge);
  constexpr uint64_t kClaimed = uint64_t{4} << 40;
  {
    std::fstream file(huge, std::ios::in | std::ios::out | std::ios::binary);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((kClaimed >> (8 * i)) & 0xff);
    file.seekp(16);
    file.write(bytes, sizeof(bytes));
  }
  std::filesystem::resize_file(huge, kClaimed + 4096);
  const ProcessResult result = Run({"-Z", "live"});
  std::filesystem::remove(huge);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 3) << result.out;
  EXPECT_NE(result.out.find("Error: unable to search database live/huge.qdx: 0x319 (Database metadata is too large to hold "
                            "in memory).\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Not enough memory"), std::string::npos);
  EXPECT_NE(result.out.find("Total DB's skipped due to errors:                  1"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nAnswer: "), std::string::npos);
}

// Links named like databases that lead nowhere, or round in a loop, are
// named in error lines and counted, as an unreadable folder is; the run is
// partial.
TEST_F(ChangingWorldTest, DeadLinksAndLinkLoopsAreNamed) {
  const std::string live = DataDir() + "/live/";
  ASSERT_EQ(symlink("gone-for-good.qdx", (live + "dead.qdx").c_str()), 0);
  ASSERT_EQ(symlink("loop.qdx", (live + "loop.qdx").c_str()), 0);
  ASSERT_EQ(symlink("round2.qdx", (live + "round1.qdx").c_str()), 0);
  ASSERT_EQ(symlink("round1.qdx", (live + "round2.qdx").c_str()), 0);
  const ProcessResult result = Run({"-Z", "live"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.out.find("Error opening database live/dead.qdx: 0x306 (File does not exist)\n"),
            std::string::npos)
      << result.out;
  for (const char* loop : {"live/loop.qdx", "live/round1.qdx", "live/round2.qdx"}) {
    EXPECT_NE(result.out.find(std::string("Error opening database ") + loop +
                              ": 0x307 (File cannot be accessed)\n"),
              std::string::npos)
        << loop;
  }
  EXPECT_NE(result.out.find("Total DB's skipped due to errors:                  4"),
            std::string::npos)
      << result.out;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under a shrinking address-space limit a run either completes, or stops
// with "Not enough memory to continue", the shutdown entry in the server
// log and exit 1, or (a database the library could not hold) says which
// it left out with exit 3; it never aborts and never prints figures that
// miss attachments without saying so.
TEST_F(ChangingWorldTest, OutOfMemoryStopsTheRunCleanly) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limits";
  std::filesystem::remove_all(DataDir());
  RunQdxtool({"generate", "--out", DataDir(), "--seed", "3", "--databases", "200",
              "--attachments", "300000"});
  int stopped = 0;
  int completed = 0;
  for (uint64_t megabytes : {12, 16, 24, 32, 48, 64, 96, 128, 256}) {
    std::filesystem::remove(Path("server.log"));
    options_.limits = {{RLIMIT_AS, megabytes << 20}};
    ProcessResult result = Run({"-Z"});
    EXPECT_EQ(result.signal, 0) << megabytes << " MB";
    const std::string kStop = "Not enough memory to continue\n";
    const bool ranOutOfMemory = result.out.size() >= kStop.size() &&
                                result.out.compare(result.out.size() - kStop.size(),
                                                   kStop.size(), kStop) == 0;
    if (ranOutOfMemory) {
      ++stopped;
      EXPECT_EQ(result.exitCode, 1) << megabytes << " MB";
      EXPECT_EQ(result.out.find("\nSummary:\n"), std::string::npos) << megabytes;
      EXPECT_NE(LogText().find("XAROEST: XARO Estimator shutdown"), std::string::npos)
          << megabytes << " MB:\n" << LogText();
    } else if (result.exitCode == 0) {
      ++completed;
      EXPECT_NE(result.out.find("\nSummary:\n"), std::string::npos) << megabytes;
    } else if (result.exitCode == 3) {
      EXPECT_NE(result.out.find("\nIncomplete: "), std::string::npos) << megabytes;
    }
  }
  EXPECT_GT(stopped, 0) << "no limit was tight enough to test the stop";
  EXPECT_GT(completed, 0) << "no limit was wide enough for the whole run";
}

// The same for the analysis of a capture, whose reading thread and its
// buffers may find no memory either: it completes with the report of a run
// without a limit, or stops as above; it never says the capture is cut.
TEST_F(ChangingWorldTest, CaptureAnalysisOutOfMemoryStopsCleanly) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limits";
  std::filesystem::remove_all(DataDir());
  RunQdxtool({"generate", "--out", DataDir(), "--seed", "3", "--databases", "200",
              "--attachments", "300000"});
  ASSERT_EQ(Run({"-Z", "-c"}).exitCode, 0);
  std::string capture;
  for (const auto& file : std::filesystem::directory_iterator(Path(""))) {
    if (file.path().extension() == ".csv") capture = file.path().string();
  }
  ASSERT_FALSE(capture.empty());
  // The console without the lines that carry the time.
  auto report = [](const std::string& out) {
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      end = end == std::string::npos ? out.size() : end + 1;
      const std::string line = out.substr(start, end - start);
      if (line.find("XAROEST:") == std::string::npos) kept += line;
      start = end;
    }
    return kept;
  };
  const std::string whole = report(Run({"-Z", "-a", capture}).out);
  int stopped = 0;
  int completed = 0;
  for (uint64_t megabytes : {8, 12, 16, 24, 32, 48, 64, 96, 128, 256}) {
    options_.limits = {{RLIMIT_AS, megabytes << 20}};
    const ProcessResult result = Run({"-Z", "-a", capture});
    EXPECT_EQ(result.signal, 0) << megabytes << " MB";
    EXPECT_EQ(result.out.find("no FOOTR"), std::string::npos) << megabytes << " MB";
    const std::string kStop = "Not enough memory to continue\n";
    if (result.out.size() >= kStop.size() &&
        result.out.compare(result.out.size() - kStop.size(), kStop.size(), kStop) == 0) {
      ++stopped;
      EXPECT_EQ(result.exitCode, 1) << megabytes << " MB";
      EXPECT_EQ(result.out.find("\nSummary:\n"), std::string::npos) << megabytes;
    } else if (result.exitCode == 0) {
      ++completed;
      EXPECT_EQ(report(result.out), whole) << megabytes << " MB";
    } else {
      // Too little for the program to be loaded at all.
      EXPECT_EQ(result.out, "") << megabytes << " MB";
    }
  }
  EXPECT_GT(stopped, 0) << "no limit was tight enough to test the stop";
  EXPECT_GT(completed, 0) << "no limit was wide enough for the whole run";
}

}  // namespace
}  // namespace xaroest_test
