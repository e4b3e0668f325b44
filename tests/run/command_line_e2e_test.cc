// The command line, the help, the banner, file options and their errors,
// run end to end through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

// The exact help text, printed after the banner, that every help case below compares against.
const std::string kHelp = std::string(kBanner) +
    "\nxaroest <directory or filename> [OPTIONS]\n"
    "    -a <filename>   Analyze .csv file created with the -c option.\n"
    "                    If the file ext is .ind then file is a list of .csv files.\n"
    "    -c              Output attachment data to a .csv file to be analyzed later.\n"
    "    -h              Display this message.\n"
    "    -i <filename>   Process a text file containing a list of databases.\n"
    "    -o <filename>   Output to file.\n"
    "    -p <percent>    Estimate the estimate, analyzing a percentage of databases.\n"
    "                    50% is the default.\n"
    "    -v              Verbose, display's file information.\n"
    "\nNote: Default input path is data directory.\n"
    "\n";

// The banner the console shows when -o sends the report to a file.
const std::string kConsoleBannerForReport =
    "\nOrvane Tessary XARO Estimator, Version 1.5\n"
    "(c) Copyright 2026 Orvane Tessary. All rights reserved.\n\n";
const std::string kFooter = "\t\nOrvane XARO Estimator Complete.\n\n";

using CommandLineTest = EstimatorTest;

// The help is asked for with -h; any other unknown option is named, shows
// it too, and fails the run.
TEST_F(CommandLineTest, HelpAndUnrecognisedOptionsPrintBannerAndHelp) {
  // An option paired with the exit code the run must end with.
  struct Case {
    const char* option;
    int exitCode;
  } kCases[] = {{"-h", 0}, {"-H", 0}, {"-help", 0}, {"-x", 1}, {"-z", 1},
                {"-w", 1}, {"-y", 1}, {"-", 1},     {"--frobnicate", 1}, {"--", 1}};
  for (const Case& c : kCases) {
    // The "-v" and the path after the option show that the help ends the run whatever follows it.
    ProcessResult result = Run({c.option, "-v", "ignored-path"});
    // Failing options get a line naming them before the help; -h, -H and -help get none.
    const std::string named =
        c.exitCode == 0 ? "" : std::string("xaroest: unknown option '") + c.option + "'\n";
    EXPECT_EQ(result.out, named + kHelp) << c.option;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.option;
  }
}

