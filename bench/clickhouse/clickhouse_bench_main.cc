// Memory and time of a fleet's capture analysis with the run-wide
// accounting on a ClickHouse server, beside the in-memory analysis of the
// same capture list. Both run in turn, interleaved, and the medians count.
//
//   clickhouse_bench ADDRESS [ATTACHMENTS] [WORK_DIR] [ROUNDS] [NATIVE_PORT]
//                    [STREAMED_ATTACHMENTS]
//   clickhouse_bench ADDRESS --scale SIZE,SIZE... [WORK_DIR] [ROUNDS]
//
// ADDRESS is the server's HTTP address (bench/clickhouse/compare.sh starts
// one). Defaults: 20000000 attachment records in four capture files of a
// list, the current directory, 3 rounds. The first and last files of the
// list are the same server's capture, so repeats are found across files.
//
// The engine's floor for the same table design runs in the same rounds:
// the fleet's slim rows (made once by the server from a kept run's full
// rows: a 128-bit hash of the identity in two columns, the size, bucket,
// database and group, as the estimator sends them) loaded into a fresh
// table of the same definition, then the same grouping query. The load is
// given its best: by curl over HTTP and, with NATIVE_PORT, by
// clickhouse-client over the native protocol, each round, the faster one
// counting, and the same final queries (the estimator's own, run in this
// process). The estimator on ClickHouse is measured against that.
//
// Then the direct-stream flow, beside the capture flow it replaces: two
// generated servers of STREAMED_ATTACHMENTS attachments between them
// (default ATTACHMENTS; 0 leaves the flow out) capture at once and their
// captures are analysed on ClickHouse, against the same two capturing at
// once while streaming into a fleet run, then --fleet.
//
// With --scale, the ClickHouse mode alone at each size (default 20 M and
// 100 M records): its time per million records and its peak memory.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/capture/capture_generator.h"
#include "bench/capture/child_timer.h"
#include "core/clickhouse/clickhouse_http.h"
#include "core/clickhouse/run_wide_queries.h"

namespace {

constexpr double kPeakTargetMB = 100.0;
constexpr double kFloorTarget = 1.3;
constexpr int kFiles = 4;

constexpr const char* kFloorTable = "xaroest_bench_floor";
constexpr const char* kSourceRun = "bench_floor_source";

// A statement as a URL parameter: what curl sends needs no other escape.
std::string UrlEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> Curl(const std::string& address, const std::string& statement,
                              const std::string& output = "/dev/null") {
  return {"curl", "-sS", "--fail", "-o", output, "--data-binary", statement, address};
}

bool RunSql(const std::string& address, const std::string& statement,
            const std::string& output = "/dev/null", double* seconds = nullptr) {
  const ChildMeasure m = RunMeasured(Curl(address, statement, output));
  if (seconds != nullptr) *seconds += m.wallSeconds;
  return m.ran && m.exitCode == 0;
}

// The slim rows of the list, written once to `rows`.
bool MakeFloorRows(const std::string& binary, const std::string& address,
                   const std::string& listFile, const std::string& rows) {
  setenv("XAROEST_CLICKHOUSE", address.c_str(), 1);
  setenv("XAROEST_CLICKHOUSE_KEEP", "1", 1);
  setenv("XAROEST_CLICKHOUSE_RUN", kSourceRun, 1);
  const ChildMeasure kept = RunMeasured({binary, "-a", listFile, "-q", "-o", "/dev/null"});
  unsetenv("XAROEST_CLICKHOUSE_KEEP");
  unsetenv("XAROEST_CLICKHOUSE_RUN");
  const std::string source = std::string("xaroest_") + kSourceRun;
  const std::string identity = "key, name, nameLength, fileSize, storedSize";
  const bool ok = kept.ran && kept.exitCode == 0 &&
                  RunSql(address,
                         "SELECT cityHash64(" + identity + "), sipHash64(" + identity +
                             "), storedSize, bucket, bitOr(bitShiftLeft(toUInt64(server), 32),"
                             " db), sampleGroup FROM " + source +
                             "_attachments WHERE counted = 1 FORMAT RowBinary",
                         rows);
  RunSql(address, "DROP TABLE IF EXISTS " + source + "_attachments");
  RunSql(address, "DROP TABLE IF EXISTS " + source + "_databases");
  return ok;
}

// The rows loaded into `table`: by curl over HTTP, or by clickhouse-client
// on `nativePort` (0: curl).
std::vector<std::string> LoadCommand(const std::string& address, int nativePort,
                                     const std::string& table, const std::string& rows) {
  const std::string insert = "INSERT INTO " + table + " FORMAT RowBinary";
  if (nativePort == 0) {
    return {"curl", "-sS", "--fail", "-o", "/dev/null", "--data-binary", "@" + rows,
            address + "&query=" + UrlEscaped(insert)};
  }
  const size_t at = address.find("database=");
  const std::string database =
      at == std::string::npos ? "default" : address.substr(at + 9, address.find('&', at) - at - 9);
  return {"sh", "-c",
          "exec clickhouse-client --port " + std::to_string(nativePort) + " --database " +
              database + " --query '" + insert + "' < '" + rows + "'"};
}

// The estimator's final queries of a run without a sample: the histogram
// with its distinct attachments, and each source's own.
bool FinalQueries(const std::string& address, const std::string& table, uint64_t rows,
                  double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  ClickHouseHttp server(address);
  RunWideQueries queries(server, {table, false, rows, kRowsPerGroupingPass});
  RunWideFigures figures;
  std::map<uint64_t, SourceCounts> sources;
  const bool ok = queries.ReadBuckets(&figures) && queries.ReadSources(&sources);
  *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) std::fprintf(stderr, "%s\n", queries.Error().c_str());
  return ok;
}

