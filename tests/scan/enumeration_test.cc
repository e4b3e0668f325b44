// The report file is flushed after every database of a list or a directory,
// also after one that failed, so that an interrupted run leaves a report up
// to its last database.
#include "core/scan/enumeration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/run/run_wide_store_choice.h"
#include "platform/kavel.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {
namespace {

constexpr const char* kTwoDatabases =
    "database data/a.qdx\n"
    "note\n"
    "file name=a.txt size=1000 stored=1024\n"
    "database data/b.qdx\n"
    "note\n"
    "file name=b.txt size=2000 stored=2048\n"
    "plainfile data/c.qdx text=\"no database\"\n";

class FlushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRun();
    ASSERT_TRUE(BuildWithQdxtool(kTwoDatabases, dir_.File("out"), dir_.path()));
  }
  void TearDown() override {
    if (RedirectFD != nullptr) std::fclose(RedirectFD);
    if (IndirectFileFD != nullptr) std::fclose(IndirectFileFD);
    ResetRun();
  }

  void StartRun() {
    ResetRun();
    ChooseRunWideStore(&request_, RunInput::kDatabases);
  }

  // Fully buffered with room for the whole report: only a flush puts
  // anything into the file before it is closed.
  void StartReport() {
    RedirectFD = std::fopen(ReportPath().c_str(), "w");
    ASSERT_NE(RedirectFD, nullptr);
    std::setvbuf(RedirectFD, buffer_.data(), _IOFBF, buffer_.size());
  }

  std::string ReportPath() const { return dir_.File("report.txt"); }
  std::string Database(const std::string& name) const {
    return dir_.File("out/data/" + name);
  }
  // What the file holds now, and then after the stream is closed.
  std::pair<std::string, std::string> ReportBeforeAndAfterClose() {
    std::string before = ReadFile(ReportPath());
    std::fclose(RedirectFD);
    RedirectFD = nullptr;
    return {before, ReadFile(ReportPath())};
  }

  TempDir dir_;
  ScanRequest request_{};
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

TEST_F(FlushTest, ListFlushesAfterEveryDatabase) {
  const std::vector<std::string> kLists = {
      Database("a.qdx") + "\n" + Database("missing.qdx") + "\n",
      Database("missing.qdx") + "\n" + Database("b.qdx") + "\n",
      Database("a.qdx") + "\n" + Database("c.qdx") + "\n",
  };
  for (const std::string& list : kLists) {
    StartRun();
    StartReport();
    WriteFile(dir_.File("list.txt"), list);
    IndirectFileFD = std::fopen(dir_.File("list.txt").c_str(), "r");
    ASSERT_NE(IndirectFileFD, nullptr);
    EXPECT_EQ(ProcessDatabases(&request_), NOERROR);
    auto [before, after] = ReportBeforeAndAfterClose();
    EXPECT_NE(after, "") << list;
    EXPECT_EQ(before, after) << list;
    std::fclose(IndirectFileFD);
    IndirectFileFD = nullptr;
  }
}

TEST_F(FlushTest, DirectorySearchFlushesAfterEveryDatabase) {
  StartReport();
  DBHANDLE directory = 0;
  ASSERT_EQ(QDXDbOpen(dir_.File("out/data").c_str(), &directory), NOERROR);
  EXPECT_EQ(QDXSearch(directory, 0, nullptr, SEARCH_SUMMARY | SEARCH_FILETYPE,
                      NOTE_CLASS_DATABASES, nullptr, DirSearchMatch, &request_, nullptr),
            NOERROR);
  QDXDbClose(directory);
  auto [before, after] = ReportBeforeAndAfterClose();
  // The last database the search reports is the one that cannot be opened.
  EXPECT_NE(after.find("c.qdx: 0x308 (File is not a database)\n"),
            std::string::npos)
      << after;
  EXPECT_EQ(before, after);
  EXPECT_EQ(DSI.dbErrors, 1);
}

}  // namespace
}  // namespace xaroest_test
