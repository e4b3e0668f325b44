// A stand-in for a ClickHouse server's HTTP interface, on a loopback port,
// that answers each kind of statement as a test tells it: a real server
// cannot be made to fail an insert or cut an answer on demand.
#ifndef XAROEST_TESTS_CLICKHOUSE_FAKE_CLICKHOUSE_H_
#define XAROEST_TESTS_CLICKHOUSE_FAKE_CLICKHOUSE_H_

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xaroest_test {

struct FakeAnswer {
  int status = 200;
  std::string body;
  bool hangUp = false;  // closes the connection without an answer
  bool silent = false;  // holds the connection and never answers
};

class FakeClickHouse {
 public:
  FakeClickHouse();
  ~FakeClickHouse();

  // The answer to statements that begin with `verb` ("CREATE", "INSERT",
  // "SELECT", "DROP"); any other is answered 200 with no body.
  void Answer(const std::string& verb, FakeAnswer answer);

  std::string Address() const;
  int Port() const { return port_; }
  // The statements received, in order (an INSERT's rows left out).
  std::vector<std::string> Statements();

 private:
  void Serve();
  void Handle(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, FakeAnswer> answers_;  // guarded by mutex_
  std::vector<std::string> statements_;        // mutex_
  std::vector<std::thread> handlers_;  // the serving thread's own
  std::thread thread_;
};

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_CLICKHOUSE_FAKE_CLICKHOUSE_H_
