// A ClickHouse server that cannot be reached, refuses the schema, or fails
// an insert or a query fails the run: the console says so with the
// server's message, the log has the status, the exit code is 1, no summary
// is printed, and the run's tables are removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "tests/capture/analysis_cases.h"
#include "tests/clickhouse/clickhouse_test_server.h"
#include "tests/clickhouse/fake_clickhouse.h"
#include "tests/support/estimator_fixture.h"

namespace xaroest_test {
namespace {

constexpr const char* kShutdownLine =
    "XARO Estimator shutdown: The remote server failed the request (0x318)";

class ClickHouseFaultTest : public EstimatorTest {
 protected:
  void SetUp() override { WriteFile(Path("run.csv"), kTwoDatabases); }

  // What the in-memory analysis prints before its run-wide part, followed
  // by the console line of the failure.
  std::string FailedOutput(const std::string& message) {
    options_.env["XAROEST_CLICKHOUSE"] = std::nullopt;
    const std::string whole = Run({"-a", "run.csv"}).out;
    const size_t end = whole.find("\nThe XARO Estimator analyzer encountered");
    return whole.substr(0, end) + "ClickHouse error: " + message + "\n";
  }

  // A failure before the first record was read: the banner, then the line.
  static std::string FailedAtStart(const std::string& message) {
    return std::string(kBanner) + "ClickHouse error: " + message + "\n";
  }

  ProcessResult RunOn(const std::string& address) {
    options_.env["XAROEST_CLICKHOUSE"] = address;
    return Run({"-a", "run.csv"});
  }

