#include "core/clickhouse/clickhouse_http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

using Clock = std::chrono::steady_clock;

// One request and its response: the bytes of a successful one go to the
// sink, those of a failed one are the server's message.
struct ClickHouseHttp::Request {
  CURL* curl = nullptr;
  const ClickHouseHttp* server = nullptr;
  const ResponseSink* sink = nullptr;
  const BodySource* body = nullptr;
  std::string failure;
  bool sinkStopped = false;
  // The id the server knows the request by; empty for the question
  // whether it is still working on another, which is not asked again.
  std::string queryId;
  Clock::time_point lastActivity = Clock::now();
  bool silent = false;

  void Moved() { lastActivity = Clock::now(); }
};

namespace {

using Request = ClickHouseHttp::Request;

constexpr long kHttpOk = 200;
// An error text longer than this is cut: only its first line is shown.
constexpr size_t kErrorBytesKept = 4096;
// Servers that send progress headers send one this often at most: often
// enough to keep a long query from looking silent, seldom enough that a
// query of hours stays far below a client's limit on header lines.
constexpr long kProgressPerSilence = 4;
constexpr long kProgressMinimumMs = 100;

void InitializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

long ResponseCode(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::string Escaped(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  std::string result = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return result;
}

// Unique among this process's requests; with the process id, among the
// requests a server sees from this machine.
std::string NewQueryId() {
  static std::atomic<uint64_t> next{0};
  return "xaroest_" + std::to_string(getpid()) + "_" + std::to_string(next++);
}

size_t ReceiveBytes(char* bytes, size_t size, size_t count, void* context) {
  auto* request = static_cast<Request*>(context);
  const size_t total = size * count;
  request->Moved();
  if (ResponseCode(request->curl) != kHttpOk) {
    const size_t room = kErrorBytesKept - request->failure.size();
    request->failure.append(bytes, total < room ? total : room);
    return total;
  }
  if (request->sink == nullptr || !*request->sink) return total;
  if ((*request->sink)(bytes, total)) return total;
  request->sinkStopped = true;
  return 0;
}

// Headers are bytes from the server too: a server that sends progress
// headers during a long query is not silent.
size_t ReceiveHeader(char*, size_t size, size_t count, void* context) {
  static_cast<Request*>(context)->Moved();
  return size * count;
}

// Time spent waiting for the run's own rows is not the server's silence:
// the clock restarts when the body source answers.
size_t SendBytes(char* bytes, size_t size, size_t count, void* context) {
  auto* request = static_cast<Request*>(context);
  const size_t given = (*request->body)(bytes, size * count);
  request->Moved();
  return given;
}

// Called by the client about once a second while a request is open. Past
// the silent limit the server is asked, on a connection of its own,
// whether it is still working on the request (not every server sends
// progress during a long query); if it cannot say so, the request ends.
int WatchSilence(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* request = static_cast<Request*>(context);
  const auto limit = std::chrono::seconds(request->server->limits().silentSeconds);
  if (Clock::now() - request->lastActivity < limit) return 0;
  if (!request->queryId.empty() && request->server->StillWorkingOn(request->queryId)) {
    request->Moved();
    return 0;
  }
  request->silent = true;
  return 1;
}

}  // namespace

ClickHouseHttp::ClickHouseHttp(std::string address, ClickHouseLimits limits)
    : address_(std::move(address)), limits_(limits) {
  InitializeCurlOnce();
}

std::string ClickHouseHttp::UrlWith(const std::string& parameters) const {
  const bool hasQuery = address_.find('?') != std::string::npos;
  const bool endsOpen = !address_.empty() &&
                        (address_.back() == '?' || address_.back() == '&');
  if (endsOpen) return address_ + parameters;
  return address_ + (hasQuery ? "&" : "?") + parameters;
}

// The request's id, and progress headers from the servers that send them.
std::string ClickHouseHttp::WatchedParameters(const std::string& queryId) const {
  long intervalMs = limits_.silentSeconds * 1000 / kProgressPerSilence;
  if (intervalMs < kProgressMinimumMs) intervalMs = kProgressMinimumMs;
  return "query_id=" + queryId +
         "&send_progress_in_http_headers=1&http_headers_progress_interval_ms=" +
         std::to_string(intervalMs);
}

std::string ClickHouseHttp::Shown() const {
  std::string shown = "the ClickHouse server";
  CURLU* url = curl_url();
  if (url == nullptr) return shown;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(url, CURLUPART_URL, address_.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    shown = std::string(host) + ":" + port;
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(url);
  return shown;
}

// Performs the prepared request; false with the reason when it did not
// succeed as a whole.
bool ClickHouseHttp::Perform(Request* request, std::string* error) const {
  char curlError[CURL_ERROR_SIZE] = "";
  CURL* curl = request->curl;
  request->server = this;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, request);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchSilence);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  request->Moved();
  const CURLcode result = curl_easy_perform(curl);
  const long code = ResponseCode(curl);
  if (request->silent || result == CURLE_OPERATION_TIMEDOUT) {
    fellSilent_ = true;
    const long limit = request->silent ? limits_.silentSeconds : limits_.connectSeconds;
    *error = "no answer from " + Shown() + " in " + std::to_string(limit) + " s";
    return false;
  }
  if (code != 0 && code != kHttpOk) {
    *error = request->failure.empty()
                 ? "HTTP status " + std::to_string(code)
                 : FirstLine(request->failure, kErrorBytesKept);
    return false;
  }
  if (result != CURLE_OK) {
    *error = request->sinkStopped ? "the response could not be kept"
             : curlError[0] != '\0' ? curlError
                                    : curl_easy_strerror(result);
    return false;
  }
  return true;
}

