#include "core/output/stop_signal.h"

#include <signal.h>

#include "core/output/progress.h"

namespace {

volatile sig_atomic_t g_stopSignal = 0;
struct sigaction g_savedInterrupt;
struct sigaction g_savedTerminate;

// Async-signal-safe: a flag, or for a second signal the default action.
void OnStopSignal(int signal) {
  if (g_stopSignal != 0) {
    // Off the progress line's row, so that the shell's prompt starts clean.
    ClearProgressLineForSignal();
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  g_stopSignal = signal;
}

}  // namespace

void InstallStopHandlers() {
  g_stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on where they were; the run looks at the flag at
  // each attachment.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_savedInterrupt);
  sigaction(SIGTERM, &action, &g_savedTerminate);
}

void RemoveStopHandlers() {
  sigaction(SIGINT, &g_savedInterrupt, nullptr);
  sigaction(SIGTERM, &g_savedTerminate, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignal() { return g_stopSignal; }
