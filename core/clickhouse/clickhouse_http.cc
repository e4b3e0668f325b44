#include "core/clickhouse/clickhouse_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr long kHttpOk = 200;
constexpr long kConnectSeconds = 10;
// An error text longer than this is cut: only its first line is shown.
constexpr size_t kErrorBytesKept = 4096;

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

// One request's response: the bytes of a successful one go to the sink,
// those of a failed one are the server's message.
struct Exchange {
  CURL* curl = nullptr;
  const ResponseSink* sink = nullptr;
  const BodySource* body = nullptr;
  std::string failure;
  bool sinkStopped = false;
};

long ResponseCode(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t ReceiveBytes(char* bytes, size_t size, size_t count, void* context) {
  auto* exchange = static_cast<Exchange*>(context);
  const size_t total = size * count;
  if (ResponseCode(exchange->curl) != kHttpOk) {
    const size_t room = kErrorBytesKept - exchange->failure.size();
    exchange->failure.append(bytes, total < room ? total : room);
    return total;
  }
  if (exchange->sink == nullptr || !*exchange->sink) return total;
  if ((*exchange->sink)(bytes, total)) return total;
  exchange->sinkStopped = true;
  return 0;
}

size_t SendBytes(char* bytes, size_t size, size_t count, void* context) {
  auto* exchange = static_cast<Exchange*>(context);
  return (*exchange->body)(bytes, size * count);
}

std::string Escaped(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  std::string result = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return result;
}

// Performs the prepared request; false with the reason when it did not
// succeed as a whole.
bool Perform(Exchange* exchange, std::string* error) {
  char curlError[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(exchange->curl, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(exchange->curl, CURLOPT_WRITEFUNCTION, ReceiveBytes);
  curl_easy_setopt(exchange->curl, CURLOPT_WRITEDATA, exchange);
  curl_easy_setopt(exchange->curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(exchange->curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(exchange->curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(exchange->curl);
  const long code = ResponseCode(exchange->curl);
  if (code != 0 && code != kHttpOk) {
    *error = exchange->failure.empty()
                 ? "HTTP status " + std::to_string(code)
                 : FirstLine(exchange->failure, kErrorBytesKept);
    return false;
  }
  if (result != CURLE_OK) {
    *error = exchange->sinkStopped ? "the response could not be kept"
             : curlError[0] != '\0' ? curlError
                                    : curl_easy_strerror(result);
    return false;
  }
  return true;
}

}  // namespace

ClickHouseHttp::ClickHouseHttp(std::string address)
    : address_(std::move(address)) {
  InitializeCurlOnce();
}

std::string ClickHouseHttp::UrlWith(const std::string& parameters) const {
  const bool hasQuery = address_.find('?') != std::string::npos;
  const bool endsOpen = !address_.empty() &&
                        (address_.back() == '?' || address_.back() == '&');
  if (endsOpen) return address_ + parameters;
  return address_ + (hasQuery ? "&" : "?") + parameters;
}

bool ClickHouseHttp::Run(const std::string& statement, const ResponseSink& sink,
                         std::string* error) const {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    *error = "no HTTP client could be set up";
    return false;
  }
  // Held back until the statement ends, so that the status tells.
  const std::string url = UrlWith("wait_end_of_query=1");
  Exchange exchange;
  exchange.curl = curl.get();
  exchange.sink = &sink;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, statement.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(statement.size()));
  return Perform(&exchange, error);
}

bool ClickHouseHttp::Insert(const std::string& statement, const std::string& settings,
                            const BodySource& body, std::string* error) const {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    *error = "no HTTP client could be set up";
    return false;
  }
  const std::string url = UrlWith((settings.empty() ? "" : settings + "&") + "query=" +
                                 Escaped(curl.get(), statement));
  // Rows follow at once: no round trip waiting for "100 Continue".
  curl_slist* list = curl_slist_append(nullptr, "Transfer-Encoding: chunked");
  if (list != nullptr) {
    curl_slist* longer = curl_slist_append(list, "Expect:");
    if (longer != nullptr) list = longer;
  }
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
  Exchange exchange;
  exchange.curl = curl.get();
  exchange.body = &body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, SendBytes);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &exchange);
  return Perform(&exchange, error);
}

std::string FirstLine(const std::string& text, size_t limit) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos) end = text.size();
  if (end > limit) end = limit;
  return text.substr(0, end);
}
