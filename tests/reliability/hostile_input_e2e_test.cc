// Bad inputs and failing outputs, run end to end through the real binary:
// damaged and random databases, directories and files that cannot be
// read, capture files and lists full of garbage, output paths that cannot
// be written, a full disk, and hostile XAROEST_BUCKETS settings. Each case
// pins the whole console output (and the files the run wrote, where they
// matter) to a reviewed golden file, and the exit code: the run never
// crashes, says what went wrong, and goes on wherever it can. Every run
// through the fixture also checks that no input file was changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/reliability/reliability_test_support.h"
#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

using namespace std::string_literals;

enum class Restriction {
  kNone,
  kNoRootPowers,   // modes of files and directories bind the run
  kFileSizeLimit,  // files the run writes stop growing at 4 KiB
};

constexpr rlim_t kFileSizeLimitBytes = 4096;
// Stands for the one capture file a run made, whatever its time-made name.
constexpr const char* kCaptureFile = "<capture>";

struct HostileCase {
  std::string name = {};
  std::vector<std::pair<std::string, std::string>> files = {};  // scratch files
  std::vector<std::string> locked = {};        // made mode 000 before the run
  std::vector<std::string> readOnlyDirs = {};  // made with mode 555
  std::string workingDirectory = {};           // below the scratch directory
  std::optional<std::string> buckets = {};     // XAROEST_BUCKETS
  Restriction restriction = Restriction::kNone;
  std::vector<std::string> args = {};
  int exitCode = 0;
  std::string golden = {};  // console output, capture names fixed
  // Files the run wrote, each with the golden it must match.
  std::vector<std::pair<std::string, std::string>> written = {};
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

const std::string kMiB(1 << 20, 'x');
// Longer than any path the system takes; a list line of it is echoed in
// its message, so it stays far below kMiB.
const std::string kOverlongName(5000, 'n');

const std::string kSmallCapture =
    "HEADR*/data*0*0*0\n"
    "DBASE*mail/a.qdx*40960*1\n"
    "ATTMT*2054*report.pdf*10*2044*1907*1\n"
    "ATTMT*4106*c.txt*10*4096*4096*2\n"
    "ATTMT*65546*e.bin*10*65536*65536*0\n"
    "ATTMT*1572874*f.bin*10*1572864*1572864*1\n"
    "FOOTR*0\n";

HostileCase Buckets(std::string name, std::string setting, std::string golden) {
  return {.name = std::move(name),
          .files = {{"small.csv", kSmallCapture}},
          .buckets = std::move(setting),
          .args = {"-a", "small.csv"},
          .golden = std::move(golden)};
}

std::vector<HostileCase> Cases() {
  return {
      // Databases.
      {.name = "DamagedDatabasesInADirectoryAreSkippedAndCounted",
       .args = {"-v", "hostile"},
       .exitCode = 3,
       .golden = "damaged_directory"},
      {.name = "RandomBytesAsTheOneDatabaseFailTheRun",
       .args = {"hostile/random.qdx"},
       .exitCode = 1,
       .golden = "random_database"},
      {.name = "RandomItemSegmentsAreDamagedDocuments",
       .args = {"-v", "hostile/random-items.qdx"},
       .exitCode = 3,
       .golden = "random_items"},
      {.name = "DatabaseListWithDamagedOverlongAndZeroByteLines",
       .files = {{"list.txt", "hostile/random.qdx\n" + kOverlongName +
                                  "\ngood.qdx\0tail\nhostile/cut-in-objects.qdx\n"
                                  "missing.qdx\nmail/first.qdx\n"s}},
       .args = {"-i", "list.txt", "-Z"},
       .exitCode = 3,
       .golden = "damaged_list"},
      // Directories and files that cannot be read.
      {.name = "UnreadableSubdirectoryIsAnOpenError",
       .locked = {"data/mail/locked"},
       .restriction = Restriction::kNoRootPowers,
       .args = {"-Z", "mail"},
       .exitCode = 3,
       .golden = "unreadable_subdirectory"},
      {.name = "UnreadableDirectoryAsThePathEndsTheRun",
       .locked = {"data/mail"},
       .restriction = Restriction::kNoRootPowers,
       .args = {"mail"},
       .exitCode = 1,
       .golden = "unreadable_directory"},
      {.name = "UnreadableDatabaseIsAnOpenError",
       .locked = {"data/mail/second.qdx"},
       .restriction = Restriction::kNoRootPowers,
       .args = {"-Z", "mail"},
       .exitCode = 3,
       .golden = "unreadable_database"},
      {.name = "PathThroughARegularFileEndsTheRun",
       .args = {"good.qdx/mail"},
       .exitCode = 1,
       .golden = "path_through_file"},
      // Capture files and capture lists.
      {.name = "CaptureOfBinaryGarbage",
       .files = {{"garbage.csv", Garbage(65536, 4)}},
       .args = {"-a", "garbage.csv", "-Z"},
       .exitCode = 1,
       .golden = "capture_garbage"},
      {.name = "CaptureWithZeroBytes",
       .files = {{"zeros.csv",
                  "HEADR*/da\0ta*0*0*0\n"
                  "DBASE*mail/a.qdx*100*1\n"
                  "ATTMT*2054*rep\0ort.pdf*10*2044*1907*1\n"
                  "\0ATTMT*2054*report.pdf*10*2044*1907*1\n"
                  "ATTMT*2054*report.pdf*10*2044*1907\0*1\n"
                  "\0\0\0\n"
                  "FOOTR*0\n"s}},
       .args = {"-a", "zeros.csv", "-v", "-Z"},
       .golden = "capture_zero_bytes"},
      {.name = "CaptureWithVeryLongLines",
       .files = {{"long.csv", "DBASE*mail/a.qdx*100*1\nATTMT*" + kMiB +
                                  "\nATTMT*2054*report.pdf*10*2044*1907*1\n" + kMiB}},
       .args = {"-a", "long.csv", "-v", "-Z"},
       .exitCode = 1,
       .golden = "capture_long_lines"},
      {.name = "CaptureListWithVeryLongAndZeroByteLines",
       .files = {{"small.csv", kSmallCapture},
                 {"runs.ind", kOverlongName + "\nsmall.csv\nsmall.csv\0junk\n"s}},
       .args = {"-a", "runs.ind", "-Z"},
       .exitCode = 3,
       .golden = "capture_list_long_lines"},
      // The error counts of the footers add up as 32-bit values, wrapping.
      // Counts add up in 64 bits; a negative count read back is 0.
      {.name = "FooterCountsAddUpPast32Bits",
       .files = {{"footers.csv",
                  "DBASE*mail/a.qdx*100*1\nFOOTR*4294967295\nFOOTR*2\nFOOTR*-7\n"}},
       .args = {"-a", "footers.csv", "-Z"},
       .exitCode = 3,
       .golden = "capture_footers_64bit"},
      // Output paths that cannot be written: the run goes on with the
      // report on the console, and fails at its end.
      {.name = "ReportInADirectoryThatCannotBeWritten",
       .readOnlyDirs = {"ro"},
       .restriction = Restriction::kNoRootPowers,
       .args = {"-o", "ro/report.txt", "-Z", "mail"},
       .exitCode = 1,
       .golden = "report_unwritable_directory"},
      {.name = "ReportPathThroughARegularFile",
       .files = {{"notes.txt", "a plain file"}},
       .args = {"-o", "notes.txt/report.txt", "-Z", "mail"},
       .exitCode = 1,
       .golden = "report_through_file"},
      {.name = "CaptureInADirectoryThatCannotBeWritten",
       .readOnlyDirs = {"ro"},
       .workingDirectory = "ro",
       .restriction = Restriction::kNoRootPowers,
       .args = {"-c", "-Z", "mail"},
       .exitCode = 1,
       .golden = "capture_unwritable_directory"},
      // A full disk.
      {.name = "ReportOnAFullDevice",
       .args = {"-o", "/dev/full", "-Z", "mail"},
       .exitCode = 1,
       .golden = "report_full_device"},
      {.name = "ReportFileStoppedBySizeLimit",
       .restriction = Restriction::kFileSizeLimit,
       .args = {"-o", "report.txt", "-v", "mail"},
       .exitCode = 1,
       .golden = "report_size_limit",
       .written = {{"report.txt", "report_size_limit_file"}}},
      {.name = "CaptureFileStoppedBySizeLimit",
       .restriction = Restriction::kFileSizeLimit,
       .args = {"-c", "-Z", "many.qdx"},
       .exitCode = 1,
       .golden = "capture_size_limit",
       .written = {{kCaptureFile, "capture_size_limit_file"}}},
      // Hostile arguments.
      {.name = "VeryLongPathArgumentIsRefusedNotCut",
       .args = {std::string(100000, 'p')},
       .exitCode = 1,
       .golden = "long_path_argument"},
      {.name = "VeryLongReportNameIsRefused",
       .args = {"-o", kOverlongName, "-Z", "mail/first.qdx"},
       .exitCode = 1,
       .golden = "long_report_name"},
      {.name = "PercentBeyondTheNumberRangeSamplesHalf",
       .args = {"-p", "99999999999999999999", "-Z", "mail"},
       .golden = "percent_beyond_range"},
      // Hostile XAROEST_BUCKETS settings.
      Buckets("BucketValuesBeyond32BitsWrap",
              "4194303,4194304,4194305,8388608,8388609,12582912,16777215,"
              "16777216,16777217,20000000",
              "buckets_wrapped"),
      Buckets("BucketValueBeyondTheNumberRangeSaturates",
              "1,2,3,4,5,6,7,8,9,99999999999999999999999", "buckets_saturated"),
      Buckets("NegativeBucketsReadAsLargeUnsignedValues",
              "-10,-9,-8,-7,-6,-5,-4,-3,-2,-1", "buckets_negative"),
      Buckets("NegativeFirstBucketIsRefused", "-1,2,3,4,5,6,7,8,9,10",
              "buckets_initial"),
      Buckets("NonNumericBucketIsRefused", "1,2,x,4,5,6,7,8,9,10", "buckets_initial"),
      // Only the first 255 characters of the setting are read, with a
      // warning that more was given: here they hold two values.
      Buckets("OverlongSettingIsCutAt255Characters",
              std::string(250, '0') + "1,2,3,4,5,6,7,8,9,10", "buckets_initial_overlong"),
      Buckets("TenValuesThenTenKilobytesOfMore",
              "1,2,3,4,5,6,7,8,9,10" + std::string(10240, ','), "buckets_1_to_10_overlong"),
      // Exactly 255 characters: all of it read, no warning.
      Buckets("SettingOfExactly255CharactersIsReadWhole",
              std::string(235, '0') + "1,2,3,4,5,6,7,8,9,10", "buckets_1_to_10"),
  };
}

class HostileInputTest : public EstimatorTest,
                         public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    RunQdxtool({"build", WriteManifest(), DataDir()});
    WriteHostileDatabases(DataDir() + "/good.qdx", DataDir() + "/hostile");
  }

  std::string WriteManifest() {
    std::string manifest = Path("data.manifest");
    WriteFile(manifest, ReliabilityManifest());
    return manifest;
  }

  void Prepare(const HostileCase& c) {
    for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
    for (const std::string& dir : c.readOnlyDirs) {
      std::filesystem::create_directories(Path(dir));
      ASSERT_EQ(chmod(Path(dir).c_str(), 0555), 0) << dir;
    }
    for (const std::string& path : c.locked) {
      ASSERT_EQ(chmod(Path(path).c_str(), 0), 0) << path;
    }
    if (!c.workingDirectory.empty()) options_.workingDirectory = Path(c.workingDirectory);
    if (c.buckets) options_.env["XAROEST_BUCKETS"] = *c.buckets;
  }

  ProcessResult RunRestricted(const HostileCase& c) {
    switch (c.restriction) {
      case Restriction::kNoRootPowers: {
        ChildrenWithoutRootPowers restriction;
        EXPECT_TRUE(restriction.ok()) << "cannot run without root powers";
        return Run(c.args);
      }
      case Restriction::kFileSizeLimit: {
        ChildFileSizeLimit limit(kFileSizeLimitBytes);
        EXPECT_TRUE(limit.ok()) << "cannot limit the file size";
        return Run(c.args);
      }
      case Restriction::kNone:
        break;
    }
    return Run(c.args);
  }

  std::string WrittenFile(const std::string& name) {
    if (name != kCaptureFile) return ReadFile(Path(name));
    std::vector<std::string> captures = FilesStartingWith("XAROEST_");
    EXPECT_EQ(captures.size(), 1u);
    return captures.size() == 1 ? ReadFile(Path(captures[0])) : "";
  }
};

