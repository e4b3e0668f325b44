// Requests to a ClickHouse server over its HTTP interface. Every failure
// comes back as one line of text: the server's own message, or what kept
// the request from reaching it.
#ifndef XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_HTTP_H_
#define XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_HTTP_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// Receives a response's bytes as they arrive; returns false to stop.
using ResponseSink = std::function<bool(const char* bytes, size_t size)>;
// Fills up to `capacity` bytes of a request body; returns how many, 0 at
// its end.
using BodySource = std::function<size_t(char* bytes, size_t capacity)>;

// How long a request may wait on the server. A server that takes the
// connection and then never answers would otherwise hold the run for ever.
struct ClickHouseLimits {
  long connectSeconds = 10;  // to make the connection
  // In which not one byte moves either way, while the server is not known
  // to be working on the request: a long query is not a silent server.
  long silentSeconds = 60;
};

class ClickHouseHttp {
 public:
  // `address` is the server's HTTP address with any settings as URL
  // parameters, e.g. "http://127.0.0.1:8123/?database=xaroest".
  explicit ClickHouseHttp(std::string address, ClickHouseLimits limits = {});

  // Runs one statement sent as the request body; the response goes to
  // `sink` when there is one. The server answers only once the statement
  // has finished, so a failure is never half a result.
  bool Run(const std::string& statement, const ResponseSink& sink,
           std::string* error) const;
  // The same with `settings` ("name=value&...") for this statement alone.
  bool Run(const std::string& statement, const ResponseSink& sink, std::string* error,
           const std::string& settings) const;

  // Runs `statement` (an INSERT ... FORMAT) with the rows streamed from
  // `body`, in chunks, for as long as it gives bytes. `settings`
  // ("name=value&...", or empty) apply to this insert alone.
  bool Insert(const std::string& statement, const std::string& settings,
              const BodySource& body, std::string* error) const;

  const std::string& address() const { return address_; }
  const ClickHouseLimits& limits() const { return limits_; }
  // The server as messages name it: host and port, never the address's
  // parameters, which may hold a password.
  std::string Shown() const;
  // Whether a request went unanswered for longer than its limit.
  bool FellSilent() const { return fellSilent_; }

  // Whether the server is still working on the request `queryId`: asked on
  // a connection of its own when the request's own has been silent.
  bool StillWorkingOn(const std::string& queryId) const;

 // The state of one request, for the client's callbacks.
  struct Request;

 private:
  std::string UrlWith(const std::string& parameters) const;
  std::string WatchedParameters(const std::string& queryId) const;
  bool Post(const std::string& statement, const std::string& parameters,
            const ResponseSink& sink, const std::string& queryId,
            std::string* error) const;
  bool Perform(Request* request, std::string* error) const;

  std::string address_;
  ClickHouseLimits limits_;
  mutable std::atomic<bool> fellSilent_{false};
};

// The first line of `text`, without its line end, at most `limit` bytes.
std::string FirstLine(const std::string& text, size_t limit);

#endif  // XAROEST_CORE_CLICKHOUSE_CLICKHOUSE_HTTP_H_