// One round of the floor: a fresh table, the rows loaded, the queries.
bool MeasureFloor(const std::string& address, int nativePort, const std::string& rows,
                  double* seconds) {
  const std::string table = kFloorTable;
  *seconds = 0;
  RunSql(address, "DROP TABLE IF EXISTS " + table);
  const bool ok =
      RunSql(address,
             "CREATE TABLE " + table +
                 " (h1 UInt64, h2 UInt64, storedSize UInt32, bucket UInt8, db UInt64,"
                 " sampleGroup UInt8) ENGINE = MergeTree() ORDER BY tuple()",
             "/dev/null", seconds) &&
      [&] {
        const ChildMeasure m = RunMeasured(LoadCommand(address, nativePort, table, rows));
        *seconds += m.wallSeconds;
        return m.ran && m.exitCode == 0;
      }() &&
      // In as many passes as the estimator makes: a slim row is 30 bytes.
      FinalQueries(address, table, std::filesystem::file_size(rows) / 30, seconds);
  RunSql(address, "DROP TABLE IF EXISTS " + table, "/dev/null", seconds);
  return ok;
}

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

// A list of kFiles captures of `attachments` records between them in
// `dir`; the last repeats the first server's capture. Empty when a file
// cannot be written.
std::string MakeList(const std::string& dir, uint64_t attachments) {
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = dir + "/fleet_" + std::to_string(i) + ".csv";
    const uint64_t seed = i == kFiles - 1 ? 1 : static_cast<uint64_t>(i + 1);
    if (i < kFiles - 1 && !Generate(name, attachments / kFiles, seed)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return "";
    }
    list += (i == kFiles - 1 ? dir + "/fleet_0.csv" : name) + "\n";
  }
  const std::string listFile = dir + "/fleet.ind";
  std::ofstream(listFile) << list;
  return listFile;
}

