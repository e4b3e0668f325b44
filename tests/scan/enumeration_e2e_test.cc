// How the databases of a live scan are reached: the directory search, a
// single database named by the path, and the database list file. Each case
// compares the whole output with a reviewed golden file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scan/scan_test_support.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

using namespace std::string_literals;

std::string Mail() { return ScanFixture("mail_directory.manifest"); }

// A database whose path fills the 256 characters of the path field.
const std::string kLongDirectory = "long/" + std::string(245, 'd');
const std::string kPath256 = kLongDirectory + "/n.qdx";
const std::string kPath257 = kLongDirectory + "/nn.qdx";

std::string MailWithLongPath() {
  return Mail() + "\ndatabase " + kPath256 +
         "\nnote\nfile name=deep.txt size=3000 stored=3000\n";
}

std::vector<ScanCase> Cases() {
  return {
      {"DirectoryScanOfTheDataDirectory", Mail(), {}, "", {}, "directory_data"},
      {"DirectoryNamedByThePath",
       Mail(),
       {},
       "",
       {"-v", "-Z", "mail/archive"},
       "directory_named"},
      {"SingleDatabase", Mail(), {}, "", {"mail/sales.qdx"}, "single_database"},
      {"SingleFileThatIsNoDatabase",
       Mail(),
       {},
       "",
       {"mail/broken.qdx"},
       "single_not_a_database"},
      {"EmptyList", Mail(), {{"list.txt", ""}}, "", {"-i", "list.txt"}, "list_empty"},
      {"ListEndsAtAnEmptyThirdLine",
       Mail(),
       {{"list.txt", "mail/sales.qdx\nmail/archive/2025/hr.qdx\n\nx\n"}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_empty_third_line"},
      // A line read as text ends at a zero byte: one that starts with it
      // reads as empty.
      {"LineStartingWithAZeroByteEndsTheList",
       Mail(),
       {{"list.txt", "mail/sales.qdx\nmail/archive/2025/hr.qdx\n\0x\nx\n"s}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_empty_third_line"},
      {"OneCharacterLineAndLastLineWithoutNewline",
       Mail(),
       {{"list.txt", "x\nmail/archive/2025/hr.qdx"}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_one_character_line"},
      {"OneCharacterLastLineWithoutNewlineEndsTheList",
       Mail(),
       {{"list.txt", "mail/archive/empty.qdx\nx"}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_one_character_last_line"},
      // Nothing but the line end is taken off a line, so a trailing blank
      // names another file.
      {"MissingDatabasesAreCountedAndTheListGoesOn",
       Mail(),
       {{"list.txt", "mail/missing.qdx\nmail/sales.qdx \nmail/broken.qdx\nx\n"}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_missing_database"},
      {"LinesUpToThePathFieldAreOpenedLongerOnesRefused",
       MailWithLongPath(),
       {{"list.txt",
         kPath257 + "\n" + kPath256 + "\n" + std::string(600, 'z') + "\nx\n"}},
       "",
       {"-i", "list.txt", "-Z"},
       "list_long_lines"},
      // The enumeration failing part way ends the run without its summary.
      {"DirectorySearchFailingAfterItsFirstDatabase",
       Mail(),
       {},
       "dirsearch",
       {"mail"},
       "directory_search_fails"},
  };
}

class EnumerationTest : public ScanRunTest,
                        public ::testing::WithParamInterface<ScanCase> {};

TEST_P(EnumerationTest, PrintsTheReviewedReport) {
  ProcessResult result = RunCase(GetParam());
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, GoldenFile("scan", GetParam().golden));
}

INSTANTIATE_TEST_SUITE_P(Scans, EnumerationTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

using EnumerationStatusTest = ScanRunTest;

// A single database that cannot be opened makes the run's status; in a
// list or a directory the same failure makes the run partial.
TEST_F(EnumerationStatusTest, SingleDatabaseOpenFailureIsTheRunsStatus) {
  BuildData(Mail());
  Run({"mail/broken.qdx"});
  EXPECT_NE(LogText().find("shutdown: "), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("(0x308)"), std::string::npos) << LogText();

  WriteFile(Path("list.txt"), "mail/broken.qdx\n");
  ProcessResult list = Run({"-i", "list.txt"});
  EXPECT_EQ(list.exitCode, 3);
}

}  // namespace
}  // namespace xaroest_test