bool ClickHouseHttp::Post(const std::string& statement, const std::string& parameters,
                          const ResponseSink& sink, const std::string& queryId,
                          std::string* error) const {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    *error = "no HTTP client could be set up";
    return false;
  }
  const std::string url = UrlWith(parameters);
  Request request;
  request.curl = curl.get();
  request.sink = &sink;
  request.queryId = queryId;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, statement.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(statement.size()));
  return Perform(&request, error);
}

bool ClickHouseHttp::Run(const std::string& statement, const ResponseSink& sink,
                         std::string* error) const {
  return Run(statement, sink, error, "");
}

bool ClickHouseHttp::Run(const std::string& statement, const ResponseSink& sink,
                         std::string* error, const std::string& settings) const {
  const std::string queryId = NewQueryId();
  // Held back until the statement ends, so that the status tells.
  return Post(statement,
              "wait_end_of_query=1&" + (settings.empty() ? "" : settings + "&") +
                  WatchedParameters(queryId),
              sink, queryId, error);
}

bool ClickHouseHttp::StillWorkingOn(const std::string& queryId) const {
  std::string answer;
  std::string error;
  const ResponseSink keep = [&answer](const char* bytes, size_t size) {
    answer.append(bytes, size);
    return answer.size() < 64;
  };
  return Post("SELECT count() FROM system.processes WHERE query_id = '" + queryId + "'",
              "", keep, "", &error) &&
         answer == "1\n";
}

bool ClickHouseHttp::Insert(const std::string& statement, const std::string& settings,
                            const BodySource& body, std::string* error) const {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    *error = "no HTTP client could be set up";
    return false;
  }
  const std::string queryId = NewQueryId();
  const std::string url =
      UrlWith((settings.empty() ? "" : settings + "&") + WatchedParameters(queryId) +
              "&query=" + Escaped(curl.get(), statement));
  // Rows follow at once: no round trip waiting for "100 Continue".
  curl_slist* list = curl_slist_append(nullptr, "Transfer-Encoding: chunked");
  if (list != nullptr) {
    curl_slist* longer = curl_slist_append(list, "Expect:");
    if (longer != nullptr) list = longer;
  }
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
  Request request;
  request.curl = curl.get();
  request.body = &body;
  request.queryId = queryId;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, SendBytes);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &request);
  return Perform(&request, error);
}

std::string FirstLine(const std::string& text, size_t limit) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos) end = text.size();
  if (end > limit) end = limit;
  return text.substr(0, end);
}
