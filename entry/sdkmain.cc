// Process entry for a start from a shell.
#include <cstdio>

#include "entry/xaroest.h"
#include "platform/kavel_runtime.h"

namespace {

constexpr int kRuntimeFailure = -1;
// A run that failed must not look like success to a shell.
constexpr int kRunFailed = 1;
constexpr uint16_t kErrorTextMax = 255;

bool Printable(STATUS status) { return (status & STS_NOPRINT) == 0; }

}  // namespace

void Msg(const char* text) { std::printf("\r\n%s\r\n\r\n", text); }

int main(int argc, char** argv) {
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
  return XAROLastRunStatus == NOERROR ? 0 : kRunFailed;
}
