// A fixture for end-to-end tests of the estimator binary: a scratch
// directory that is the working directory of each run, a data directory
// inside it, and a server log file so that standard error stays quiet.
#ifndef XAROEST_TESTS_SUPPORT_ESTIMATOR_FIXTURE_H_
#define XAROEST_TESTS_SUPPORT_ESTIMATOR_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {

// The banner as it opens every report.
inline constexpr const char* kBanner =
    "\nOrvane Tessary XARO Estimator, Version 1.5\n"
    "(c) Copyright 2026 Orvane Tessary. All rights reserved.\n";

class EstimatorTest : public ::testing::Test {
 protected:
  EstimatorTest();

  // Runs xaroest with `args` in the scratch directory. Every file that
  // existed before the run, but for the report file named by -o and the
  // server log, must be unchanged after it: the estimator never writes to
  // its inputs.
  ProcessResult Run(const std::vector<std::string>& args);
  // Runs qdxtool with `args` in the scratch directory; fails the test when
  // it does not exit 0.
  ProcessResult RunQdxtool(const std::vector<std::string>& args);

  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string DataDir() const { return dir_.File("data"); }
  std::string LogText() const { return ReadFile(dir_.File("server.log")); }
  // Names of the files in the scratch directory that begin with `prefix`.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const;

  ProcessOptions options_;
  // Scratch-relative files that something other than the estimator changes
  // during a run (a test switch standing for another process): the
  // unchanged-inputs check passes over them.
  std::vector<std::string> mayChange_;
  TempDir dir_;
};

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SUPPORT_ESTIMATOR_FIXTURE_H_
