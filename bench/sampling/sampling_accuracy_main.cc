// How close a sampled run comes to the full scan: for repeat structures of
// generated data directories, samples at 5, 10, 25 and 50 % over many
// seeds, the linear extrapolation beside the estimate with repeats across
// unanalysed databases, for the savings and for the store: the median and
// 90th-percentile errors, how often the 90% interval holds the full scan's
// value, how wide it is against the errors it has to cover, and how often
// the run called its estimate supportable.
//
//   sampling_accuracy [DATABASES] [ATTACHMENTS] [SEEDS] [WORK_DIR] [STRUCTURE...]
//
// Defaults: 2000 databases, 300000 attachments, 15 seeds, the current
// directory, every structure. Accuracy only: nothing here is timed
// (bench/sampling/sampling_cost measures what sampling costs).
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
  std::vector<std::string> options;  // for qdxtool generate
  // A class whose few giant databases a 10% sample may miss: the run may
  // call its estimate unsupportable there.
  bool mayBeUnsupportableAtTen;
};

const std::vector<Structure> kStructures = {
    {"repeats 10%", {"--dup-share", "0.1"}, false},
    {"repeats 30%", {"--dup-share", "0.3"}, false},
    {"repeats 50%", {"--dup-share", "0.5"}, false},
    {"heavy tail", {"--dup-share", "0.3", "--spread", "heavy-tail"}, false},
    {"small shared", {"--dup-share", "0.3", "--structure", "small-shared"}, false},
    {"large shared", {"--dup-share", "0.3", "--structure", "large-shared"}, false},
    {"giant databases", {"--dup-share", "0.3", "--structure", "giant-databases"}, true},
    {"inside only", {"--dup-share", "0.3", "--structure", "inside-only"}, false},
    {"one everywhere", {"--structure", "one-everywhere"}, false},
    {"one giant", {"--dup-share", "0.3", "--structure", "one-giant"}, true},
};
constexpr int kRates[] = {5, 10, 25, 50};
constexpr int kTargetRate = 10;
constexpr double kMedianTarget = 0.10;
constexpr double kCoverageTarget = 0.80;
constexpr double kWidthTarget = 3.0;

nlohmann::json Record(const std::vector<std::string>& argv, const std::string& path) {
  std::filesystem::remove(path);
  const ChildMeasure m = RunMeasured(argv);
  if (!m.ran || m.exitCode != 0) return nullptr;
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The 90th percentile of the errors' sizes.
double Percentile90(std::vector<double> v) {
  if (v.empty()) return NAN;
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::ceil(0.9 * static_cast<double>(v.size()))) - 1];
}

// One figure (savings or store) over the seeds of one rate.
struct Figure {
  std::vector<double> linear;     // the extrapolation's errors
  std::vector<double> estimate;   // every run's
  std::vector<double> supported;  // the runs that called it supportable
  std::vector<double> widths;     // relative to the truth
  int covered = 0;
  int belowSeen = 0;  // a bound or the value below what the sample saw

  void Add(double truth, double linearValue, const nlohmann::json& e,
           const std::string& key, bool supportable, double seen) {
    const double value = e[key + "_bytes"].get<double>();
    const double low = e[key + "_low_bytes"].get<double>();
    const double high = e[key + "_high_bytes"].get<double>();
    linear.push_back(linearValue / truth - 1);
    estimate.push_back(value / truth - 1);
    if (supportable) supported.push_back(value / truth - 1);
    widths.push_back((high - low) / truth);
    covered += low <= truth && truth <= high;
    // Sizes are whole kilobytes, rounded: half of one is no fault.
    belowSeen += seen >= 0 && (low < seen - 512 || value < seen - 512);
  }
};

std::string Percent(double x) {
  if (std::isnan(x)) return "–";
  char text[32];
  std::snprintf(text, sizeof(text), "%+.1f%%", 100 * x);
  return text;
}

std::string Unsigned(double x) {
  if (std::isnan(x)) return "–";
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f%%", 100 * x);
  return text;
}

std::string Ratio(double x) {
  if (std::isnan(x) || std::isinf(x)) return "–";
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", x);
  return text;
}

struct Verdicts {
  std::string missed;
  void Check(bool ok, const std::string& row, const std::string& what) {
    if (!ok) missed += "\n  " + row + ": " + what;
  }
};

