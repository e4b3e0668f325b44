// Fuzz target for the capture file reader: any bytes, replayed as one
// capture file (line reader, record parser, accounting), followed by the
// run-wide reports a capture analysis prints, so that whatever numbers a
// file holds also reach the report code.
#include <cstddef>
#include <cstdint>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

namespace {

// Verbose (every attachment row) and sampling (the extrapolation).
constexpr uint16_t kReportEverything = kFlagVerbose | kFlagSampling;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream input(data, size);

  ScanRequest request{};
  request.flags = kReportEverything;
  InputFileFD = input.get();
  xaroest_fuzz::Require(RunCaptureAnalysis(&request) == 0,
                        "RunCaptureAnalysis failed");
  InputFileFD = nullptr;
  RedirectFD = nullptr;
  return 0;
}
