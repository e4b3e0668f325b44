// A capture file whose writes failed part way must not look complete: the
// FOOTR record, which ends every complete capture file, is not written
// after a failure, even when the disk takes writes again by then.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/capture/capture_writer.h"
#include "core/output/run_globals.h"
#include "core/stats/stats.h"

namespace xaroest_test {
namespace {

// A stream into `text` whose first `failures` writes fail, as writes do on
// a disk that is full for a while.
struct FlakyDisk {
  std::string text;
  int failures = 0;

  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* disk = static_cast<FlakyDisk*>(cookie);
    if (disk->failures > 0) {
      --disk->failures;
      return -1;
    }
    disk->text.append(data, size);
    return static_cast<ssize_t>(size);
  }

  FILE* Open() {
    cookie_io_functions_t functions{};
    functions.write = Write;
    return fopencookie(this, "w", functions);
  }
};

class CaptureWriteFailureTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (DatafileFD != nullptr) std::fclose(DatafileFD);
    DatafileFD = nullptr;
  }

  // Writes a database record, flushes it (as the scan does after each
  // database), then the footer, and closes the file.
  void WriteRun() {
    WriteDatabaseRecord("mail/a.qdx", 100, 1);
    std::fflush(DatafileFD);
    WriteFooterRecord(0);
    std::fclose(DatafileFD);
    DatafileFD = nullptr;
  }
};

TEST_F(CaptureWriteFailureTest, FooterFollowsWhenEveryWriteSucceeded) {
  FlakyDisk disk;
  DatafileFD = disk.Open();
  ASSERT_NE(DatafileFD, nullptr);
  WriteRun();
  EXPECT_EQ(disk.text, "DBASE*mail/a.qdx*100*1\nFOOTR*0\n");
}

TEST_F(CaptureWriteFailureTest, NoFooterAfterAFailedWrite) {
  FlakyDisk disk;
  disk.failures = 1;
  DatafileFD = disk.Open();
  ASSERT_NE(DatafileFD, nullptr);
  WriteRun();
  EXPECT_EQ(disk.text.find("FOOTR"), std::string::npos) << disk.text;
}

}  // namespace
}  // namespace xaroest_test
