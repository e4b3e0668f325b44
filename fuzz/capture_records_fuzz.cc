// Fuzz target for the capture file reader: any bytes, replayed as one
// capture file (line reader, record parser, accounting), followed by the
// run-wide reports a capture analysis prints, so that whatever numbers a
// file holds also reach the report code. Each input is analysed twice,
// with -v (the store that keeps names) and without (fingerprints), and the
// two must settle the same figures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

namespace {

// Sampling (the extrapolation and the estimate's coverage) in both runs.
std::vector<uint64_t> Analyse(const uint8_t* data, size_t size, uint16_t flags) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream input(data, size);

  ScanRequest request{};
  request.flags = flags | kFlagSampling;
  InputFileFD = input.get();
  xaroest_fuzz::Require(RunCaptureAnalysis(&request) == 0,
                        "RunCaptureAnalysis failed");
  InputFileFD = nullptr;
  RedirectFD = nullptr;
  return xaroest_fuzz::LastSettledFigures();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint64_t> withNames = Analyse(data, size, kFlagVerbose);
  const std::vector<uint64_t> byFingerprints = Analyse(data, size, 0);
  xaroest_fuzz::RequireSameFigures(withNames, byFingerprints);
  return 0;
}
