/*
 * Helpers for the live-scan tests: they build a data directory by running qdxtool on a manifest
 * written into a scratch directory, replay the estimator's sampling draws, run one ScanCase end to
 * end, and replace the time-made capture file name so that outputs compare. A failure is recorded
 * through a gtest expectation while the helper still returns a value, so the caller decides
 * whether to stop.
 */
#include "tests/scan/scan_test_support.h"

#include <cstdint>
#include <cstdlib>

namespace xaroest_test {

std::string ScanFixture(const std::string& name) {
  std::string path = std::string(XAROEST_SOURCE_DIR) + "/tests/scan/fixtures/" + name;
  std::string text = ReadFile(path);
  // An empty text counts as missing, so an empty fixture file also fails the test.
  EXPECT_FALSE(text.empty()) << "missing fixture " << path;
  return text;
}

bool BuildWithQdxtool(const std::string& manifest, const std::string& out,
                      const std::string& scratch) {
  std::string manifestPath = scratch + "/data.manifest";
  // The manifest always goes to the same scratch file, so a later build in the same scratch
  // directory overwrites it.
  WriteFile(manifestPath, manifest);
  ProcessResult result = RunProcess({QDXTOOL_BINARY, "build", manifestPath, out});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.exitCode == 0;
}

std::vector<bool> SkippedBySampling(unsigned percent, int count) {
  // The estimator's own rule: one draw per database, reduced on the low 16
  // bits of what rand returns.
  std::srand(percent);
  std::vector<bool> skipped;
  for (int i = 0; i < count; ++i) {
    uint16_t drawn = static_cast<uint16_t>(std::rand());
    // Worked example: a draw of 250 gives 250 % 100 + 1 = 51, skipped with percent 50 and kept
    // with 51; percent 100 skips nothing, since the largest value is 100.
    skipped.push_back(static_cast<unsigned>(drawn % 100 + 1) > percent);
  }
  return skipped;
}

std::ostream& operator<<(std::ostream& out, const ScanCase& c) { return out << c.name; }

void ScanRunTest::BuildData(const std::string& manifest) {
  ASSERT_TRUE(BuildWithQdxtool(manifest, DataDir(), dir_.path()));
}

ProcessResult ScanRunTest::RunCase(const ScanCase& c) {
  BuildData(c.manifest);
  for (const auto& [name, content] : c.files) WriteFile(Path(name), content);
  // An empty faults string leaves the environment as it is rather than setting the variable to
  // empty.
  if (!c.faults.empty()) options_.env["KAVEL_TEST_FAULTS"] = c.faults;
  return Run(c.args);
}

std::string ScanRunTest::CaptureName() {
  std::vector<std::string> captures = FilesStartingWith("XAROEST_");
  EXPECT_EQ(captures.size(), 1u);
  return captures.size() == 1 ? captures[0] : "";
}

std::string ScanRunTest::WithFixedCaptureName(const std::string& text) {
  std::string name = CaptureName();
  std::string fixed = text;
  // With no single capture file the text comes back unchanged; CaptureName has already recorded
  // the failure.
  if (name.empty()) return fixed;
  for (size_t at = fixed.find(name); at != std::string::npos; at = fixed.find(name, at)) {
    fixed.replace(at, name.size(), "XAROEST_<time>.csv");
  }
  return fixed;
}

std::string FromSummaryOn(const std::string& report) {
  // The match includes the newline before "Summary:", so the result starts with that newline, and
  // a report that begins with "Summary:" is not matched.
  size_t at = report.find("\nSummary:\n");
  EXPECT_NE(at, std::string::npos) << report;
  return at == std::string::npos ? "" : report.substr(at);
}

}  // namespace xaroest_test
