// A live scan captured with -c and analysed with -a must give what the same
// scan gives without -c.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/estimator_fixture.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// From the summary to the end: summary, extrapolation and histogram.
std::string RunWideReports(const std::string& out) {
  size_t at = out.find("\nSummary:\n");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// The rows of the per-database table, headings left out.
std::vector<std::string> DatabaseRows(const std::string& out) {
  std::vector<std::string> rows;
  bool inTable = false;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("=============", 0) == 0) {
      inTable = true;
    } else if (line.empty() || line.rfind("Database Name", 0) == 0 ||
               line.rfind("              Size", 0) == 0) {
      inTable = false;
    } else if (inTable) {
      rows.push_back(line);
    }
  }
  return rows;
}

// The summary lines that a capturing run prints as the plain run does: it
// keeps no tree, so repeats, the store size and the savings differ, and its
// note stands between the lines.
std::vector<std::string> FiguresKeptWhileCapturing(const std::string& out) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(RunWideReports(out))) {
    if (line.empty() || line.find("Duplicate") != std::string::npos ||
        line.find("XARO dir:") != std::string::npos ||
        line.find("Disk Savings:") != std::string::npos ||
        line.find("duplicate files") != std::string::npos ||
        line.find("option, use -a") != std::string::npos) {
      continue;
    }
    if (line.rfind("=====", 0) == 0) break;  // the histogram follows
    kept.push_back(line);
  }
  return kept;
}

class CaptureRoundTripTest : public EstimatorTest {
 protected:
  // A generated server and a database list naming its databases, relative
  // to the data directory.
  void SetUp() override {
    std::filesystem::remove(DataDir());
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "11", "--databases", "6",
                "--attachments", "400", "--dup-share", "0.3"});
    std::vector<std::string> databases;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir())) {
      if (entry.is_regular_file() && entry.path().extension() == ".qdx") {
        databases.push_back(
            std::filesystem::relative(entry.path(), DataDir()).string());
      }
    }
    std::sort(databases.begin(), databases.end());
    ASSERT_GE(databases.size(), 2u);
    std::string list;
    for (const std::string& db : databases) list += db + "\n";
    WriteFile(Path("databases.txt"), list);
  }

  std::string CaptureFile() {
    std::vector<std::string> names = FilesStartingWith("XAROEST_");
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names[0];
  }
};

TEST_F(CaptureRoundTripTest, AnalysedCaptureGivesThePlainScansFigures) {
  ProcessResult plain = Run({"-i", "databases.txt", "-v"});
  ProcessResult capturing = Run({"-i", "databases.txt", "-v", "-c"});
  std::string capture = CaptureFile();
  ASSERT_FALSE(capture.empty());
  ProcessResult analysed = Run({"-a", capture, "-v"});

  for (const ProcessResult* r : {&plain, &capturing, &analysed}) {
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->err, "");
  }
  ASSERT_NE(RunWideReports(plain.out), "");
  EXPECT_EQ(plain.out.find("Total Duplicate Attachments found:                 0 "),
            std::string::npos)
      << "the generated server must hold repeats for the comparison to matter";
  EXPECT_EQ(RunWideReports(analysed.out), RunWideReports(plain.out));
  EXPECT_EQ(DatabaseRows(analysed.out), DatabaseRows(plain.out));
  EXPECT_EQ(FiguresKeptWhileCapturing(capturing.out),
            FiguresKeptWhileCapturing(plain.out));
  EXPECT_NE(capturing.out.find("N/A"), std::string::npos);
  EXPECT_NE(analysed.out.find("encountered 0 records with errors"), std::string::npos);
}

// Without -v the run-wide repeats are counted by fingerprint, with -v by
// name: the summary and the histogram must not tell them apart, in a live
// scan, a list scan or an analysis.
TEST_F(CaptureRoundTripTest, FingerprintsAndNamesGiveTheSameFigures) {
  Run({"-i", "databases.txt", "-c", "-Z"});
  std::string capture = CaptureFile();
  ASSERT_FALSE(capture.empty());
  const std::vector<std::vector<std::string>> kRuns = {
      {}, {"-i", "databases.txt"}, {"-a", capture}, {"-p", "60"}};
  for (const std::vector<std::string>& args : kRuns) {
    std::vector<std::string> named = args;
    named.push_back("-v");
    ProcessResult byFingerprint = Run(args);
    ProcessResult byName = Run(named);
    ASSERT_NE(RunWideReports(byFingerprint.out), "");
    EXPECT_EQ(RunWideReports(byFingerprint.out), RunWideReports(byName.out))
        << (args.empty() ? "directory" : args[0]);
  }
}

TEST_F(CaptureRoundTripTest, CaptureHoldsHeaderDatabasesAttachmentsAndFooter) {
  Run({"-i", "databases.txt", "-c", "-Z"});
  std::string capture = CaptureFile();
  ASSERT_FALSE(capture.empty());
  std::vector<std::string> lines = Lines(ReadFile(Path(capture)));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "HEADR* *0*0*4");
  EXPECT_EQ(lines.back(), "FOOTR*0");
  size_t databases = 0;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string tag = lines[i].substr(0, 6);
    EXPECT_TRUE(tag == "DBASE*" || tag == "ATTMT*") << lines[i];
    if (tag == "DBASE*") ++databases;
  }
  EXPECT_EQ(databases, Lines(ReadFile(Path("databases.txt"))).size());
  EXPECT_EQ(lines[1].substr(0, 6), "DBASE*");
}

// Five databases of 1 TiB each (their objects are holes, so they take no
// disk), every one holding the same shared.iso: the run's totals pass 2^32
// kilobytes.
class PastFourTebibytesTest : public EstimatorTest {
 protected:
  void SetUp() override {
    std::string manifest;
    for (int db = 0; db < 5; ++db) {
      manifest += "database srv/db" + std::to_string(db) + ".qdx\nnote\n";
      for (int i = 0; i < 256; ++i) {
        manifest += "file name=part" + std::to_string(i) +
                    ".bin size=4294967295 stored=4294967295\n";
      }
      manifest += "file name=shared.iso size=4294967295 stored=4294967295\n";
    }
    WriteFile(Path("big.manifest"), manifest);
    std::filesystem::remove(DataDir());
    RunQdxtool({"build", "big.manifest", DataDir()});
  }
};

TEST_F(PastFourTebibytesTest, TotalsDoNotWrapAndTheCaptureGivesTheSameFigures) {
  ProcessResult plain = Run({"-Z", "srv"});
  EXPECT_EQ(plain.exitCode, 0);
  ExpectMatchesGolden(plain.out, "tests/capture/golden/past_4tib_live.txt");

  Run({"-Z", "-c", "srv"});
  std::vector<std::string> names = FilesStartingWith("XAROEST_");
  ASSERT_EQ(names.size(), 1u);
  ProcessResult analysed = Run({"-a", names[0], "-Z"});
  EXPECT_EQ(analysed.exitCode, 0);
  EXPECT_EQ(RunWideReports(analysed.out), RunWideReports(plain.out));
  EXPECT_EQ(DatabaseRows(analysed.out), DatabaseRows(plain.out));
}

}  // namespace
}  // namespace xaroest_test
