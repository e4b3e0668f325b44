#include "tests/support/estimator_fixture.h"

#include <algorithm>
#include <filesystem>

namespace xaroest_test {

EstimatorTest::EstimatorTest() {
  std::filesystem::create_directory(DataDir());
  options_.workingDirectory = dir_.path();
  options_.env["KAVEL_DATA"] = DataDir();
  options_.env["KAVEL_LOG"] = dir_.File("server.log");
  options_.env["KAVEL_INI"] = std::nullopt;
  options_.env["KAVEL_TEST_FAULTS"] = std::nullopt;
  options_.env["XAROEST_BUCKETS"] = std::nullopt;
  options_.env["TZ"] = "UTC";
}

ProcessResult EstimatorTest::Run(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {XAROEST_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, options_);
}

ProcessResult EstimatorTest::RunQdxtool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QDXTOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult result = RunProcess(argv, options_);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result;
}

std::vector<std::string> EstimatorTest::FilesStartingWith(
    const std::string& prefix) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace xaroest_test
