/*
 * Runs the estimator and its companion tool as child processes from a per-test scratch directory
 * with a fixed environment, and checks that a run leaves its inputs untouched. Run snapshots every
 * regular file under the scratch directory before and after the child, drops the paths the run
 * itself may write and those a test listed in mayChange_, and compares the rest by size,
 * nanosecond modification time and first MiB of content.
 */
#include "tests/support/estimator_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/golden.h"

namespace xaroest_test {

EstimatorTest::EstimatorTest() {
  std::filesystem::create_directory(DataDir());
  SetGoldenWorkFolder(dir_.path());
  options_.workingDirectory = dir_.path();
  options_.env["KAVEL_DATA"] = DataDir();
  options_.env["KAVEL_LOG"] = dir_.File("server.log");
  // Variables mapped to std::nullopt are unset in the child by ExecChild, so settings in the
  // caller's environment cannot reach a run; TZ is pinned to UTC.
  options_.env["KAVEL_INI"] = std::nullopt;
  options_.env["KAVEL_TEST_FAULTS"] = std::nullopt;
  options_.env["XAROEST_BUCKETS"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_KEEP"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_RUN"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_CLUSTER"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_SHARDS"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_STREAM"] = std::nullopt;
  options_.env["XAROEST_SERVER_NAME"] = std::nullopt;
  options_.env["XAROEST_CLICKHOUSE_TEST_ROWS_PER_PASS"] = std::nullopt;
  options_.env["TZ"] = "UTC";
}

namespace {

struct FileState {
  off_t size;
  int64_t modifiedNs;
  std::string head;  // the first MiB; databases are mostly sparse holes
  bool operator==(const FileState&) const = default;
};

// Reads at most 1 MiB and trims to what was read, so a 300-byte file yields 300 bytes and an
// unreadable file yields an empty string.
std::string ReadHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(1 << 20, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

constexpr int kSnapshotDepth = 32;

std::map<std::string, FileState> SnapshotFiles(const std::string& root) {
  std::map<std::string, FileState> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Inputs lie near the top; a tree thousands of levels deep is a test's
    // own hostile input, not walked here.
    if (it.depth() >= kSnapshotDepth) it.disable_recursion_pending();
    struct stat info {};
    // lstat does not follow symbolic links, so a link is skipped rather than read through.
    if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    files[it->path().string()] = FileState{
        info.st_size,
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        ReadHead(it->path().string())};
  }
  return files;
}

// The files a run may write: the report file, the run record, the HTML
// page and the server log.
std::vector<std::string> WrittenByRun(const std::vector<std::string>& args,
                                      const std::string& dir) {
  std::vector<std::string> written = {dir + "/server.log"};
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    // An argument starting with -o, -O, -j or -J, or exactly --html, names a written file in the
    // next argument; the loop stops one short so args[i + 1] always exists.
    if ((args[i].size() >= 2 && args[i][0] == '-' &&
         (args[i][1] == 'o' || args[i][1] == 'O' || args[i][1] == 'j' ||
          args[i][1] == 'J')) ||
        args[i] == "--html") {
      // Only the text before the first space, tab or newline is the name, so "out.txt extra" gives
      // "out.txt"; a relative name is joined to the scratch directory to match snapshot keys.
      std::string name = args[i + 1].substr(0, args[i + 1].find_first_of(" \t\n"));
      written.push_back(name.empty() || name[0] == '/' ? name : dir + "/" + name);
    }
  }
  return written;
}

}  // namespace

ProcessResult EstimatorTest::Run(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {XAROEST_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto before = SnapshotFiles(dir_.path());
  ProcessResult result = RunProcess(argv, options_);
  auto after = SnapshotFiles(dir_.path());
  for (const std::string& path : WrittenByRun(args, dir_.path())) before.erase(path);
  for (const std::string& name : mayChange_) before.erase(dir_.File(name));
  // Only files present before the run are checked; a removed or altered one fails the test, and
  // files the run created are not looked at.
  for (const auto& [path, state] : before) {
    auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == state)
        << "the run changed or removed an input file: " << path;
  }
  return result;
}

// No snapshot is taken here, so this tool may alter the scratch directory, for instance to prepare
// inputs.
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
