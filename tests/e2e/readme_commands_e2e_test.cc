// Every command the README shows in a `sh` block runs, in order, as one
// script: against a generated server standing in for /srv/kavel/data, with
// the built xaroest and qdxtool first on the PATH. A command the README
// changes without the estimator following (an option renamed, a setting
// gone, a jq path that no longer exists) fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

// Commands that set up a machine, not a run: each is exercised elsewhere.
const std::set<std::string> kRunElsewhere = {
    "tools/demo.sh",       // by hand and in the closing notes of each change
    "tools/run_tests.sh",  // by CI (.ci/run), which runs nothing else
};

// The lines of every ```sh block, comments and blanks dropped.
std::vector<std::string> ShellCommands(const std::string& markdown) {
  std::vector<std::string> commands;
  bool inside = false;
  size_t start = 0;
  while (start < markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(start, end - start);
    start = end + 1;
    if (!inside) {
      inside = line == "```sh";
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      inside = false;
      continue;
    }
    std::string command = std::regex_replace(line, std::regex("\\s+#.*$"), "");
    if (!command.empty() && command[0] != '#') commands.push_back(command);
  }
  return commands;
}

class ReadmeCommandsTest : public EstimatorTest {};

TEST_F(ReadmeCommandsTest, EveryCommandRuns) {
  const std::vector<std::string> commands =
      ShellCommands(ReadFile(std::string(XAROEST_SOURCE_DIR) + "/README.md"));
  ASSERT_GE(commands.size(), 5u) << "no sh blocks found in README.md";
  RunQdxtool({"generate", "--out", Path("server"), "--seed", "7", "--databases", "30",
              "--attachments", "3000", "--dup-share", "0.3"});
  const std::string bin = std::filesystem::path(XAROEST_BINARY).parent_path().string();
  const std::string tools = std::filesystem::path(QDXTOOL_BINARY).parent_path().string();
  std::string script = "set -euo pipefail\nexport PATH='" + bin + ":" + tools + ":'\"$PATH\"\n";
  size_t run = 0;
  for (std::string command : commands) {
    if (kRunElsewhere.count(command) != 0) continue;
    command = std::regex_replace(command, std::regex("/srv/kavel/data"), Path("server"));
    script += "echo '>>> " + std::to_string(++run) + "' >&2\n" + command + "\n";
  }
  WriteFile(Path("readme.sh"), script);
  options_.env["KAVEL_DATA"] = std::nullopt;
  options_.timeoutSeconds = 240;
  ProcessResult result = RunProcess({"/bin/bash", Path("readme.sh")}, options_);
  EXPECT_EQ(result.exitCode, 0) << script << "\n--- output\n" << result.out << result.err;
  // What the commands left behind is what the README says they make.
  EXPECT_NE(ReadFile(Path("report.txt")).find("\nAnswer: the XARO store would save "),
            std::string::npos);
  EXPECT_NE(ReadFile(Path("fleet.txt")).find("\nAnswer: the XARO store would save "),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Path("hub1.csv")));
  EXPECT_NE(ReadFile(Path("report.html")).find("<svg"), std::string::npos);
  EXPECT_NE(result.out.find("Answer: the XARO store would save "), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace xaroest_test
