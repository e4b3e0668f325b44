#include "core/output/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/kavel_os.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// Sooner after other console output took the line away.
constexpr auto kRedrawAfterClearing = std::chrono::milliseconds(50);

struct Progress {
  bool on = false;
  ProgressUnit unit = ProgressUnit::kDatabases;
  uint64_t total = 0;
  uint64_t done = 0;
  uint64_t attachments = 0;
  Clock::time_point start;
  Clock::time_point lastDrawn;
  size_t lastWidth = 0;
  bool cleared = false;  // drawn, then taken away by other output
};

Progress g_progress;

bool Wanted() {
  char setting[8] = "";
  OSGetEnvironmentString("XAROEST_PROGRESS", setting, sizeof(setting) - 1);
  if (std::strcmp(setting, "0") == 0) return false;
  if (std::strcmp(setting, "1") == 0) return true;
  return isatty(STDERR_FILENO) == 1;
}

const char* UnitName(ProgressUnit unit) {
  switch (unit) {
    case ProgressUnit::kDatabases:
      return "databases";
    case ProgressUnit::kBytes:
      return "MB";
    case ProgressUnit::kCaptureFiles:
      return "capture files";
  }
  return "";
}

uint64_t Shown(uint64_t units) {
  return g_progress.unit == ProgressUnit::kBytes ? units >> 20 : units;
}

void Draw(Clock::time_point now) {
  const double seconds =
      std::chrono::duration<double>(now - g_progress.start).count();
  char done[64];
  if (g_progress.total != 0) {
    std::snprintf(done, sizeof(done), "%llu/%llu %s",
                  static_cast<unsigned long long>(Shown(g_progress.done)),
                  static_cast<unsigned long long>(Shown(g_progress.total)),
                  UnitName(g_progress.unit));
  } else {
    std::snprintf(done, sizeof(done), "%llu %s",
                  static_cast<unsigned long long>(Shown(g_progress.done)),
                  UnitName(g_progress.unit));
  }
  char eta[32] = "";
  if (g_progress.total != 0 && g_progress.done != 0 && seconds > 0) {
    const double left = seconds * (static_cast<double>(g_progress.total) /
                                       static_cast<double>(g_progress.done) -
                                   1.0);
    const long whole = left > 0 ? static_cast<long>(left + 0.5) : 0;
    std::snprintf(eta, sizeof(eta), ", %ld:%02ld left", whole / 60, whole % 60);
  }
  const double rate = seconds > 0 ? g_progress.attachments / seconds : 0;
  char line[192];
  int width = std::snprintf(line, sizeof(line),
                            "xaroest: %s, %llu attachments, %.0f/s%s", done,
                            static_cast<unsigned long long>(g_progress.attachments),
                            rate, eta);
  if (width < 0) return;
  const size_t length = static_cast<size_t>(width) < sizeof(line)
                            ? static_cast<size_t>(width)
                            : sizeof(line) - 1;
  // Blanks over whatever the longer last line left.
  const int pad = g_progress.lastWidth > length
                      ? static_cast<int>(g_progress.lastWidth - length)
                      : 0;
  std::fprintf(stderr, "\r%s%*s", line, pad, "");
  std::fflush(stderr);
  g_progress.lastWidth = length;
  g_progress.lastDrawn = now;
  g_progress.cleared = false;
}

void MaybeDraw() {
  const Clock::time_point now = Clock::now();
  const auto wait = g_progress.cleared ? kRedrawAfterClearing : kRedrawEvery;
  if (now - g_progress.lastDrawn >= wait) Draw(now);
}

}  // namespace

void StartProgress(ProgressUnit unit) {
  g_progress = Progress{};
  g_progress.on = Wanted();
  g_progress.unit = unit;
  g_progress.start = Clock::now();
  // The first update draws at once: even a short run shows its line.
  g_progress.lastDrawn = g_progress.start - kRedrawEvery;
}

void SetProgressTotal(uint64_t total) { g_progress.total = total; }

void ReportProgress(uint64_t done, uint64_t attachments) {
  if (!g_progress.on) return;
  g_progress.done = done;
  g_progress.attachments = attachments;
  MaybeDraw();
}

void AddProgress(uint64_t units, uint64_t attachments) {
  if (!g_progress.on) return;
  g_progress.done += units;
  g_progress.attachments += attachments;
  MaybeDraw();
}

void ClearProgressLine() {
  if (g_progress.lastWidth == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_progress.lastWidth), "");
  std::fflush(stderr);
  g_progress.lastWidth = 0;
  g_progress.cleared = true;
}

void EndProgress() {
  if (!g_progress.on) return;
  ClearProgressLine();
  g_progress.on = false;
}

void ReportAttachments(uint64_t attachments) {
  if (!g_progress.on) return;
  g_progress.attachments = attachments;
  MaybeDraw();
}

bool ProgressShown() { return g_progress.on; }