// --help and --version answer on standard output and succeed, whatever
// else the command line says.
TEST_F(CommandLineTest, LongHelpAndVersion) {
  // The trailing "mail" shows that --help still succeeds and writes nothing to standard error.
  const ProcessResult help = Run({"--help", "mail"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  // Each word is only checked to appear somewhere in the long help, not in any order.
  for (const char* word : {"-a FILE", "-c ", "-h ", "-i FILE", "-j FILE", "-o FILE",
                           "-p [PERCENT]", "-q ", "-v ", "-Z ", "--html FILE", "--version", "KAVEL_DATA",
                           "KAVEL_INI", "KAVEL_LOG", "XAROEST_PROGRESS", "XAROEST_SAMPLE_SEED",
                           "XAROEST_BUCKETS", "XAROEST_CLICKHOUSE ", "XAROEST_CLICKHOUSE_KEEP",
                           "XAROEST_CLICKHOUSE_RUN", "XAROEST_CLICKHOUSE_CLUSTER",
                           "XAROEST_CLICKHOUSE_SHARDS", "Exit codes"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind at position 0 is a prefix test: the output must begin with the name and version.
  EXPECT_EQ(version.out.rfind("xaroest 1.5 (build ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

// -c is read before -h, so the capture file is made and gets only its closing record.
TEST_F(CommandLineTest, CaptureBeforeHelpHoldsOnlyTheFooterRecord) {
  ProcessResult result = Run({"-c", "-h"});
  auto captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(result.out, "Writing attachment data to file, " + captures[0] +
                            ", for post processing\n" + kHelp);
  EXPECT_EQ(ReadFile(Path(captures[0])), "FOOTR*0\n");
}

// -h is read first and ends the command line, so -c is never reached.
TEST_F(CommandLineTest, HelpBeforeCaptureMakesNoCaptureFile) {
  ProcessResult result = Run({"-h", "-c"});
  EXPECT_EQ(result.out, kHelp);
  EXPECT_TRUE(FilesStartingWith("XAROEST_").empty());
}

TEST_F(CommandLineTest, CaptureFileNameHoldsNoForbiddenCharacter) {
  Run({"-c", "-h"});
  auto captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  // The same character set that ReplacesEachForbiddenCharacter rewrites.
  EXPECT_EQ(captures[0].find_first_of(",*\\/:; ?<>|"), std::string::npos)
      << captures[0];
  EXPECT_EQ(captures[0].substr(captures[0].size() - 4), ".csv");
}

TEST_F(CommandLineTest, HelpIntoReportFileShowsBannerAndFooterOnConsole) {
  // With -o read first, the help goes into the report file while the console shows the banner, the
  // writing line and the footer.
  ProcessResult result = Run({"-o", "report.txt", "-h"});
  EXPECT_EQ(result.out, kConsoleBannerForReport +
                            "\tWriting output to file report.txt\n\n" + kFooter);
  EXPECT_EQ(ReadFile(Path("report.txt")), kHelp);
}

// The run goes on, and fails at its end. Each refused file is followed by
// the reason, on a line of its own.
TEST_F(CommandLineTest, UnwritableReportFileLeavesEverythingOnConsole) {
  // The missing directory makes the open fail; the help then goes to the console after the
  // two-line refusal.
  ProcessResult result = Run({"-o", "missing-dir/report.txt", "-h"});
  EXPECT_EQ(result.out, "Unable to open file missing-dir/report.txt\n"
                        "xaroest: missing-dir/report.txt: no such file\n" +
                            kHelp);
  EXPECT_EQ(result.exitCode, 1);
}

// Each missing input prints the refusal and its reason and ends with exit code 1; -I is taken like
// -i, and with -o the footer still follows.
TEST_F(CommandLineTest, MissingInputFilesEndTheRunAsFailed) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"-a", "missing.csv"}, "Unable to open file missing.csv\nxaroest: missing.csv: no such file\n"},
      {{"-a", "missing.ind"}, "Unable to open file missing.ind\nxaroest: missing.ind: no such file\n"},
      {{"-i", "missing.lst"}, "Unable to open file missing.lst\nxaroest: missing.lst: no such file\n"},
      {{"-I", "missing.lst", "-h"},
       "Unable to open file missing.lst\nxaroest: missing.lst: no such file\n"},
      {{"-o", "report.txt", "-a", "missing.csv"},
       "Unable to open file missing.csv\nxaroest: missing.csv: no such file\n" + kFooter},
  };
  for (const Case& c : kCases) {
    ProcessResult result = Run(c.args);
    EXPECT_EQ(result.out, c.out) << c.args[1];
    EXPECT_EQ(result.exitCode, 1) << c.args[1];
  }
  // report.txt, opened by the last case, ends with nothing written to it.
  EXPECT_EQ(ReadFile(Path("report.txt")), "");
}

TEST_F(CommandLineTest, OverlongFileNameIsRefusedNotCut) {
  std::string name(200, 'n');
  // A file named by the first 127 characters exists, so a name cut to that length would have
  // opened; the refusal shows the whole name is rejected.
  WriteFile(Path(name.substr(0, 127)), "FOOTR*0\n");
  const std::string refused =
      "Unable to open file " + name + "\nxaroest: " + name + ": the name is too long for its field\n";
  ProcessResult result = Run({"-a", name});
  EXPECT_EQ(result.out, refused);
  EXPECT_EQ(result.exitCode, 1);

  // The same refusal for -o, after which the help goes to the console.
  result = Run({"-o", name, "-h"});
  EXPECT_EQ(result.out, refused + kHelp);
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineTest, FileNameIsCutAtFirstBlank) {
  // Only the part before the first space is taken as the file name, and the rest appears nowhere
  // on the console.
  ProcessResult result = Run({"-o", "report.txt and more", "-h"});
  EXPECT_TRUE(std::filesystem::exists(Path("report.txt")));
  EXPECT_EQ(ReadFile(Path("report.txt")), kHelp);
  EXPECT_EQ(result.out.find("and more"), std::string::npos);
}

// Help first ends the command line before the option is read.
TEST_F(CommandLineTest, HelpBeforeAFileOptionWithoutItsName) {
  // The missing file name after each option is never noticed, so the run succeeds.
  for (const char* option : {"-o", "-a", "-i"}) {
    ProcessResult result = Run({"-h", option});
    EXPECT_EQ(result.out, kHelp) << option;
    EXPECT_EQ(result.exitCode, 0) << option;
  }
}

// The sampling options show in the HEADR record of a list scan.
TEST_F(CommandLineTest, SamplingPercentageAndFlagsReachTheHeaderRecord) {
  // An empty list scans no database, so the capture holds only the header and the footer.
  WriteFile(Path("empty.lst"), "");
  // The fourth header field is the percentage and the fifth is 8 with -p and 10 with -v added; 0,
  // 101 and non-numbers become 50, and 65537 wraps to 1 (65537 - 65536).
  struct Case {
    std::vector<std::string> options;
    std::string header;
  } kCases[] = {
      {{}, "HEADR* *0*0*0"},
      {{"-p"}, "HEADR* *0*50*8"},
      {{"-p", "-v"}, "HEADR* *0*50*10"},
      {{"-P", "7"}, "HEADR* *0*7*8"},
      {{"-p", "100"}, "HEADR* *0*100*8"},
      {{"-p", "0"}, "HEADR* *0*50*8"},
      {{"-p", "101"}, "HEADR* *0*50*8"},
      {{"-p", "abc"}, "HEADR* *0*50*8"},
      {{"-p", "65537"}, "HEADR* *0*1*8"},
      {{"-Z", "-V"}, "HEADR* *0*0*6"},
  };
  for (const Case& c : kCases) {
    // Captures from the previous case are removed so exactly one file is found afterwards.
    for (const std::string& name : FilesStartingWith("XAROEST_")) {
      std::filesystem::remove(Path(name));
    }
    std::vector<std::string> args = {"-c", "-i", "empty.lst"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Run(args);
    auto captures = FilesStartingWith("XAROEST_");
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(ReadFile(Path(captures[0])), c.header + "\nFOOTR*0\n")
        << c.header;
  }
}

// With -a the run analyses a capture instead of scanning, so the new capture gets no HEADR record.
TEST_F(CommandLineTest, CaptureWithAnalysisHoldsOnlyTheFooter) {
  WriteFile(Path("input.csv"), "");
  Run({"-c", "-a", "input.csv"});
  auto captures = FilesStartingWith("XAROEST_");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(ReadFile(Path(captures[0])), "FOOTR*0\n");
}

// The error line gives the status code and its name after the banner, and the shutdown log entry
// carries the failure.
TEST_F(CommandLineTest, PathThatCannotBeOpenedFailsTheRun) {
  ProcessResult result = Run({"no-such-database.qdx"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, std::string(kBanner) +
                            "Error opening database no-such-database.qdx: "
                            "0x306 (File does not exist)\n");
  EXPECT_NE(LogText().find("XAROEST: XARO Estimator shutdown: "), std::string::npos)
      << LogText();
}

}  // namespace
}  // namespace xaroest_test
