// Start-up and shutdown of the runtime, and the server-task hooks.
#include <sys/stat.h>

#include <cstring>

#include "platform/kavel_os.h"
#include "platform/kavel_runtime.h"
#include "platform/kavel_testing.h"
#include "platform/runtime/settings.h"

namespace {

// Exit code of a process whose runtime could not start.
constexpr int kInitFailureExitCode = 2;
// Handed out by KavelInitModule; every caller gets this same value.
constexpr HMODULE kEstimatorModule = 1;

// Set only by a successful KavelInitExtended and cleared by KavelTerm; the command-line and add-in
// starts refuse to run while it is false.
bool g_initialized = false;

void CopyStatusText(STATUS status, char* buffer, uint16_t maxLength) {
  if (buffer == nullptr || maxLength == 0) return;
  const char* text = KavelStatusText(status);
  // strnlen stops at maxLength, so the buffer needs maxLength + 1 bytes for the text and its
  // terminator; a longer status text is cut short.
  size_t n = strnlen(text, maxLength);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// A data directory that is configured must exist; the current directory
// always does.
STATUS CheckDataDirectory() {
  char path[KAVEL_MAXPATH + 1];
  // The environment is asked first and the settings file second, as OSGetEnvironmentString does,
  // and a value longer than KAVEL_MAXPATH is cut to that length before stat sees it.
  if (!OSGetEnvironmentString("KAVEL_DATA", path, KAVEL_MAXPATH) ||
      path[0] == '\0') {
    return NOERROR;
  }
  struct stat info{};
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return ERR_DATA_DIRECTORY;
  }
  return NOERROR;
}

}  // namespace

extern "C" {

STATUS KavelInitExtended(int /*argc*/, char** /*argv*/) {
  if (KavelTestFaultOn("init")) return ERR_INJECTED_FAULT;
  // The same fault with STS_NOPRINT added, so a caller's handling of that flag can be tested.
  if (KavelTestFaultOn("init-noprint")) return ERR_INJECTED_FAULT | STS_NOPRINT;
  STATUS status = kavel::LoadSettingsFile();
  // The data directory is checked only once the settings file has loaded, because KAVEL_DATA may
  // come from that file.
  if (status == NOERROR) status = CheckDataDirectory();
  if (status != NOERROR) return status;
  g_initialized = true;
  return NOERROR;
}

STATUS KavelSDKMAINCommandLineBegin(int argc, char** argv, int* pargc,
                                    char*** pargv) {
  if (KavelTestFaultOn("cmdline")) return ERR_INJECTED_FAULT;
  if (!g_initialized) return ERR_NOT_INITIALIZED;
  if (pargc != nullptr) *pargc = argc;
  if (pargv != nullptr) *pargv = argv;
  return NOERROR;
}

STATUS KavelSDKMAINInit(KAVEL_MAIN_PROC mainProc, int /*argc*/,
                        char** /*argv*/, void* /*reserved1*/,
                        void* /*reserved2*/) {
  if (KavelTestFaultOn("sdkinit")) return ERR_INJECTED_FAULT;
  return mainProc == nullptr ? ERR_INVALID_ARG : NOERROR;
}

void KavelSDKMAINCommandLineEnd(int /*argc*/, char** /*argv*/) {}

void KavelTerm(void) { g_initialized = false; }

int KavelSDKMAINInitError(STATUS status, char* buffer, uint16_t maxLength) {
  CopyStatusText(status, buffer, maxLength);
  // Always returns kInitFailureExitCode, whatever the status.
  return kInitFailureExitCode;
}

STATUS KavelSDKMAINError(STATUS status, char* buffer, uint16_t maxLength) {
  CopyStatusText(status, buffer, maxLength);
  // Unlike KavelSDKMAINInitError, this returns success once the text is copied.
  return NOERROR;
}

STATUS AddInSDKInit(int /*argc*/, char** /*argv*/) {
  if (KavelTestFaultOn("addin-init")) return ERR_INJECTED_FAULT;
  // An add-in start needs KavelInitExtended to have succeeded first.
  return g_initialized ? NOERROR : ERR_NOT_INITIALIZED;
}

STATUS KavelInitModule(HMODULE* module, void* /*reserved1*/,
                       void* /*reserved2*/) {
  if (module == nullptr) return ERR_INVALID_ARG;
  *module = kEstimatorModule;
  return NOERROR;
}

STATUS AddInSDKTerm(STATUS status) {
  if (KavelTestFaultOn("addin-term")) return ERR_INJECTED_FAULT;
  // Passes the caller's status through unchanged unless the addin-term fault is on.
  return status;
}

}  // extern "C"
