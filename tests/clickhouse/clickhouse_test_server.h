// The ClickHouse server the test command started for these tests, if any.
#ifndef XAROEST_TESTS_CLICKHOUSE_CLICKHOUSE_TEST_SERVER_H_
#define XAROEST_TESTS_CLICKHOUSE_CLICKHOUSE_TEST_SERVER_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/clickhouse/clickhouse_http.h"

namespace xaroest_test {

// The server's address (XAROEST_TEST_CLICKHOUSE), or empty with the reason
// the tests that need it are skipped.
inline std::string TestClickHouse(std::string* reason) {
  const char* address = std::getenv("XAROEST_TEST_CLICKHOUSE");
  if (address != nullptr && address[0] != '\0') return address;
  const char* skip = std::getenv("XAROEST_TEST_CLICKHOUSE_SKIP");
  *reason = skip != nullptr ? skip
                            : "XAROEST_TEST_CLICKHOUSE is not set: tools/run_tests.sh "
                              "starts a server and sets it";
  return "";
}

// Runs `statement` on the server at `address` and returns its answer; a
// failure fails the test.
inline std::string RunSql(const std::string& address, const std::string& statement) {
  std::string answer;
  std::string error;
  const bool ok = ClickHouseHttp(address).Run(
      statement,
      [&answer](const char* bytes, size_t size) {
        answer.append(bytes, size);
        return true;
      },
      &error);
  EXPECT_TRUE(ok) << error;
  return answer;
}

#define XAROEST_NEED_CLICKHOUSE(address)                                 \
  do {                                                                   \
    std::string skipReason;                                              \
    address = ::xaroest_test::TestClickHouse(&skipReason);               \
    if (address.empty()) {                                               \
      GTEST_SKIP() << "ClickHouse tests skipped: " << skipReason;        \
    }                                                                    \
  } while (false)

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_CLICKHOUSE_CLICKHOUSE_TEST_SERVER_H_
