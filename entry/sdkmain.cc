// Process entry for a start from a shell.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "core/output/output_errors.h"
#include "core/run/run_driver.h"
#include "entry/xaroest.h"
#include "platform/kavel_runtime.h"

namespace {

constexpr int kRuntimeFailure = -1;
// A run that failed must not look like success to a shell.
constexpr int kRunFailed = 1;
// Nor one that left out part of what it was asked to read.
constexpr int kRunPartial = 3;
// A setting that could not be used, like a runtime that could not start.
constexpr int kSettingUnusable = 2;
// A stop by a signal: 128 + the signal's number, as shells report it.
constexpr int kSignalBase = 128;
constexpr uint16_t kErrorTextMax = 255;

bool Printable(STATUS status) { return (status & STS_NOPRINT) == 0; }

// A descriptor 0, 1 or 2 closed by whoever started the process would be
// handed to the next file opened: a report or capture file would then
// receive the console's text. Each closed one is opened on /dev/null first.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
    if (fd == 1) MarkStandardOutputClosedAtStart();
  }
}

}  // namespace

void Msg(const char* text) { std::printf("\r\n%s\r\n\r\n", text); }

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  // A file that reaches the file-size limit (ulimit -f) is a write that
  // fails, reported as such, not a signal that kills the run with its
  // other outputs unfinished.
  std::signal(SIGXFSZ, SIG_IGN);
  char errorText[kErrorTextMax + 1] = "";

  STATUS status = KavelInitExtended(argc, argv);
  if (status != NOERROR) {
    int code = KavelSDKMAINInitError(status, errorText, kErrorTextMax);
    if (Printable(status)) Msg(errorText);
    return code;
  }
  status = KavelSDKMAINCommandLineBegin(argc, argv, &argc, &argv);
  if (status != NOERROR) {
    int code = KavelSDKMAINInitError(status, errorText, kErrorTextMax);
    if (Printable(status)) Msg(errorText);
    KavelTerm();
    return code;
  }
  if (KavelSDKMAINInit(main, argc, argv, nullptr, nullptr) != NOERROR) {
    KavelSDKMAINCommandLineEnd(argc, argv);
    KavelTerm();
    return kRuntimeFailure;
  }

  status = KavelMain(argc, argv);
  if (status != NOERROR && Printable(status)) {
    KavelSDKMAINError(status, errorText, kErrorTextMax);
    Msg(errorText);
  }
  KavelSDKMAINCommandLineEnd(argc, argv);
  KavelTerm();
  if (status != NOERROR) return kRuntimeFailure;
  if (LastRunEnding() == RunEnding::kSettingUnusable) return kSettingUnusable;
  if (LastRunEnding() == RunEnding::kInterrupted) return kSignalBase + LastRunSignal();
  if (XAROLastRunStatus != NOERROR) return kRunFailed;
  return LastRunEnding() == RunEnding::kPartial ? kRunPartial : 0;
}
