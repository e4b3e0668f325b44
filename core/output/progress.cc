#include "core/output/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/run_state.h"
#include "platform/kavel_os.h"

namespace {

using Clock = ProgressState::Clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// Sooner after other console output took the line away.
constexpr auto kRedrawAfterClearing = std::chrono::milliseconds(50);

ProgressState& Line() { return TheRun().progress; }

bool Wanted() {
  if (Quiet()) return false;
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
  return Line().unit == ProgressUnit::kBytes ? units >> 20 : units;
}

void Draw(Clock::time_point now) {
  ProgressState& line = Line();
  const double seconds =
      std::chrono::duration<double>(now - line.start).count();
  char done[64];
  if (line.total != 0) {
    std::snprintf(done, sizeof(done), "%llu/%llu %s",
                  static_cast<unsigned long long>(Shown(line.done)),
                  static_cast<unsigned long long>(Shown(line.total)),
                  UnitName(line.unit));
  } else {
    std::snprintf(done, sizeof(done), "%llu %s",
                  static_cast<unsigned long long>(Shown(line.done)),
                  UnitName(line.unit));
  }
  char eta[32] = "";
  if (line.total != 0 && line.done != 0 && seconds > 0) {
    const double left = seconds * (static_cast<double>(line.total) /
                                       static_cast<double>(line.done) -
                                   1.0);
    const long whole = left > 0 ? static_cast<long>(left + 0.5) : 0;
    std::snprintf(eta, sizeof(eta), ", %ld:%02ld left", whole / 60, whole % 60);
  }
  const double rate = seconds > 0 ? line.attachments / seconds : 0;
  char text[192];
  int width = std::snprintf(text, sizeof(text),
                            "xaroest: %s, %llu attachments, %.0f/s%s", done,
                            static_cast<unsigned long long>(line.attachments),
                            rate, eta);
  if (width < 0) return;
  const size_t length = static_cast<size_t>(width) < sizeof(text)
                            ? static_cast<size_t>(width)
                            : sizeof(text) - 1;
  // Blanks over whatever the longer last line left.
  const int pad = line.lastWidth > length
                      ? static_cast<int>(line.lastWidth - length)
                      : 0;
  std::fprintf(stderr, "\r%s%*s", text, pad, "");
  std::fflush(stderr);
  line.lastWidth = length;
  line.lastDrawn = now;
  line.cleared = false;
}

void MaybeDraw() {
  const ProgressState& line = Line();
  const Clock::time_point now = Clock::now();
  const auto wait = line.cleared ? kRedrawAfterClearing : kRedrawEvery;
  if (now - line.lastDrawn >= wait) Draw(now);
}

}  // namespace

void StartProgress(ProgressUnit unit) {
  ProgressState& line = Line();
  line = ProgressState{};
  line.on = Wanted();
  line.unit = unit;
  line.start = Clock::now();
  if (!line.on) return;
  // On screen from the start, however long the first unit takes; and the
  // first update draws at once too, so that even a short run shows a count.
  Draw(line.start);
  line.lastDrawn = line.start - kRedrawEvery;
}

void SetProgressTotal(uint64_t total) { Line().total = total; }

void SetProgressDone(uint64_t done) { Line().done = done; }

void AddProgress(uint64_t units, uint64_t attachments) {
  ProgressState& line = Line();
  if (!line.on) return;
  line.done += units;
  line.attachments += attachments;
  MaybeDraw();
}

void ClearProgressLine() {
  ProgressState& line = Line();
  if (line.lastWidth == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(line.lastWidth), "");
  std::fflush(stderr);
  line.lastWidth = 0;
  line.cleared = true;
}

void EndProgress() {
  ProgressState& line = Line();
  if (!line.on) return;
  ClearProgressLine();
  line.on = false;
}

bool ProgressShown() { return Line().on; }