// The ClickHouse mode alone at each of `sizes`, the sizes interleaved in
// each round: its time per million records and its peak memory should
// not grow with the fleet.
int ScaleRun(const std::string& address, const std::vector<uint64_t>& sizes,
             const std::string& dir, int rounds) {
  std::vector<std::string> lists;
  for (uint64_t size : sizes) {
    const std::string folder = dir + "/scale_" + std::to_string(size);
    std::filesystem::create_directories(folder);
    lists.push_back(MakeList(folder, size));
    if (lists.back().empty()) return 1;
  }
  setenv("KAVEL_LOG", (dir + "/clickhouse_bench.log").c_str(), 1);
  setenv("XAROEST_CLICKHOUSE", address.c_str(), 1);
  std::vector<Series> series(sizes.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (!Measure({XAROEST_BINARY, "-a", lists[i], "-q", "-o", "/dev/null"}, &series[i])) {
        std::fprintf(stderr, "the ClickHouse analysis of %s failed\n", lists[i].c_str());
        return 1;
      }
      std::printf("round %d: %llu records: %.1f s, %.1f MB\n", round + 1,
                  static_cast<unsigned long long>(sizes[i]), series[i].seconds.back(),
                  series[i].peakMB.back());
      std::fflush(stdout);
    }
  }
  std::printf("\nThe ClickHouse mode at growing fleet size, %d rounds, medians:\n", rounds);
  std::printf("  %14s %10s %16s %14s\n", "records", "wall (s)", "s per M records", "peak RSS (MB)");
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::printf("  %14llu %10.1f %16.3f %14.1f\n", static_cast<unsigned long long>(sizes[i]),
                Median(series[i].seconds), Median(series[i].seconds) / (sizes[i] / 1e6),
                Median(series[i].peakMB));
  }
  const double first = Median(series.front().seconds) / (sizes.front() / 1e6);
  const double last = Median(series.back().seconds) / (sizes.back() / 1e6);
  std::printf("  time per million records, largest / smallest: %.2f; peak memory: %.2f\n",
              last / first, Median(series.back().peakMB) / Median(series.front().peakMB));
  for (const std::string& list : lists) {
    std::filesystem::remove_all(std::filesystem::path(list).parent_path());
  }
  return 0;
}

constexpr const char* kFleetRun = "bench_direct";
constexpr int kServers = 2;

// The command that runs the estimator as the server `server` in its own
// folder, with `settings` ("NAME=value ...") and `args`.
std::vector<std::string> AsServer(const std::string& dir, int server,
                                  const std::string& settings, const std::string& args) {
  const std::string folder = dir + "/server" + std::to_string(server);
  return {"sh", "-c",
          "cd '" + folder + "' && exec env KAVEL_DATA='" + folder + "/data' " + settings + " '" +
              XAROEST_BINARY + "' " + args};
}

// Each server's data, generated once (kept for the next run of the bench
// when its size is the same).
bool GenerateServers(const std::string& dir, uint64_t attachments) {
  for (int server = 0; server < kServers; ++server) {
    const std::string folder = dir + "/server" + std::to_string(server);
    const std::string marker = folder + "/generated";
    const uint64_t each = attachments / kServers;
    if (ReadAll(marker) == std::to_string(each)) continue;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const ChildMeasure made = RunMeasured(
        {QDXTOOL_BINARY, "generate", "--out", folder + "/data", "--seed",
         std::to_string(server + 1), "--databases",
         std::to_string(std::max<uint64_t>(1, each / 1000)),
         "--attachments", std::to_string(each)});
    if (!made.ran || made.exitCode != 0) return false;
    std::ofstream(marker) << each;
  }
  return true;
}

// The capture each server wrote, moved to `name` in the work folder; the
// list of them.
std::string CollectCaptures(const std::string& dir) {
  std::string list;
  for (int server = 0; server < kServers; ++server) {
    const std::string folder = dir + "/server" + std::to_string(server);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind("XAROEST_", 0) != 0) continue;
      const std::string name = dir + "/server" + std::to_string(server) + ".csv";
      std::filesystem::rename(entry.path(), name);
      list += name + "\n";
    }
  }
  return list;
}

std::string AnswerLine(const std::string& report) {
  const size_t at = report.rfind("Answer: ");
  return at == std::string::npos ? "" : report.substr(at, report.find('\n', at) - at);
}

struct Flow {
  std::vector<double> capturing;
  std::vector<double> analysing;
  std::vector<double> whole;
};

