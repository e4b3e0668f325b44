#include "core/output/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/run_state.h"
#include "core/output/whole_setting.h"
#include "platform/kavel_os.h"

namespace {

using Clock = ProgressState::Clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// When standard error does not say how wide it is (the line forced on where
// it is no terminal).
constexpr size_t kAssumedWidth = 80;

// The columns the line takes on screen, for a signal handler, which must
// not read the run's state: raised before a draw and lowered after a draw
// or a clearing, so that it never says less than the screen shows.
volatile std::sig_atomic_t g_columnsOnScreen = 0;

ProgressState& Line() { return TheRun().progress; }

bool Wanted() {
  if (Quiet()) return false;
  const std::string setting = WholeSetting("XAROEST_PROGRESS");
  if (setting == "0") return false;
  if (setting == "1") return true;
  return isatty(STDERR_FILENO) == 1;
}

// Standard output shows where the line is: the same terminal, or the same
// file or pipe when both streams were sent to one place.
bool SharesConsole() {
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) {
    return false;
  }
  if (out.st_dev == err.st_dev && out.st_ino == err.st_ino) return true;
  return S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}

// Columns the line may take: one short of the terminal's width, since a
// terminal may wrap as soon as its last column is written. Asked at every
// draw: the window may have been resized.
size_t Room() {
  winsize size{};
  size_t width = kAssumedWidth;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) {
    width = size.ws_col;
  }
  return width - 1;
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
  const size_t room = Room();
  const size_t length =
      std::min({static_cast<size_t>(width), sizeof(text) - 1, room});
  // Blanks over whatever the longer last line left, within the row.
  const size_t covered = std::min(line.lastWidth, room);
  const size_t pad = covered > length ? covered - length : 0;
  line.lastDrawn = now;
  line.cleared = false;
  if (length + pad == 0) return;
  // Console text still held in standard output's buffer goes first.
  if (line.sharesConsole) std::fflush(stdout);
  g_columnsOnScreen = static_cast<std::sig_atomic_t>(
      std::max(line.lastWidth, length + pad));
  std::fprintf(stderr, "\r%.*s%*s", static_cast<int>(length), text,
               static_cast<int>(pad), "");
  std::fflush(stderr);
  line.lastWidth = length;
  g_columnsOnScreen = static_cast<std::sig_atomic_t>(length);
}

// Blanks the line's row and leaves the cursor at its start.
void TakeAway(ProgressState& line) {
  if (line.lastWidth == 0) return;
  // Never more than the row holds, should the window have narrowed.
  const size_t blanks = std::min(line.lastWidth, Room());
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(blanks), "");
  std::fflush(stderr);
  line.lastWidth = 0;
  g_columnsOnScreen = 0;
  line.cleared = true;
}

void MaybeDraw() {
  const ProgressState& line = Line();
  if (line.consoleMidRow) return;
  const Clock::time_point now = Clock::now();
  // Console text took it away: back at once.
  if (line.cleared || now - line.lastDrawn >= kRedrawEvery) Draw(now);
}

}  // namespace

void StartProgress(ProgressUnit unit) {
  ProgressState& line = Line();
  line = ProgressState{};
  line.on = Wanted();
  line.sharesConsole = line.on && SharesConsole();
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
  line.consoleSinceCount = false;
  MaybeDraw();
}

void ClearProgressLine() {
  ProgressState& line = Line();
  if (!line.on || !line.sharesConsole) return;
  // What standard output still holds goes first, where it was meant to.
  std::fflush(stdout);
  TakeAway(line);
}

void RedrawProgressLine(bool lineEnded) {
  ProgressState& line = Line();
  if (!line.on || !line.sharesConsole) return;
  line.consoleMidRow = !lineEnded;
  if (!lineEnded) return;
  // At once, since the run may work long before its next count; but rows
  // that follow one another with no count between them take the line away
  // once, not once each, and it comes back at that next count.
  if (line.consoleSinceCount) return;
  line.consoleSinceCount = true;
  Draw(Clock::now());
}

void EndProgress() {
  ProgressState& line = Line();
  if (!line.on) return;
  TakeAway(line);
  line.on = false;
}

namespace {

// write(2) until done or failed; safe in a signal handler.
void WriteWhole(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void ClearProgressLineForSignal() {
  const int savedErrno = errno;
  static constexpr char kBlanks[] = "                                ";
  constexpr size_t kBlankCount = sizeof(kBlanks) - 1;
  size_t left = g_columnsOnScreen > 0 ? static_cast<size_t>(g_columnsOnScreen) : 0;
  if (left > 0) {
    WriteWhole("\r", 1);
    while (left > 0) {
      const size_t now = left < kBlankCount ? left : kBlankCount;
      WriteWhole(kBlanks, now);
      left -= now;
    }
    WriteWhole("\r", 1);
    g_columnsOnScreen = 0;
  }
  errno = savedErrno;
}

bool ProgressShown() { return Line().on; }
