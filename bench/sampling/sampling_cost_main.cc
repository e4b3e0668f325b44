// What a sampled run costs beside the full run of the same server: the
// live scan at -p 10, 50 and 100 against the full directory scan, and the
// analysis of a capture with -p against the same analysis without it.
// Each round runs every command once, in turn; the medians of the rounds
// and their ratios to the full run are printed with the targets:
//   time of a live scan at q %   <= (q + 15) % of the full scan's
//   peak memory of any -p run    <= 110 % of its full run's
//
//   sampling_cost WORK_DIR [DATABASES ATTACHMENTS] [ROUNDS]
//
// Defaults: 10000 databases, 10000000 attachments, 7 rounds. The data
// directory and its capture are generated once into WORK_DIR and reused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/capture/child_timer.h"

namespace {

struct Command {
  std::string name;
  std::vector<std::string> argv;
  int percent;          // 0: a full run
  size_t fullRun;       // the index of the full run it is held against
  bool timed;           // whether time has a target
  std::vector<double> seconds;
  std::vector<double> peakMB;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

bool Prepare(const std::string& work, long databases, long attachments, std::string* data,
             std::string* capture) {
  *data = work + "/data-" + std::to_string(databases) + "-" + std::to_string(attachments);
  *capture = *data + ".csv";
  const std::string done = *data + ".totals";
  if (!std::filesystem::exists(done)) {
    std::filesystem::remove_all(*data);
    const std::string command = std::string(QDXTOOL_BINARY) + " generate --out " + *data +
                                " --seed 1 --databases " + std::to_string(databases) +
                                " --attachments " + std::to_string(attachments) + " > " + done;
    if (std::system(command.c_str()) != 0) {
      std::filesystem::remove(done);
      return false;
    }
    std::filesystem::remove(*capture);
  }
  setenv("KAVEL_DATA", data->c_str(), 1);
  setenv("KAVEL_LOG", "/dev/null", 1);
  if (!std::filesystem::exists(*capture)) {
    std::filesystem::current_path(work);
    const std::string command = std::string(XAROEST_BINARY) + " -c > /dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::string newest;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("XAROEST_", 0) == 0 && name > newest) newest = name;
    }
    if (newest.empty()) return false;
    std::filesystem::rename(work + "/" + newest, *capture);
  }
  return true;
}

std::vector<Command> Commands(const std::string& capture) {
  const std::string x = XAROEST_BINARY;
  std::vector<Command> commands;
  auto add = [&](std::string name, std::vector<std::string> argv, int percent, size_t full,
                 bool timed) {
    commands.push_back({std::move(name), std::move(argv), percent, full, timed, {}, {}});
  };
  add("full scan", {x}, 0, 0, false);
  add("scan -p 10", {x, "-p", "10"}, 10, 0, true);
  add("scan -p 50", {x, "-p", "50"}, 50, 0, true);
  add("scan -p 100", {x, "-p", "100"}, 100, 0, true);
  add("analysis -a", {x, "-a", capture}, 0, 4, false);
  add("analysis -a -p 10", {x, "-a", capture, "-p", "10"}, 10, 4, false);
  add("analysis -a -p 50", {x, "-a", capture, "-p", "50"}, 50, 4, false);
  return commands;
}

void PrintTable(const std::vector<Command>& commands, int rounds) {
  std::printf("medians of %d interleaved rounds\n", rounds);
  std::printf("%-20s %9s %9s %10s %9s  %s\n", "run", "time s", "peak MB", "time ratio",
              "mem ratio", "targets");
  for (const Command& c : commands) {
    const Command& full = commands[c.fullRun];
    const double time = Median(c.seconds);
    const double memory = Median(c.peakMB);
    const double timeRatio = time / Median(full.seconds);
    const double memoryRatio = memory / Median(full.peakMB);
    std::string verdict;
    if (c.percent > 0) {
      const double timeTarget = (c.percent + 15) / 100.0;
      if (c.timed) {
        verdict += timeRatio <= timeTarget ? "time ok" : "TIME OVER";
        verdict += " (<= " + std::to_string(timeTarget).substr(0, 4) + "), ";
      }
      verdict += memoryRatio <= 1.10 ? "memory ok" : "MEMORY OVER";
      verdict += " (<= 1.10)";
    }
    std::printf("%-20s %9.2f %9.1f %10.2f %9.2f  %s\n", c.name.c_str(), time, memory,
                timeRatio, memoryRatio, verdict.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sampling_cost WORK_DIR [DATABASES ATTACHMENTS] [ROUNDS]\n");
    return 2;
  }
  const std::string work = std::filesystem::absolute(argv[1]).string();
  std::filesystem::create_directories(work);
  const long databases = argc > 3 ? std::atol(argv[2]) : 10000;
  const long attachments = argc > 3 ? std::atol(argv[3]) : 10000000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
  std::string data;
  std::string capture;
  if (!Prepare(work, databases, attachments, &data, &capture)) {
    std::fprintf(stderr, "could not generate %s or its capture\n", data.c_str());
    return 1;
  }
  std::filesystem::current_path(work);
  std::vector<Command> commands = Commands(capture);
  // One untimed round brings the files into the page cache.
  for (Command& c : commands) RunMeasured(c.argv);
  for (int round = 0; round < rounds; ++round) {
    for (Command& c : commands) {
      const ChildMeasure m = RunMeasured(c.argv);
      if (!m.ran || m.exitCode != 0) {
        std::fprintf(stderr, "%s failed\n", c.name.c_str());
        return 1;
      }
      c.seconds.push_back(m.wallSeconds);
      c.peakMB.push_back(m.peakRssKB / 1024.0);
    }
  }
  std::printf("%ld databases, %ld attachments\n", databases, attachments);
  PrintTable(commands, rounds);
  return 0;
}