// The servers capture at once; their captures are analysed on ClickHouse.
bool CaptureFlow(const std::string& address, const std::string& dir, Flow* flow) {
  unsetenv("XAROEST_CLICKHOUSE");
  std::vector<std::vector<std::string>> servers;
  for (int s = 0; s < kServers; ++s) servers.push_back(AsServer(dir, s, "", "-c -q -o /dev/null"));
  const ChildMeasure captured = RunMeasuredTogether(servers);
  if (!captured.ran || captured.exitCode != 0) return false;
  std::ofstream(dir + "/servers.ind") << CollectCaptures(dir);
  setenv("XAROEST_CLICKHOUSE", address.c_str(), 1);
  const ChildMeasure analysed =
      RunMeasured({XAROEST_BINARY, "-a", dir + "/servers.ind", "-o", dir + "/capture_flow.txt"});
  if (!analysed.ran || analysed.exitCode != 0) return false;
  flow->capturing.push_back(captured.wallSeconds);
  flow->analysing.push_back(analysed.wallSeconds);
  flow->whole.push_back(captured.wallSeconds + analysed.wallSeconds);
  return true;
}

// The servers capture at once, each streaming into the fleet run; then
// the fleet run is reported.
bool DirectFlow(const std::string& address, const std::string& dir, Flow* flow) {
  for (const char* table : {"attachments", "databases", "servers"}) {
    RunSql(address, "DROP TABLE IF EXISTS xaroest_fleet_" + std::string(kFleetRun) + "_" + table);
  }
  setenv("XAROEST_CLICKHOUSE", address.c_str(), 1);
  std::vector<std::vector<std::string>> servers;
  for (int s = 0; s < kServers; ++s) {
    servers.push_back(AsServer(dir, s,
                               "XAROEST_CLICKHOUSE_STREAM=1 XAROEST_CLICKHOUSE_RUN=" +
                                   std::string(kFleetRun) + " XAROEST_SERVER_NAME=server" +
                                   std::to_string(s),
                               "-c -q -o /dev/null"));
  }
  const ChildMeasure streamed = RunMeasuredTogether(servers);
  if (!streamed.ran || streamed.exitCode != 0) return false;
  CollectCaptures(dir);
  const ChildMeasure reported =
      RunMeasured({XAROEST_BINARY, "--fleet", kFleetRun, "-o", dir + "/direct_flow.txt"});
  if (!reported.ran || reported.exitCode != 0) return false;
  flow->capturing.push_back(streamed.wallSeconds);
  flow->analysing.push_back(reported.wallSeconds);
  flow->whole.push_back(streamed.wallSeconds + reported.wallSeconds);
  return true;
}

