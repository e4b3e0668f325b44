// Shared pieces of the live-scan tests: data directories built by qdxtool
// from manifests, whole-output runs compared with reviewed golden files,
// and the glibc sampling sequence the estimator draws from.
#ifndef XAROEST_TESTS_SCAN_SCAN_TEST_SUPPORT_H_
#define XAROEST_TESTS_SCAN_SCAN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/estimator_fixture.h"
#include "tests/support/process_runner.h"

namespace xaroest_test {

// The text of tests/scan/fixtures/<name>.
std::string ScanFixture(const std::string& name);

// Runs `qdxtool build` on `manifest` into `out`; false (with the tool's
// message added to the test's failure) when it does not succeed.
bool BuildWithQdxtool(const std::string& manifest, const std::string& out,
                      const std::string& scratch);

// For each of `count` databases met in order: true when a run seeded with
// `percent` skips it.
std::vector<bool> SkippedBySampling(unsigned percent, int count);

// One end-to-end run over a data directory built from a manifest.
struct ScanCase {
  std::string name;
  std::string manifest;                                    // manifest text
  std::vector<std::pair<std::string, std::string>> files;  // scratch files
  std::string faults;  // KAVEL_TEST_FAULTS, empty for none
  std::vector<std::string> args;
  std::string golden;  // tests/scan/golden/<golden>.txt: standard output
};
std::ostream& operator<<(std::ostream& out, const ScanCase& c);

class ScanRunTest : public EstimatorTest {
 protected:
  // Builds the data directory and writes the scratch files of `c`, then
  // runs the estimator with its arguments and faults.
  ProcessResult RunCase(const ScanCase& c);
  // Builds the data directory from `manifest`.
  void BuildData(const std::string& manifest);

  // The one capture file the run wrote, empty (with a failure) otherwise.
  std::string CaptureName();
  // `text` with the time-made capture file name replaced by a fixed one,
  // so that outputs compare across runs.
  std::string WithFixedCaptureName(const std::string& text);
};

// The lines of the report from the summary on: what a run learned about
// all of its databases together.
std::string FromSummaryOn(const std::string& report);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SCAN_SCAN_TEST_SUPPORT_H_
