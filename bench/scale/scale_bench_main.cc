// The estimator at server scale: generates data directories of growing size
// with qdxtool and measures whole runs of xaroest on each: a directory scan,
// a capture run (-c) and the analysis of that capture (-a).
//
//   scale_bench WORK_DIR [--baseline OTHER_XAROEST] [DATABASES:ATTACHMENTS ...]
//
// Default sizes: 100:10000 1000:100000 1000:1000000 10000:10000000.
// With --baseline, each size's directory scan is also run by the other
// binary (an earlier build), interleaved with this one's, and the medians
// and their ratio are printed: the machine is shared, so only a side by
// side comparison in one run means much.
// Generated directories are kept in WORK_DIR (sparse: little real disk) and
// reused by later runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/capture/child_timer.h"

namespace {

struct Size {
  long databases;
  long attachments;
};

struct Generated {
  std::string dir;
  long attachments = 0;
  long repeats = 0;
};

struct Row {
  std::string mode;
  ChildMeasure measure;
};

constexpr int kBaselineRounds = 7;

std::vector<Size> ParseSizes(int argc, char** argv) {
  std::vector<Size> sizes;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--baseline") {
      ++i;
      continue;
    }
    Size size{};
    if (std::sscanf(argv[i], "%ld:%ld", &size.databases, &size.attachments) == 2) {
      sizes.push_back(size);
    }
  }
  if (sizes.empty()) {
    sizes = {{100, 10000}, {1000, 100000}, {1000, 1000000}, {10000, 10000000}};
  }
  return sizes;
}

// "databases D documents N attachments A repeats R ..." from qdxtool.
void ReadTotals(const std::string& totalsFile, Generated* generated) {
  std::ifstream in(totalsFile);
  std::string word;
  while (in >> word) {
    if (word == "attachments") in >> generated->attachments;
    if (word == "repeats") in >> generated->repeats;
  }
}

bool Generate(const std::string& work, const Size& size, Generated* generated) {
  generated->dir = work + "/data-" + std::to_string(size.databases) + "-" +
                   std::to_string(size.attachments);
  std::string totals = generated->dir + ".totals";
  if (!std::filesystem::exists(totals)) {
    std::filesystem::remove_all(generated->dir);
    std::string command = std::string(QDXTOOL_BINARY) + " generate --out " +
                          generated->dir + " --seed 7 --databases " +
                          std::to_string(size.databases) + " --attachments " +
                          std::to_string(size.attachments) + " > " + totals;
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::filesystem::remove(totals);
      return false;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("qdxtool generate %ld:%ld took %.2f s\n", size.databases,
                size.attachments, took.count());
  }
  ReadTotals(totals, generated);
  return generated->attachments > 0;
}

std::string NewestCapture(const std::string& dir) {
  std::string newest;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("XAROEST_", 0) == 0 && name > newest) newest = name;
  }
  return newest.empty() ? newest : dir + "/" + newest;
}

std::vector<Row> MeasureRuns(const Generated& generated, const std::string& work) {
  setenv("KAVEL_DATA", generated.dir.c_str(), 1);
  setenv("KAVEL_LOG", (work + "/server.log").c_str(), 1);
  std::filesystem::current_path(work);
  // An untimed scan first brings what a scan reads into the page cache: the
  // targets are for cached files, and this machine's cache does not keep
  // freshly generated files reliably.
  RunMeasured({XAROEST_BINARY});
  std::vector<Row> rows;
  rows.push_back({"directory scan", RunMeasured({XAROEST_BINARY})});
  rows.push_back({"capture run -c", RunMeasured({XAROEST_BINARY, "-c"})});
  std::string capture = NewestCapture(work);
  rows.push_back({"analysis -a", RunMeasured({XAROEST_BINARY, "-a", capture})});
  std::filesystem::remove(capture);
  return rows;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The directory scan by `baseline` and by this build, alternately.
void CompareWithBaseline(const Size& size, const std::string& baseline) {
  std::vector<double> theirs;
  std::vector<double> ours;
  for (int round = 0; round < kBaselineRounds; ++round) {
    theirs.push_back(RunMeasured({baseline}).wallSeconds);
    ours.push_back(RunMeasured({XAROEST_BINARY}).wallSeconds);
  }
  const double base = Median(theirs);
  const double now = Median(ours);
  std::printf("%9ld %11ld  directory scan, median of %d interleaved: baseline "
              "%.3f s, this build %.3f s, ratio %.3f\n",
              size.databases, size.attachments, kBaselineRounds, base, now,
              now / base);
}

std::string BaselineBinary(int argc, char** argv) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--baseline") {
      return std::filesystem::absolute(argv[i + 1]).string();
    }
  }
  return "";
}

// Memory per distinct attachment beyond what an idle run of the process
// takes.
void PrintRow(const Size& size, const Generated& generated, const Row& row,
              long baselineKB) {
  const ChildMeasure& m = row.measure;
  double perSecond = generated.attachments / m.wallSeconds;
  long distinct = generated.attachments - generated.repeats;
  double bytesPerDistinct =
      (m.peakRssKB - baselineKB) * 1024.0 / static_cast<double>(distinct);
  std::printf("%9ld %11ld %9ld  %-15s %8.2f %8.2f %11.2f %9.1f %10.1f%s\n",
              size.databases, generated.attachments, distinct, row.mode.c_str(),
              m.wallSeconds, m.cpuSeconds, perSecond / 1e6,
              m.peakRssKB / 1024.0, bytesPerDistinct,
              m.ran && m.exitCode == 0 ? "" : "  (run failed)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scale_bench WORK_DIR [DATABASES:ATTACHMENTS ...]\n");
    return 2;
  }
  std::string work = std::filesystem::absolute(argv[1]).string();
  std::filesystem::create_directories(work);
  const std::string baseline = BaselineBinary(argc, argv);
  long baselineKB = RunMeasured({XAROEST_BINARY, "-h"}).peakRssKB;
  std::printf("idle process: peak RSS %.1f MB (subtracted per attachment)\n",
              baselineKB / 1024.0);
  std::printf("%9s %11s %9s  %-15s %8s %8s %11s %9s %10s\n", "databases",
              "attachments", "distinct", "run", "wall s", "cpu s", "M att/s",
              "peak MB", "B/distinct");
  for (const Size& size : ParseSizes(argc, argv)) {
    Generated generated;
    if (!Generate(work, size, &generated)) {
      std::fprintf(stderr, "qdxtool generate failed for %ld:%ld\n", size.databases,
                   size.attachments);
      return 1;
    }
    for (const Row& row : MeasureRuns(generated, work)) PrintRow(size, generated, row, baselineKB);
    if (!baseline.empty()) CompareWithBaseline(size, baseline);
    std::fflush(stdout);
  }
  return 0;
}
