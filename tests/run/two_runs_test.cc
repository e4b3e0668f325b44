// Several runs in one process (XAROEstMain again after ResetRun) say
// exactly what each says as a process of its own: console, report and run
// record. Nothing one run leaves behind may reach the next.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/run/run_driver.h"
#include "core/run/run_reset.h"
#include "tests/support/estimator_fixture.h"
#include "tests/support/process_runner.h"

namespace xaroest_test {
namespace {

// What a run leaves for a person or a program to read.
struct RunOutputs {
  std::string console;
  std::string report;
  std::string record;
  bool operator==(const RunOutputs&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunOutputs& o) {
  return out << "--- console\n" << o.console << "--- report\n" << o.report
             << "--- record\n" << o.record;
}

class TwoRunsTest : public EstimatorTest {
 protected:
  void SetUp() override {
    RunQdxtool({"generate", "--out", DataDir(), "--seed", "5", "--databases", "24",
                "--attachments", "3000"});
    // The capture the analyses read, made by a run of its own.
    EXPECT_EQ(Run({"-c", "-Z", "-o", "capture-run.txt"}).exitCode, 0);
    const std::vector<std::string> made = FilesStartingWith("XAROEST_");
    ASSERT_EQ(made.size(), 1u);
    std::filesystem::rename(Path(made[0]), Path("cap.csv"));
    // The process's own environment, as the fixture gives it to a child.
    for (const auto& [name, value] : options_.env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }

  // The record's start and end times differ from run to run.
  static std::string WithoutTimes(std::string record) {
    for (const char* key : {"\"started\": \"", "\"ended\": \""}) {
      const size_t at = record.find(key);
      if (at == std::string::npos) continue;
      const size_t from = at + std::strlen(key);
      record.replace(from, record.find('"', from) - from, "<time>");
    }
    return record;
  }

  // The files a run writes, read and removed, so that the next run makes
  // them anew.
  RunOutputs Collect(std::string console) {
    RunOutputs outputs{std::move(console), ReadFile(Path("report.txt")),
                       WithoutTimes(ReadFile(Path("record.json")))};
    std::filesystem::remove(Path("report.txt"));
    std::filesystem::remove(Path("record.json"));
    return outputs;
  }

  RunOutputs AsProcess(const std::vector<std::string>& args) {
    return Collect(Run(args).out);
  }

  RunOutputs InThisProcess(const std::vector<std::string>& args) {
    const std::string consolePath = Path("console.txt");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console, STDOUT_FILENO);
    close(console);
    std::vector<std::string> words = {"xaroest"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    XAROEstMain(static_cast<int>(words.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ResetRun();
    return Collect(ReadFile(consolePath));
  }
};

TEST_F(TwoRunsTest, EachRunSaysWhatItSaysAlone) {
  const std::vector<std::vector<std::string>> kRuns = {
      // Sampled, with every attachment by name.
      {"-v", "-p", "50", "-o", "report.txt", "-j", "record.json"},
      // A run that ends before its summary: its record has none.
      {"-j", "record.json", "no-such-directory"},
      // The capture, by fingerprints, then the same again.
      {"-a", "cap.csv", "-o", "report.txt", "-j", "record.json"},
      {"-a", "cap.csv", "-o", "report.txt", "-j", "record.json"},
      // A capture list with sampling, then the directory with -Z.
      {"-a", "caps.ind", "-p", "20", "-o", "report.txt", "-j", "record.json"},
      {"-Z", "-j", "record.json"},
  };
  WriteFile(Path("caps.ind"), "cap.csv\ncap.csv\n");
  std::vector<RunOutputs> alone;
  for (const std::vector<std::string>& args : kRuns) alone.push_back(AsProcess(args));
  for (size_t i = 0; i < kRuns.size(); ++i) {
    EXPECT_EQ(InThisProcess(kRuns[i]), alone[i]) << "run " << i;
  }
  EXPECT_NE(alone[1].record.find("\"summary\": null"), std::string::npos)
      << alone[1].record;
}

}  // namespace
}  // namespace xaroest_test