  void ExpectFailedRun(const ProcessResult& result) {
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("Summary:"), std::string::npos) << result.out;
    EXPECT_NE(LogText().find(kShutdownLine), std::string::npos) << LogText();
  }
};

TEST_F(ClickHouseFaultTest, ServerThatCannotBeReached) {
  const ProcessResult result = RunOn("http://127.0.0.1:1/?database=xaroest");
  ExpectFailedRun(result);
  const std::string start = FailedAtStart("");
  ASSERT_EQ(result.out.substr(0, start.size() - 1), start.substr(0, start.size() - 1));
  EXPECT_NE(result.out.find("127.0.0.1 port 1"), std::string::npos) << result.out;
}

TEST_F(ClickHouseFaultTest, InvalidRunName) {
  options_.env["XAROEST_CLICKHOUSE_RUN"] = "no-dashes";
  const ProcessResult result = RunOn("http://127.0.0.1:1/");
  ExpectFailedRun(result);
  EXPECT_EQ(result.out,
            FailedAtStart("XAROEST_CLICKHOUSE_RUN must be 1 to 64 letters, digits or _"));
}

struct FakeFault {
  std::string name;
  std::string verb;
  FakeAnswer answer;
  std::string message;  // empty: the client's own words, not checked
  bool atStart = false;  // before any record was read
};

std::ostream& operator<<(std::ostream& out, const FakeFault& f) { return out << f.name; }

class FakeServerFaultTest : public ClickHouseFaultTest,
                            public ::testing::WithParamInterface<FakeFault> {};

TEST_P(FakeServerFaultTest, FailsTheRunAndRemovesItsTables) {
  const FakeFault& fault = GetParam();
  FakeClickHouse server;
  server.Answer(fault.verb, fault.answer);
  options_.env["XAROEST_CLICKHOUSE_RUN"] = "fault";
  const std::string expected = fault.atStart ? FailedAtStart(fault.message)
                                             : FailedOutput(fault.message);
  const ProcessResult result = RunOn(server.Address());
  ExpectFailedRun(result);
  if (!fault.message.empty()) {
    EXPECT_EQ(result.out, expected);
  } else {
    EXPECT_EQ(result.out.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
  }
  // Every table the run made is removed; none it did not make.
  std::vector<std::string> drops;
  for (const std::string& statement : server.Statements()) {
    if (statement.rfind("DROP", 0) == 0) drops.push_back(statement);
  }
  std::sort(drops.begin(), drops.end());
  std::vector<std::string> made;
  if (fault.verb != "CREATE") {
    made = {"DROP TABLE IF EXISTS xaroest_fault_attachments",
            "DROP TABLE IF EXISTS xaroest_fault_databases"};
  }
  EXPECT_EQ(drops, made);
}

const char kServerMessage[] =
    "Code: 252, e.displayText() = DB::Exception: Too many parts (300), "
    "e.what() = DB::Exception\n0. stack frame\n";
const char kServerLine[] =
    "Code: 252, e.displayText() = DB::Exception: Too many parts (300), "
    "e.what() = DB::Exception";

FakeFault Fault(const char* name, const char* verb, int status, const char* body,
                bool hangUp, const char* message, bool atStart) {
  FakeFault fault;
  fault.name = name;
  fault.verb = verb;
  fault.answer.status = status;
  fault.answer.body = body;
  fault.answer.hangUp = hangUp;
  fault.message = message;
  fault.atStart = atStart;
  return fault;
}

std::vector<FakeFault> FakeFaults() {
  std::vector<FakeFault> faults;
  faults.push_back(Fault("SchemaRefused", "CREATE", 500, kServerMessage, false, kServerLine, true));
  faults.push_back(Fault("InsertFails", "INSERT", 500, kServerMessage, false, kServerLine, false));
  faults.push_back(Fault("QueryFails", "SELECT", 500, kServerMessage, false, kServerLine, false));
  faults.push_back(Fault("StatusWithoutMessage", "SELECT", 503, "", false, "HTTP status 503", false));
  faults.push_back(Fault("AnswerCutShort", "SELECT", 200, "abc", false,
                         "unexpected answer to the histogram query", false));
  faults.push_back(Fault("ConnectionDropped", "SELECT", 200, "", true, "", false));
  return faults;
}

std::string FaultName(const ::testing::TestParamInfo<FakeFault>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, FakeServerFaultTest, ::testing::ValuesIn(FakeFaults()),
                         FaultName);

// A server that takes the connection and then never answers: each request
// waits its silent limit, and the question whether the server is working
// on it goes unanswered too. The run fails with a line that names the
// server and the limit, and the tables are removed where it still answers.
TEST_F(ClickHouseFaultTest, SilentServerEndsTheRunAfterItsLimit) {
  struct SilentCase {
    const char* verb;
    bool atStart;
  };
  for (const SilentCase& c : {SilentCase{"SELECT", false}, SilentCase{"CREATE", true}}) {
    SCOPED_TRACE(c.verb);
    FakeClickHouse server;
    FakeAnswer silent;
    silent.silent = true;
    server.Answer(c.verb, silent);
    options_.env["XAROEST_CLICKHOUSE_RUN"] = "silent";
    options_.env["XAROEST_CLICKHOUSE_SILENT_SECONDS"] = "1";
    const std::string message =
        "no answer from 127.0.0.1:" + std::to_string(server.Port()) + " in 1 s";
    const std::string expected = c.atStart ? FailedAtStart(message) : FailedOutput(message);
    const ProcessResult result = RunOn(server.Address());
    ExpectFailedRun(result);
    EXPECT_EQ(result.out, expected);
    std::vector<std::string> drops;
    for (const std::string& statement : server.Statements()) {
      if (statement.rfind("DROP", 0) == 0) drops.push_back(statement);
    }
    std::sort(drops.begin(), drops.end());
    const std::vector<std::string> made =
        c.atStart ? std::vector<std::string>{}
                  : std::vector<std::string>{"DROP TABLE IF EXISTS xaroest_silent_attachments",
                                             "DROP TABLE IF EXISTS xaroest_silent_databases"};
    EXPECT_EQ(drops, made);
  }
}

// The limits are settings; a value that is no number of seconds is refused.
TEST_F(ClickHouseFaultTest, LimitSettingsMustBeSeconds) {
  for (const char* value : {"0", "-1", "ten", "86401", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    options_.env["XAROEST_CLICKHOUSE_SILENT_SECONDS"] = value;
    const ProcessResult result = RunOn("http://127.0.0.1:1/");
    ExpectFailedRun(result);
    EXPECT_EQ(result.out, FailedAtStart("XAROEST_CLICKHOUSE_SILENT_SECONDS must be a whole "
                                        "number of seconds from 1 to 86400"));
  }
}

// Against the real server: its own refusals, and the run's tables.
class RealServerTest : public ClickHouseFaultTest {
 protected:
  void SetUp() override {
    XAROEST_NEED_CLICKHOUSE(address_);
    ClickHouseFaultTest::SetUp();
  }

  // The run name of this test, unique among tests running side by side.
  std::string RunName() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("t_") + info->name() + "_" + std::to_string(getpid());
  }

  std::string Sql(const std::string& statement) { return RunSql(address_, statement); }

  std::string TablesOfRun() {
    return Sql("SELECT name FROM system.tables WHERE database = 'xaroest' AND name LIKE 'xaroest_" +
               RunName() + "_%' ORDER BY name");
  }

  std::string address_;
};

TEST_F(RealServerTest, MissingDatabaseRefusesTheSchema) {
  const std::string address =
      address_.substr(0, address_.find('?')) + "?database=xaroest_missing";
  const ProcessResult result = RunOn(address);
  ExpectFailedRun(result);
  EXPECT_NE(result.out.find("ClickHouse error: Code: 81, "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Database xaroest_missing doesn't exist"), std::string::npos);
}

// An address longer than 4 KB is read whole: the database named at its
// end is the one used, never the server's default after a cut.
TEST_F(RealServerTest, LongAddressIsReadWhole) {
  const std::string address = address_.substr(0, address_.find('?')) + "?format_schema=" +
                              std::string(4200, 'q') + "&database=xaroest_missing";
  const ProcessResult result = RunOn(address);
  ExpectFailedRun(result);
  EXPECT_NE(result.out.find("Database xaroest_missing doesn't exist"), std::string::npos)
      << result.out;
}

TEST_F(RealServerTest, QueryRefusedAfterTheInsertsRemovesTheTables) {
  options_.env["XAROEST_CLICKHOUSE_RUN"] = RunName();
  const std::string expectedStart = FailedOutput("Code: 158");
  const ProcessResult result =
      RunOn(address_ + "&max_rows_to_group_by=1&group_by_overflow_mode=throw");
  ExpectFailedRun(result);
  EXPECT_EQ(result.out.substr(0, expectedStart.size() - 1),
            expectedStart.substr(0, expectedStart.size() - 1));
  EXPECT_EQ(TablesOfRun(), "");
}

// A query that runs longer than the silent limit while the server sends
// nothing: the server says it is still working on it, and the run waits.
TEST_F(RealServerTest, LongQueryIsNotASilentServer) {
  ClickHouseLimits limits;
  limits.silentSeconds = 1;
  const ClickHouseHttp server(address_, limits);
  std::string answer;
  std::string error;
  ASSERT_TRUE(server.Run("SELECT sleep(2.5) FORMAT TSV",
                         [&answer](const char* bytes, size_t size) {
                           answer.append(bytes, size);
                           return true;
                         },
                         &error))
      << error;
  EXPECT_EQ(answer, "0\n");
  EXPECT_FALSE(server.FellSilent());
}

TEST_F(RealServerTest, TablesAreRemovedUnlessKept) {
  options_.env["XAROEST_CLICKHOUSE_RUN"] = RunName();
  // run.csv's own run could not read two databases (FOOTR*2): partial.
  ASSERT_EQ(RunOn(address_).exitCode, 3);
  EXPECT_EQ(TablesOfRun(), "");

  options_.env["XAROEST_CLICKHOUSE_KEEP"] = "1";
  options_.env["XAROEST_CLICKHOUSE"] = address_;
  ASSERT_EQ(Run({"-a", "run.csv", "-j", "run.json"}).exitCode, 3);
  const std::string prefix = "xaroest_" + RunName();
  EXPECT_EQ(TablesOfRun(), prefix + "_attachments\n" + prefix + "_databases\n");
  // The run record names the tables for further SQL.
  const nlohmann::json record = nlohmann::json::parse(ReadFile(Path("run.json")));
  EXPECT_EQ(record["clickhouse"]["run"], RunName());
  EXPECT_EQ(record["clickhouse"]["attachment_table"], prefix + "_attachments");
  EXPECT_EQ(record["clickhouse"]["database_table"], prefix + "_databases");
  EXPECT_EQ(record["clickhouse"]["tables_kept"], true);
  // What a kept run offers to further SQL: every record with its database.
  EXPECT_EQ(Sql("SELECT db, name, count() FROM " + prefix +
                "_attachments GROUP BY db, name ORDER BY db, name FORMAT TSV"),
            "1\tbudget 2026.xlsx\t1\n1\treport.pdf\t2\n"
            "2\tbudget 2026.xlsx\t1\n2\thandbook.docx\t1\n2\treport.pdf\t1\n");
  EXPECT_EQ(Sql("SELECT server, file LIKE '%run.csv', db, path, sizeKB, analyzed FROM " +
                prefix + "_databases ORDER BY db FORMAT TSV"),
            "1\t1\t1\t/data/sales.qdx\t20480\t1\n1\t1\t2\t/data/hr.qdx\t10240\t1\n");

  // A run may not take over tables that exist: it fails and leaves them.
  options_.env["XAROEST_CLICKHOUSE_KEEP"] = std::nullopt;
  const ProcessResult again = RunOn(address_);
  ExpectFailedRun(again);
  EXPECT_NE(again.out.find("already exists"), std::string::npos) << again.out;
  EXPECT_EQ(TablesOfRun(), prefix + "_attachments\n" + prefix + "_databases\n");
  Sql("DROP TABLE " + prefix + "_attachments");
  Sql("DROP TABLE " + prefix + "_databases");
}

}  // namespace
}  // namespace xaroest_test
