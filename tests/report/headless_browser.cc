/*
 * Finds a chromium binary on PATH, runs a loopback listener on its own thread that records the
 * first line each connection sends, and starts headless chromium with that listener as its proxy.
 * ProxyTrap's constructor must get through bind, listen and getsockname before it starts the
 * serving thread. The destructor stops that thread and joins it before closing the socket.
 * Requests copies the list under the same mutex the thread appends with.
 */
#include "tests/report/headless_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace xaroest_test {

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  // Without PATH only /usr/bin and /bin are searched; folders are tried in order, chromium before
  // chromium-browser in each, and the first executable wins.
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return "";
}

ProxyTrap::ProxyTrap() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left 0 so that bind takes a free one, which getsockname then reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;  // port() stays 0: the test says so
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ProxyTrap::~ProxyTrap() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::vector<std::string> ProxyTrap::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ProxyTrap::Serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms wait bounds how long the destructor's stop takes to be seen.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // What was asked for, if it comes at once; then the browser is refused.
    char head[256] = "";
    pollfd reading{connection, POLLIN, 0};
    // A single recv of at most 255 bytes, so head stays terminated; a connection silent for 500 ms
    // gives an empty line.
    ssize_t got = poll(&reading, 1, 500) > 0 ? recv(connection, head, sizeof(head) - 1, 0) : 0;
    std::string line(head, got > 0 ? static_cast<size_t>(got) : 0);
    // Keeps the request line alone; with no carriage return find gives npos and the whole text is
    // kept.
    line = line.substr(0, line.find('\r'));
    close(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(line.empty() ? "(a connection that sent nothing)" : line);
  }
}

namespace {

// The browser's own services (its clock, its updater, its account check)
// call out whatever the page holds; they are resolved nowhere, so that
// they reach neither the trap nor the network. A page naming any other
// host, a font service's included, goes through the trap.
constexpr const char* kBrowserServices =
    "update.googleapis.com;clients2.google.com;accounts.google.com;redirector.gvt1.com";

std::string ServicesResolvedNowhere() {
  std::string rules;
  std::istringstream hosts(kBrowserServices);
  for (std::string host; std::getline(hosts, host, ';');) {
    // Builds "MAP host ~NOTFOUND" rules joined by commas, one per host of kBrowserServices.
    rules += (rules.empty() ? "" : ", ") + ("MAP " + host + " ~NOTFOUND");
  }
  return rules;
}

}  // namespace

ProcessResult RenderInChromium(const std::string& chromium, const std::string& path,
                               const std::string& mode, const ProxyTrap& trap,
                               const std::string& workDir) {
  const std::string profile = workDir + "/chromium-profile";
  // The profile is removed first so that each render starts with a fresh one.
  std::filesystem::remove_all(profile);
  ProcessOptions options;
  options.workingDirectory = workDir;
  options.env["HOME"] = workDir;
  options.timeoutSeconds = 120;
  return RunProcess(
      {chromium, "--headless", "--no-sandbox", "--disable-gpu", mode, "--window-size=1280,2000",
       "--proxy-server=127.0.0.1:" + std::to_string(trap.port()),
       std::string("--proxy-bypass-list=<-loopback>;") + kBrowserServices,
       "--host-resolver-rules=" + ServicesResolvedNowhere(), "--user-data-dir=" + profile,
       "--no-first-run", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--disable-extensions", "file://" + path},
      options);
}

}  // namespace xaroest_test