int DirectStreamFlow(const std::string& address, const std::string& dir, uint64_t attachments,
                     int rounds) {
  if (!GenerateServers(dir, attachments)) {
    std::fprintf(stderr, "the servers' data could not be generated\n");
    return 1;
  }
  Flow capture;
  Flow direct;
  for (int round = 0; round < rounds; ++round) {
    if (!CaptureFlow(address, dir, &capture) || !DirectFlow(address, dir, &direct)) {
      std::fprintf(stderr, "a flow failed\n");
      return 1;
    }
    std::printf("round %d: capture flow %.1f + %.1f s, direct stream %.1f + %.1f s\n", round + 1,
                capture.capturing.back(), capture.analysing.back(), direct.capturing.back(),
                direct.analysing.back());
    std::fflush(stdout);
  }
  const bool same = AnswerLine(ReadAll(dir + "/capture_flow.txt")) ==
                    AnswerLine(ReadAll(dir + "/direct_flow.txt"));
  std::printf("\n%llu attachments on %d servers capturing at once, %d rounds, medians:\n",
              static_cast<unsigned long long>(attachments), kServers, rounds);
  std::printf("  %-38s %9s %9s %9s\n", "flow", "servers", "analysis", "whole");
  std::printf("  %-38s %9.1f %9.1f %9.1f\n", "captures, then -a on ClickHouse",
              Median(capture.capturing), Median(capture.analysing), Median(capture.whole));
  std::printf("  %-38s %9.1f %9.1f %9.1f\n", "streaming captures, then --fleet",
              Median(direct.capturing), Median(direct.analysing), Median(direct.whole));
  std::printf("  ratio direct stream / capture flow: servers %.2f, analysis %.2f, whole %.2f\n",
              Median(direct.capturing) / Median(capture.capturing),
              Median(direct.analysing) / Median(capture.analysing),
              Median(direct.whole) / Median(capture.whole));
  std::printf("  answers identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s ADDRESS [ATTACHMENTS] [WORK_DIR] [ROUNDS] [NATIVE_PORT]"
                 " [STREAMED_ATTACHMENTS]\n"
                 "       %s ADDRESS --scale SIZE,SIZE... [WORK_DIR] [ROUNDS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  if (argc > 2 && std::string(argv[2]) == "--scale") {
    std::vector<uint64_t> sizes;
    std::istringstream text(argc > 3 ? argv[3] : "20000000,100000000");
    for (std::string size; std::getline(text, size, ',');) sizes.push_back(std::stoull(size));
    return ScaleRun(address, sizes, argc > 4 ? argv[4] : ".", argc > 5 ? std::atoi(argv[5]) : 1);
  }
  const uint64_t attachments = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20'000'000;
  const std::string dir = argc > 3 ? argv[3] : ".";
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
  const int nativePort = argc > 5 ? std::atoi(argv[5]) : 0;
  const uint64_t streamed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : attachments;

  const std::string listFile = MakeList(dir, attachments);
  if (listFile.empty()) return 1;
  setenv("KAVEL_LOG", (dir + "/clickhouse_bench.log").c_str(), 1);
  setenv("KAVEL_DATA", dir.c_str(), 1);

  const std::string binary = XAROEST_BINARY;
  const std::string memoryReport = dir + "/memory.txt";
  const std::string serverReport = dir + "/clickhouse.txt";
  const std::string floorRows = dir + "/floor_rows.rowbinary";
  if (!MakeFloorRows(binary, address, listFile, floorRows)) {
    std::fprintf(stderr, "the floor's rows could not be made (is curl installed?)\n");
    return 1;
  }
  Series memory;
  Series server;
  std::vector<double> floor;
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
    double overHttp = 0;
    double native = 0;
    if (!MeasureFloor(address, 0, floorRows, &overHttp) ||
        (nativePort != 0 && !MeasureFloor(address, nativePort, floorRows, &native))) {
      std::fprintf(stderr, "the floor failed\n");
      return 1;
    }
    const double floorSeconds = nativePort != 0 ? std::min(overHttp, native) : overHttp;
    floor.push_back(floorSeconds);
    char nativeText[32] = "not run";
    if (nativePort != 0) std::snprintf(nativeText, sizeof(nativeText), "%.1f s", native);
    std::printf("round %d: in memory %.1f s %.1f MB, ClickHouse %.1f s %.1f MB, floor %.1f s"
                " (curl %.1f s, clickhouse-client %s)\n",
                round + 1, memory.seconds.back(), memory.peakMB.back(), server.seconds.back(),
                server.peakMB.back(), floorSeconds, overHttp, nativeText);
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
  std::printf("  %-22s %10.1f\n", "floor (same table)", Median(floor));
  std::printf("  ratio ClickHouse / in memory: wall %.2f, peak memory %.2f\n",
              Median(server.seconds) / Median(memory.seconds), serverPeak / Median(memory.peakMB));
  const double floorRatio = Median(server.seconds) / Median(floor);
  std::printf("  ratio ClickHouse / floor of its table design: %.2f (target at most %.1f: %s)\n",
              floorRatio, kFloorTarget, floorRatio <= kFloorTarget ? "met" : "NOT met");
  std::printf("  ClickHouse peak at most %.0f MB: %s\n", kPeakTargetMB,
              serverPeak <= kPeakTargetMB ? "met" : "NOT met");
  std::printf("  reports identical: %s\n\n", same ? "yes" : "NO");
  std::fflush(stdout);
  if (!same) return 1;
  return streamed == 0 ? 0 : DirectStreamFlow(address, dir, streamed, rounds);
}
