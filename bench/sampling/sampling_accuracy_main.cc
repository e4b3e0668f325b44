// How close a sampled run's savings come to the full scan's: for several
// duplication structures of generated data directories, samples at 5, 10,
// 25 and 50 % over many seeds, today's linear extrapolation beside the
// estimate with repeats across unanalysed databases, and how often that
// estimate's 90% interval holds the full scan's value.
//
//   sampling_accuracy [DATABASES] [ATTACHMENTS] [SEEDS] [WORK_DIR]
//
// Defaults: 2000 databases, 300000 attachments, 20 seeds, the current
// directory. Accuracy only: nothing here is timed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/capture/child_timer.h"

namespace {

struct Structure {
  const char* name;
  const char* dupShare;
  const char* spread;
};

constexpr Structure kStructures[] = {
    {"repeats 10%", "0.1", "even"},
    {"repeats 30%", "0.3", "even"},
    {"repeats 50%", "0.5", "even"},
    {"heavy tail, repeats 30%", "0.3", "heavy-tail"},
};
constexpr int kRates[] = {5, 10, 25, 50};
constexpr double kMedianTarget = 0.10;
constexpr int kTargetRate = 10;

nlohmann::json Record(const std::vector<std::string>& argv, const std::string& path) {
  std::filesystem::remove(path);
  const ChildMeasure m = RunMeasured(argv);
  if (!m.ran || m.exitCode != 0) return nullptr;
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The 90th percentile of the errors' sizes.
double Percentile90(std::vector<double> v) {
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::ceil(0.9 * static_cast<double>(v.size()))) - 1];
}

struct Errors {
  std::vector<double> linear;
  std::vector<double> estimate;
  int covered = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string databases = argc > 1 ? argv[1] : "2000";
  const std::string attachments = argc > 2 ? argv[2] : "300000";
  const int seeds = std::max(2, argc > 3 ? std::atoi(argv[3]) : 20);
  const std::string work = std::filesystem::absolute(argc > 4 ? argv[4] : ".").string();
  const std::string record = work + "/sampling_record.json";
  setenv("KAVEL_LOG", (work + "/sampling_bench.log").c_str(), 1);

  std::printf("%s databases, %s attachments, %d seeds per rate; errors are the\n"
              "sampled run's Total Disk Savings against the full scan's.\n\n",
              databases.c_str(), attachments.c_str(), seeds);
  std::printf("| structure | sampled | linear: median | linear: 90th pct | estimate: median | "
              "estimate: 90th pct | 90th pct ratio | interval holds |\n"
              "|---|---|---|---|---|---|---|---|\n");
  std::string missed;
  for (const Structure& s : kStructures) {
    const std::string data = work + "/data_" + std::string(s.dupShare) + "_" + s.spread;
    std::filesystem::remove_all(data);
    const ChildMeasure made =
        RunMeasured({QDXTOOL_BINARY, "generate", "--out", data, "--seed", "7", "--databases",
                     databases, "--attachments", attachments, "--dup-share", s.dupShare,
                     "--spread", s.spread});
    if (!made.ran || made.exitCode != 0) {
      std::fprintf(stderr, "qdxtool generate failed for %s\n", s.name);
      return 1;
    }
    setenv("KAVEL_DATA", data.c_str(), 1);
    unsetenv("XAROEST_SAMPLE_SEED");
    const nlohmann::json full = Record({XAROEST_BINARY, "-j", record}, record);
    if (full.is_discarded() || full.is_null()) return 1;
    const double truth = full["summary"]["savings_bytes"].get<double>();
    for (int rate : kRates) {
      Errors errors;
      for (int seed = 1; seed <= seeds; ++seed) {
        setenv("XAROEST_SAMPLE_SEED", std::to_string(seed).c_str(), 1);
        const nlohmann::json run =
            Record({XAROEST_BINARY, "-p", std::to_string(rate), "-j", record}, record);
        if (run.is_discarded() || run.is_null()) return 1;
        const nlohmann::json& e = run["sampled_estimate"];
        if (e.is_null()) continue;  // fewer than two databases drawn
        errors.linear.push_back(run["extrapolation"]["savings_bytes"].get<double>() / truth - 1);
        errors.estimate.push_back(e["savings_bytes"].get<double>() / truth - 1);
        errors.covered += e["savings_low_bytes"].get<double>() <= truth &&
                          truth <= e["savings_high_bytes"].get<double>();
      }
      const double linearMedian = Median(errors.linear);
      const double estimateMedian = Median(errors.estimate);
      const double linear90 = Percentile90(errors.linear);
      const double estimate90 = Percentile90(errors.estimate);
      // Below 1: the estimate's large errors are smaller than the
      // extrapolation's.
      std::printf("| %s | %d%% | %+.1f%% | %.1f%% | %+.1f%% | %.1f%% | %.2f | %d of %zu |\n",
                  s.name, rate, 100 * linearMedian, 100 * linear90, 100 * estimateMedian,
                  100 * estimate90, estimate90 / linear90, errors.covered,
                  errors.estimate.size());
      std::fflush(stdout);
      const std::string row = std::string(s.name) + " at " + std::to_string(rate) + "%";
      if (rate >= kTargetRate && std::fabs(estimateMedian) > kMedianTarget) {
        missed += "\n  " + row + ": median beyond 10%";
      }
      if (rate >= kTargetRate &&
          errors.covered * 20 < 16 * static_cast<int>(errors.estimate.size())) {
        missed += "\n  " + row + ": interval held fewer than 16 in 20";
      }
      if (std::fabs(estimateMedian) > std::fabs(linearMedian)) {
        missed += "\n  " + row + ": median farther than the linear extrapolation's";
      }
      if (estimate90 > linear90) {
        missed += "\n  " + row + ": 90th percentile above the linear extrapolation's";
      }
    }
  }
  std::printf("\ntargets (at 10%% and above: median within 10%%, interval holding in 16 of "
              "20; always closer than the linear extrapolation): %s%s\n",
              missed.empty() ? "met" : "NOT met:", missed.c_str());
  return 0;
}
