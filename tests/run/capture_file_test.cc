/*
 * Tests the two capture-file helpers: ReplaceCaptureNameCharacters rewrites a name buffer in
 * place, and OpenCaptureFile opens a new capture file and leaves its handle in DatafileFD and its
 * full path in datafileAbs. The fixture moves the working directory into a fresh temporary
 * directory, so capture files land there, and calls ResetRun on both sides of each test. TearDown
 * closes any handle a test left open and then restores the previous directory.
 */
#include "core/run/capture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {
namespace {

TEST(CaptureFileNameTest, ReplacesEachForbiddenCharacter) {
  // Each of comma, star, backslash, slash, colon, semicolon, space, question mark, angle brackets
  // and bar becomes an underscore, while the prefix underscore and the dot before csv are kept.
  char name[] = "XAROEST_a,b*c\\d/e:f;g h?i<j>k|l.csv";
  ReplaceCaptureNameCharacters(name);
  EXPECT_STREQ(name, "XAROEST_a_b_c_d_e_f_g_h_i_j_k_l.csv");
}

class OpenCaptureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous directory is saved so TearDown can return to it; otherwise later tests in the
    // process would run inside a removed directory.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    ResetRun();
  }
  void TearDown() override {
    // A test that closes the handle itself also sets it to nullptr, so it is not closed a second
    // time here.
    if (DatafileFD != nullptr) std::fclose(DatafileFD);
    ResetRun();
    std::filesystem::current_path(previous_);
  }

  std::filesystem::path previous_;
  TempDir dir_;
};

TEST_F(OpenCaptureFileTest, TakenNamesGetANumberInsteadOfBeingTruncated) {
  ASSERT_TRUE(OpenCaptureFile());
  std::string first = datafileAbs;
  // The handle is closed and cleared before the next open so neither that open nor TearDown sees a
  // stale handle.
  std::fclose(DatafileFD);
  DatafileFD = nullptr;
  WriteFile(first, "earlier capture\n");
  // Drops the four characters of ".csv", so "XAROEST_x.csv" gives the stem "XAROEST_x".
  std::string stem = first.substr(0, first.size() - 4);
  WriteFile(stem + "_1.csv", "taken\n");

  // The first name and its _1 variant both exist now, so within the same second the open has to
  // move past both.
  ASSERT_TRUE(OpenCaptureFile());
  std::string second = datafileAbs;
  // Within the same second the next free number is taken; a run in a later
  // second gets a fresh name.
  if (second.rfind(stem, 0) == 0) {
    EXPECT_EQ(second, stem + "_2.csv");
  }
  // Neither existing file may be truncated by the second open.
  EXPECT_EQ(ReadFile(first), "earlier capture\n");
  EXPECT_EQ(ReadFile(stem + "_1.csv"), "taken\n");
}

}  // namespace
}  // namespace xaroest_test
