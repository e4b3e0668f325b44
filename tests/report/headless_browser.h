// Debian's chromium, headless, for tests that render the HTML page: a
// screenshot and the DOM, with every request the page could make sent to
// a proxy the test owns, which only counts who came.
#ifndef XAROEST_TESTS_REPORT_HEADLESS_BROWSER_H_
#define XAROEST_TESTS_REPORT_HEADLESS_BROWSER_H_

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"

namespace xaroest_test {

// The chromium binary on PATH, or "" when there is none.
std::string FindChromium();

// A listening socket on loopback that takes every connection, keeps the
// first line of what was sent and closes it: the proxy the browser must
// never need.
class ProxyTrap {
 public:
  ProxyTrap();
  ~ProxyTrap();
  ProxyTrap(const ProxyTrap&) = delete;
  ProxyTrap& operator=(const ProxyTrap&) = delete;

  int port() const { return port_; }
  // The first line of each request so far (a connection may send none).
  std::vector<std::string> Requests();

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Renders the file at `path` (absolute) with `mode` ("--screenshot=FILE"
// or "--dump-dom"), a 1280 x 2000 window and a fresh profile under
// `workDir`, every request through `trap`.
ProcessResult RenderInChromium(const std::string& chromium, const std::string& path,
                               const std::string& mode, const ProxyTrap& trap,
                               const std::string& workDir);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_REPORT_HEADLESS_BROWSER_H_
