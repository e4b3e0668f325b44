// Memory and time of a fleet's capture analysis with the run-wide
// accounting on a ClickHouse server, beside the in-memory analysis of the
// same capture list. Both run in turn, interleaved, and the medians count.
//
//   clickhouse_bench ADDRESS [ATTACHMENTS] [WORK_DIR] [ROUNDS]
//
// ADDRESS is the server's HTTP address (bench/clickhouse/compare.sh starts
// one). Defaults: 20000000 attachment records in four capture files of a
// list, the current directory, 3 rounds. The first and last files of the
// list are the same server's capture, so repeats are found across files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/capture/capture_generator.h"
#include "bench/capture/child_timer.h"

namespace {

constexpr double kPeakTargetMB = 100.0;
constexpr int kFiles = 4;

bool Generate(const std::string& path, uint64_t attachments, uint64_t seed) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  CaptureGeneratorOptions options;
  options.attachments = attachments;
  options.seed = seed;
  CaptureGeneratorTotals totals;
  bool ok = WriteCaptureFile(out, options, &totals);
  return std::fclose(out) == 0 && ok;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Series {
  std::vector<double> seconds;
  std::vector<double> peakMB;
};

bool Measure(const std::vector<std::string>& argv, Series* series) {
  const ChildMeasure m = RunMeasured(argv);
  if (!m.ran || m.exitCode != 0) return false;
  series->seconds.push_back(m.wallSeconds);
  series->peakMB.push_back(m.peakRssKB / 1024.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ADDRESS [ATTACHMENTS] [WORK_DIR] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  const uint64_t attachments = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20'000'000;
  const std::string dir = argc > 3 ? argv[3] : ".";
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);

  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = dir + "/fleet_" + std::to_string(i) + ".csv";
    // The last file repeats the first server's capture.
    const uint64_t seed = i == kFiles - 1 ? 1 : static_cast<uint64_t>(i + 1);
    if (i < kFiles - 1 && !Generate(name, attachments / kFiles, seed)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    list += (i == kFiles - 1 ? dir + "/fleet_0.csv" : name) + "\n";
  }
  const std::string listFile = dir + "/fleet.ind";
  std::ofstream(listFile) << list;
  setenv("KAVEL_LOG", (dir + "/clickhouse_bench.log").c_str(), 1);
  setenv("KAVEL_DATA", dir.c_str(), 1);

  const std::string binary = XAROEST_BINARY;
  const std::string memoryReport = dir + "/memory.txt";
  const std::string serverReport = dir + "/clickhouse.txt";
  Series memory;
  Series server;
  for (int round = 0; round < rounds; ++round) {
    unsetenv("XAROEST_CLICKHOUSE");
    if (!Measure({binary, "-a", listFile, "-o", memoryReport}, &memory)) {
      std::fprintf(stderr, "the in-memory analysis failed\n");
      return 1;
    }
    setenv("XAROEST_CLICKHOUSE", address.c_str(), 1);
    if (!Measure({binary, "-a", listFile, "-o", serverReport}, &server)) {
      std::fprintf(stderr, "the ClickHouse analysis failed: see %s\n", serverReport.c_str());
      return 1;
    }
    std::printf("round %d: in memory %.1f s %.1f MB, ClickHouse %.1f s %.1f MB\n", round + 1,
                memory.seconds.back(), memory.peakMB.back(), server.seconds.back(),
                server.peakMB.back());
    std::fflush(stdout);
  }
  const bool same = ReadAll(memoryReport) == ReadAll(serverReport);
  const double serverPeak = Median(server.peakMB);
  std::printf("\n%llu attachment records in a list of %d capture files, %d rounds, medians:\n",
              static_cast<unsigned long long>(attachments), kFiles, rounds);
  std::printf("  %-22s %10s %14s\n", "analysis", "wall (s)", "peak RSS (MB)");
  std::printf("  %-22s %10.1f %14.1f\n", "in memory", Median(memory.seconds),
              Median(memory.peakMB));
  std::printf("  %-22s %10.1f %14.1f\n", "ClickHouse", Median(server.seconds), serverPeak);
  std::printf("  ratio ClickHouse / in memory: wall %.2f, peak memory %.2f\n",
              Median(server.seconds) / Median(memory.seconds), serverPeak / Median(memory.peakMB));
  std::printf("  ClickHouse peak at most %.0f MB: %s\n", kPeakTargetMB,
              serverPeak <= kPeakTargetMB ? "met" : "NOT met");
  std::printf("  reports identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