TEST_P(HostileInputTest, EndsAsDocumented) {
  const HostileCase& c = GetParam();
  Prepare(c);
  ProcessResult result = RunRestricted(c);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(WithFixedCaptureNames(result.out),
                      GoldenFile("reliability", c.golden));
  for (const auto& [name, golden] : c.written) {
    ExpectMatchesGolden(WrittenFile(name), "tests/reliability/golden/" + golden + ".txt");
  }
}

// A setting the estimator reads whole is never cut into something else: a
// value longer than it can hold is refused before the run starts, naming
// the setting, with exit 2.
TEST_F(EstimatorTest, SettingTooLongToHoldIsRefused) {
  WriteFile(Path("small.csv"), kSmallCapture);
  for (const char* name : {"XAROEST_CLICKHOUSE", "XAROEST_SAMPLE_SEED", "XAROEST_PROGRESS",
                           "XAROEST_CLICKHOUSE_SHARDS"}) {
    SCOPED_TRACE(name);
    options_.env[name] = std::string(70000, '1');
    const ProcessResult result = Run({"-a", "small.csv"});
    options_.env[name] = std::nullopt;
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, std::string("xaroest: the setting ") + name +
                              " is longer than 65534 bytes and cannot be used\n");
  }
  // The longest value taken is read whole.
  options_.env["XAROEST_SAMPLE_SEED"] = std::string(65534, '1');
  EXPECT_EQ(Run({"-a", "small.csv"}).exitCode, 0);
}

// The library's log setting: a path longer than a path may be is refused,
// not cut into the name of another file.
TEST_F(EstimatorTest, LogPathTooLongIsNotCut) {
  WriteFile(Path("small.csv"), kSmallCapture);
  const std::string folder = Path("logs");
  std::filesystem::create_directories(folder);
  const std::string log = folder + "/" + std::string(300 - folder.size() - 1, 'l');
  options_.env["KAVEL_LOG"] = log;
  const ProcessResult result = Run({"-a", "small.csv"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a cut log name was written";
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileInputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace xaroest_test