// One table row, and the targets that apply to it.
void Report(const Structure& s, int rate, const char* figureName, const Figure& f,
            int runs, int supportable, Verdicts* verdicts) {
  const double linear90 = Percentile90(f.linear);
  const double estimate90 = Percentile90(f.estimate);
  const double supported90 = Percentile90(f.supported);
  const double supportedMedian = Median(f.supported);
  const double widthRatio = Median(f.widths) / estimate90;
  const double coverage = runs > 0 ? static_cast<double>(f.covered) / runs : NAN;
  std::printf("| %s | %d%% | %s | %s | %s | %s | %s | %s | %d of %d | %s | %d of %d |\n",
              s.name, rate, figureName, Percent(Median(f.linear)).c_str(),
              Unsigned(linear90).c_str(), Percent(Median(f.estimate)).c_str(),
              Unsigned(estimate90).c_str(), Ratio(estimate90 / linear90).c_str(), f.covered,
              runs, Ratio(widthRatio).c_str(), supportable, runs);
  std::fflush(stdout);
  const std::string row =
      std::string(s.name) + " at " + std::to_string(rate) + "% (" + figureName + ")";
  verdicts->Check(f.belowSeen == 0, row, "a bound below what the sample saw");
  if (rate < kTargetRate) return;
  verdicts->Check(coverage >= kCoverageTarget, row, "interval held the truth in fewer than 80%");
  verdicts->Check(!(widthRatio > kWidthTarget), row,
                  "median width more than 3 times the 90th-percentile error");
  if (!f.supported.empty()) {
    verdicts->Check(std::fabs(supportedMedian) <= kMedianTarget, row,
                    "median beyond 10% where supportable");
    verdicts->Check(!(supported90 > linear90), row,
                    "90th percentile above the extrapolation's where supportable");
  }
  const bool mustSupport = rate >= 25 || !s.mayBeUnsupportableAtTen;
  if (std::string(figureName) == "savings" && mustSupport) {
    verdicts->Check(supportable == runs, row, "not every run called its estimate supportable");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string databases = argc > 1 ? argv[1] : "2000";
  const std::string attachments = argc > 2 ? argv[2] : "300000";
  const int seeds = std::max(2, argc > 3 ? std::atoi(argv[3]) : 15);
  const std::string work = std::filesystem::absolute(argc > 4 ? argv[4] : ".").string();
  std::vector<std::string> only(argv + std::min(argc, 5), argv + argc);
  const std::string record = work + "/sampling_record.json";
  setenv("KAVEL_LOG", (work + "/sampling_bench.log").c_str(), 1);

  std::printf("%s databases, %s attachments, %d seeds per rate; errors against the full\n"
              "scan's Total Disk Savings and Estimate Size of XARO dir.\n\n",
              databases.c_str(), attachments.c_str(), seeds);
  std::printf("| structure | sampled | figure | linear: median | linear: 90th pct | "
              "estimate: median | estimate: 90th pct | 90th pct ratio | interval holds | "
              "width / 90th pct | supportable |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|\n");
  Verdicts verdicts;
  for (const Structure& s : kStructures) {
    if (!only.empty() && std::find(only.begin(), only.end(), s.name) == only.end()) continue;
    std::string slug = s.name;
    std::replace(slug.begin(), slug.end(), ' ', '_');
    slug.erase(std::remove(slug.begin(), slug.end(), '%'), slug.end());
    const std::string data = work + "/data_" + slug;
    std::filesystem::remove_all(data);
    std::vector<std::string> generate = {QDXTOOL_BINARY, "generate", "--out", data, "--seed",
                                         "7", "--databases", databases, "--attachments",
                                         attachments};
    generate.insert(generate.end(), s.options.begin(), s.options.end());
    const ChildMeasure made = RunMeasured(generate);
    if (!made.ran || made.exitCode != 0) {
      std::fprintf(stderr, "qdxtool generate failed for %s\n", s.name);
      return 1;
    }
    setenv("KAVEL_DATA", data.c_str(), 1);
    unsetenv("XAROEST_SAMPLE_SEED");
    const nlohmann::json full = Record({XAROEST_BINARY, "-j", record}, record);
    if (full.is_discarded() || full.is_null()) return 1;
    const double savingsTruth = full["summary"]["savings_bytes"].get<double>();
    const double storeTruth = full["summary"]["store_bytes"].get<double>();
    for (int rate : kRates) {
      Figure savings;
      Figure store;
      int runs = 0;
      int supportable = 0;
      for (int seed = 1; seed <= seeds; ++seed) {
        setenv("XAROEST_SAMPLE_SEED", std::to_string(seed).c_str(), 1);
        const nlohmann::json run =
            Record({XAROEST_BINARY, "-p", std::to_string(rate), "-j", record}, record);
        if (run.is_discarded() || run.is_null()) return 1;
        const nlohmann::json& e = run["sampled_estimate"];
        if (e.is_null()) continue;  // fewer than two databases drawn
        const bool isSupportable = e.value("supportable", true);
        ++runs;
        supportable += isSupportable;
        const nlohmann::json& x = run["extrapolation"];
        const double linearSavings = x["savings_bytes"].is_null() ? 0 : x["savings_bytes"].get<double>();
        const double linearStore = x["store_bytes"].is_null() ? 0 : x["store_bytes"].get<double>();
        savings.Add(savingsTruth, linearSavings, e, "savings", isSupportable,
                    e.value("seen_savings_bytes", -1.0));
        store.Add(storeTruth, linearStore, e, "store", isSupportable,
                  e.value("seen_store_bytes", -1.0));
      }
      Report(s, rate, "savings", savings, runs, supportable, &verdicts);
      Report(s, rate, "store", store, runs, supportable, &verdicts);
    }
  }
  std::printf("\ntargets (at 10%% and above: interval holding in 80%% of the runs, median "
              "width at most 3 times the 90th-percentile error; where supportable, median "
              "within 10%% and 90th percentile no worse than the extrapolation's; "
              "supportable at 25%% and above, and at 10%% but for giant databases; no bound "
              "below what the sample saw): %s%s\n",
              verdicts.missed.empty() ? "met" : "NOT met:", verdicts.missed.c_str());
  return 0;
}
