/*
 * Serves HTTP on a kernel-picked loopback port. One thread accepts connections, and each
 * connection gets its own thread that reads one request, takes its statement from the query
 * parameter or the body, and records it under mutex_. It then answers as the FakeAnswer whose verb
 * begins the statement says. Setting stopping_ ends the accept loop within one poll timeout and
 * releases silent handlers, so the destructor's joins return.
 */
#include "tests/clickhouse/fake_clickhouse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace xaroest_test {
namespace {

// Reads until `marker` has arrived; false when the peer closed first.
bool ReadUntil(int connection, std::string* data, const std::string& marker,
               size_t from) {
  char buffer[65536];
  // Searching from `from` skips bytes already known not to hold the marker; a read giving 0 or an
  // error ends with false.
  while (data->find(marker, from) == std::string::npos) {
    ssize_t n = read(connection, buffer, sizeof(buffer));
    if (n <= 0) return false;
    data->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

std::string UrlDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      // The two characters after '%' are read as hex, so "%20" gives a space; a '%' with fewer
      // than two characters after it is kept as it stands.
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The statement of a request: its `query` parameter, else its body.
std::string StatementOf(const std::string& head, const std::string& body) {
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  for (const char* parameter : {"?query=", "&query="}) {
    const size_t at = line.find(parameter);
    if (at == std::string::npos) continue;
    // 7 is the length of both "?query=" and "&query="; the value runs to the next '&' or to the
    // space before the HTTP version, or to the line's end when neither follows.
    const size_t start = at + 7;
    const size_t end = line.find_first_of("& ", start);
    return UrlDecoded(line.substr(start, end - start));
  }
  return body;
}

void WriteAll(int connection, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = write(connection, text.data() + sent, text.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

FakeClickHouse::FakeClickHouse() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is zero in the value-initialized address, so bind lets the kernel pick a free port,
  // which getsockname reads back into port_.
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 16);
  thread_ = std::thread(&FakeClickHouse::Serve, this);
}

FakeClickHouse::~FakeClickHouse() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void FakeClickHouse::Answer(const std::string& verb, FakeAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[verb] = std::move(answer);
}

std::string FakeClickHouse::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?database=fake";
}

std::vector<std::string> FakeClickHouse::Statements() {
  std::lock_guard<std::mutex> lock(mutex_);
  return statements_;
}

void FakeClickHouse::Serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    // Connections are served side by side, as a server does: a client
    // may hold two inserts open at once.
    handlers_.emplace_back([this, connection] {
      Handle(connection);
      close(connection);
    });
  }
  // Only this thread touches handlers_, so it needs no lock; joining them here makes the
  // destructor's join wait for every connection.
  for (std::thread& handler : handlers_) handler.join();
}

// One request per connection, as the client sends them.
void FakeClickHouse::Handle(int connection) {
  std::string data;
  if (!ReadUntil(connection, &data, "\r\n\r\n", 0)) return;
  const size_t headEnd = data.find("\r\n\r\n") + 4;
  const std::string head = data.substr(0, headEnd);
  std::string body;
  if (head.find("chunked") != std::string::npos) {
    // Starting two bytes before the body lets the head's final CRLF count, so a chunked body of
    // only "0\r\n\r\n" is found; the chunk data is not kept, so the statement must come from the
    // query parameter.
    if (!ReadUntil(connection, &data, "\r\n0\r\n\r\n", headEnd - 2)) return;
  } else {
    const size_t at = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: "; with no such header the body is empty.
    const size_t size = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
    while (data.size() < headEnd + size) {
      char buffer[4096];
      ssize_t n = read(connection, buffer, sizeof(buffer));
      if (n <= 0) return;
      data.append(buffer, static_cast<size_t>(n));
    }
    body = data.substr(headEnd, size);
  }
  const std::string statement = StatementOf(head, body);
  FakeAnswer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    statements_.push_back(statement);
    for (const auto& [verb, given] : answers_) {
      // answers_ iterates in key order, so when several verbs begin the statement the one last in
      // that order wins; with none, the default FakeAnswer gives 200 and an empty body.
      if (statement.rfind(verb, 0) == 0) answer = given;
    }
  }
  // The statement was recorded before this point, so a test sees requests that got no answer; a
  // silent answer checks stopping_ every 10 ms so that the destructor can finish.
  if (answer.hangUp) return;
  while (answer.silent && !stopping_) usleep(10 * 1000);
  if (answer.silent) return;
  WriteAll(connection, "HTTP/1.1 " + std::to_string(answer.status) +
                           " Fake\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(answer.body.size()) + "\r\n\r\n" +
                           answer.body);
}

}  // namespace xaroest_test
