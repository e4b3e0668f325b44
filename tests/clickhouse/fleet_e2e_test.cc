// Servers that stream into a fleet run while they capture (-c with
// XAROEST_CLICKHOUSE_STREAM=1), and the fleet run that reads them back
// (--fleet RUN): its report is the report of a list of the same servers'
// captures, a server that did not finish is named, and a stream that fails
// never costs the capture file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/clickhouse/clickhouse_test_server.h"
#include "tests/reliability/reliability_test_support.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The figures of a run record: what the run counted, not how it was asked.
nlohmann::json RecordFigures(const std::string& text) {
  nlohmann::json record = nlohmann::json::parse(text);
  nlohmann::json figures;
  for (const char* key : {"databases", "summary", "extrapolation", "sampled_estimate",
                          "captures", "records_with_errors", "histogram", "minimum_sizes",
                          "complete", "unread", "answer"}) {
    figures[key] = record[key];
  }
  if (figures["captures"].is_object()) figures["captures"].erase("kind");
  return figures;
}

class FleetTest : public EstimatorTest {
 protected:
  void SetUp() override {
    XAROEST_NEED_CLICKHOUSE(address_);
    static std::atomic<int> runs{0};
    run_ = "t_fleet_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    RunQdxtool({"generate", "--out", Path("one"), "--seed", "21", "--databases", "14",
                "--attachments", "2500", "--dup-share", "0.35"});
    RunQdxtool({"generate", "--out", Path("two"), "--seed", "22", "--databases", "9",
                "--attachments", "1800", "--dup-share", "0.2"});
  }

  void TearDown() override {
    if (address_.empty()) return;
    for (const char* table : {"attachments", "databases", "servers"}) {
      RunSql(address_, "DROP TABLE IF EXISTS xaroest_fleet_" + run_ + "_" + table);
    }
  }

  // A capturing run of the server `name` over `data`, streaming into the
  // fleet run; its capture file is renamed to `name`.
  ProcessResult Send(const std::string& name, const std::string& data,
                     const std::vector<std::string>& extra = {}) {
    options_.env["KAVEL_DATA"] = Path(data);
    options_.env["XAROEST_CLICKHOUSE"] = address_;
    options_.env["XAROEST_CLICKHOUSE_RUN"] = run_;
    options_.env["XAROEST_CLICKHOUSE_STREAM"] = "1";
    options_.env["XAROEST_SERVER_NAME"] = name;
    std::vector<std::string> args = {"-c"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult result = Run(args);
    options_.env["XAROEST_CLICKHOUSE_STREAM"] = std::nullopt;
    options_.env["XAROEST_SERVER_NAME"] = std::nullopt;
    const std::vector<std::string> made = FilesStartingWith("XAROEST_");
    EXPECT_EQ(made.size(), 1u);
    if (made.size() == 1) std::filesystem::rename(Path(made[0]), Path(name));
    return result;
  }

  ProcessResult Fleet(const std::vector<std::string>& extra) {
    options_.env["XAROEST_CLICKHOUSE"] = address_;
    std::vector<std::string> args = {"--fleet", run_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // The list's analysis in memory, of captures named as the servers are.
  ProcessResult List(const std::vector<std::string>& extra) {
    options_.env["XAROEST_CLICKHOUSE"] = std::nullopt;
    std::vector<std::string> args = {"-a", "fleet.ind"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // The fleet's console as the list's reads: the fleet names its run where
  // the list names its file, and servers where the list has captures.
  std::string AsList(const std::string& out, size_t servers) const {
    std::string text = Replaced(out,
                                "Analyzing fleet run " + run_ + " on " +
                                    ClickHouseHttp(address_).Shown() + ": " +
                                    std::to_string(servers) + " servers\n",
                                "Analyzing input file name fleet.ind\n");
    text = Replaced(text, "Savings of each server with", "Savings of each capture with");
    // The label is a character longer; the figure stays in its column.
    return Replaced(text, "Only from repeats across servers: ",
                    "Only from repeats across captures:");
  }

  void ExpectFleetIsTheList(const std::vector<std::string>& extra, size_t servers) {
    SCOPED_TRACE(::testing::PrintToString(extra));
    std::vector<std::string> withRecord = extra;
    withRecord.insert(withRecord.end(), {"-j", "run.json"});
    const ProcessResult fleet = Fleet(withRecord);
    const std::string fleetRecord = ReadFile(Path("run.json"));
    const ProcessResult list = List(withRecord);
    EXPECT_EQ(fleet.exitCode, list.exitCode);
    EXPECT_EQ(AsList(fleet.out, servers), list.out);
    EXPECT_EQ(RecordFigures(fleetRecord).dump(1),
              RecordFigures(ReadFile(Path("run.json"))).dump(1));
    EXPECT_EQ(nlohmann::json::parse(fleetRecord)["mode"], "fleet");
  }

  std::string address_;
  std::string run_;
};

// Three servers, one of them sampled and two of them holding the same
// databases (so that repeats across servers save much), read back in every
// way a capture list is analysed.
TEST_F(FleetTest, FleetRunIsTheListOfItsServersCaptures) {
  ASSERT_EQ(Send("a.csv", "one").exitCode, 0);
  ASSERT_EQ(Send("b.csv", "two", {"-p", "50"}).exitCode, 0);
  ASSERT_EQ(Send("c.csv", "one").exitCode, 0);
  WriteFile(Path("fleet.ind"), "a.csv\nb.csv\nc.csv\n");
  ExpectFleetIsTheList({}, 3);
  ExpectFleetIsTheList({"-p"}, 3);
  ExpectFleetIsTheList({"-Z", "-q"}, 3);
  const ProcessResult fleet = Fleet({});
  EXPECT_NE(fleet.out.find("Savings of each server with a store of its own:\n"), std::string::npos)
      << fleet.out;
}

// A server that runs again starts a new attempt, and its newest attempt is
// the one the fleet reads.
TEST_F(FleetTest, NewestAttemptOfEachServer) {
  ASSERT_EQ(Send("a.csv", "two").exitCode, 0);
  ASSERT_EQ(Send("b.csv", "two").exitCode, 0);
  ASSERT_EQ(Send("a.csv", "one").exitCode, 0);
  WriteFile(Path("fleet.ind"), "a.csv\nb.csv\n");
  ExpectFleetIsTheList({}, 2);
}

// A server that started but never said it finished, and one that failed:
// both named before the answer, and the run exits 3.
TEST_F(FleetTest, ServersThatDidNotFinishAreNamed) {
  ASSERT_EQ(Send("a.csv", "one").exitCode, 0);
  const std::string servers = "xaroest_fleet_" + run_ + "_servers";
  RunSql(address_, "INSERT INTO " + servers +
                       " VALUES (7, 'ghost', 'started', 1, 0, 0, ''),"
                       " (8, 'broken', 'started', 1, 0, 0, ''),"
                       " (8, 'broken', 'failed', 2, 0, 0, 'disk full')");
  const ProcessResult fleet = Fleet({});
  EXPECT_EQ(fleet.exitCode, 3) << fleet.out;
  EXPECT_NE(fleet.out.find("\nServer broken failed while sending: disk full: its figures are "
                           "incomplete\n"),
            std::string::npos)
      << fleet.out;
  EXPECT_NE(fleet.out.find("\nServer ghost has not finished sending: its figures may be "
                           "incomplete\n"),
            std::string::npos)
      << fleet.out;
  EXPECT_NE(fleet.out.find("\nIncomplete: 2 servers not finished (broken, ghost); the figures "
                           "leave out what they hold.\n"),
            std::string::npos)
      << fleet.out;
}

// A stream that cannot reach its server: the capture file is the one a
// run without streaming writes, the console says what happened, and the
// exit status is a failure.
TEST_F(FleetTest, AStreamThatFailsKeepsTheCapture) {
  options_.env["KAVEL_DATA"] = Path("two");
  ASSERT_EQ(Run({"-c"}).exitCode, 0);
  std::vector<std::string> made = FilesStartingWith("XAROEST_");
  ASSERT_EQ(made.size(), 1u);
  std::filesystem::rename(Path(made[0]), Path("plain.csv"));

  options_.env["XAROEST_CLICKHOUSE"] = "http://127.0.0.1:1/";
  options_.env["XAROEST_CLICKHOUSE_RUN"] = run_;
  options_.env["XAROEST_CLICKHOUSE_STREAM"] = "1";
  const ProcessResult streamed = Run({"-c"});
  EXPECT_NE(streamed.exitCode, 0);
  EXPECT_NE(streamed.out.find("ClickHouse error: "), std::string::npos) << streamed.out;
  EXPECT_NE(streamed.out.find("The fleet run " + run_ +
                              " does not have this server's figures: the capture file has "
                              "them all; analyze it with -a instead.\n"),
            std::string::npos)
      << streamed.out;
  made = FilesStartingWith("XAROEST_");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ReadFile(Path(made[0])), ReadFile(Path("plain.csv")));
}

// A server stopped by SIGTERM while it streams: its attempt says so, and
// the fleet run names it with what it sent and exits 3. The report file is
// a FIFO the test has filled, so the server is caught in its first flush
// when the signal arrives.
TEST_F(FleetTest, AServerStoppedWhileStreamingIsNamed) {
  WriteFile(Path("data.manifest"), ReliabilityManifest());
  RunQdxtool({"build", Path("data.manifest"), DataDir()});
  FullFifo fifo;
  ASSERT_TRUE(MakeFullFifo(Path("report.fifo"), &fifo));
  options_.env["KAVEL_DATA"] = DataDir();
  options_.env["XAROEST_CLICKHOUSE"] = address_;
  options_.env["XAROEST_CLICKHOUSE_RUN"] = run_;
  options_.env["XAROEST_CLICKHOUSE_STREAM"] = "1";
  options_.env["XAROEST_SERVER_NAME"] = "stopped";
  auto run = std::async(std::launch::async, [&] {
    return RunProcess({XAROEST_BINARY, "-c", "-o", "report.fifo", "-Z", "mail"}, options_);
  });
  const bool blocked = WaitUntilBlockedInWrite(dir_.path());
  EXPECT_TRUE(blocked) << "the server did not stop in its first flush";
  if (blocked) kill(FindEstimator(dir_.path()), SIGTERM);
  close(fifo.filler);
  ReadAll(fifo.reader);  // drained, so that the server can end
  close(fifo.reader);
  EXPECT_EQ(run.get().exitCode, 143);
  options_.env["XAROEST_CLICKHOUSE_STREAM"] = std::nullopt;

  const ProcessResult fleet = Fleet({});
  EXPECT_EQ(fleet.exitCode, 3) << fleet.out;
  EXPECT_NE(fleet.out.find("\nServer stopped was interrupted while sending: its figures are "
                           "incomplete\n"),
            std::string::npos)
      << fleet.out;
  EXPECT_NE(fleet.out.find("\nIncomplete: 1 server not finished (stopped); "),
            std::string::npos)
      << fleet.out;
}

struct FleetRefusal {
  const char* name;
  std::vector<std::string> args;
  bool withServer;
  const char* says;
};

void PrintTo(const FleetRefusal& c, std::ostream* out) { *out << c.name; }

class FleetRefusalTest : public FleetTest,
                         public ::testing::WithParamInterface<FleetRefusal> {};

TEST_P(FleetRefusalTest, SaysWhyAndFails) {
  const FleetRefusal& c = GetParam();
  options_.env["XAROEST_CLICKHOUSE"] = c.withServer ? std::optional<std::string>(address_)
                                                    : std::nullopt;
  WriteFile(Path("x.csv"), "HEADR*/data*0*0*0\nFOOTR*0\n");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) arg = Replaced(arg, "%RUN%", run_);
  const ProcessResult result = Run(args);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.out.find(Replaced(c.says, "%RUN%", run_)), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fleet, FleetRefusalTest,
    ::testing::Values(
        FleetRefusal{"NoRunName", {"--fleet"}, true, "Missing fleet run name after --fleet\n"},
        FleetRefusal{"WithACapture", {"--fleet", "%RUN%", "-a", "x.csv"}, true,
                     "xaroest: --fleet reads a fleet run from its ClickHouse server alone: it "
                     "takes no path, -i, -a, -c or -v\n"},
        FleetRefusal{"WithVerbose", {"--fleet", "%RUN%", "-v"}, true,
                     "it takes no path, -i, -a, -c or -v\n"},
        FleetRefusal{"NoServerSetting", {"--fleet", "%RUN%"}, false,
                     "xaroest: --fleet needs XAROEST_CLICKHOUSE, the HTTP address of the "
                     "fleet's ClickHouse server\n"},
        FleetRefusal{"NameNotAWord", {"--fleet", "a-b"}, true,
                     "xaroest: the fleet run's name must be 1 to 64 letters, digits or _\n"},
        FleetRefusal{"NothingStreamed", {"--fleet", "%RUN%"}, true,
                     "xaroest: no server has streamed into the fleet run %RUN% on "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xaroest_test
