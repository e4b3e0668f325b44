// Fuzz target for the capture-list reader: any bytes as the list of an
// analysis run (-a runs.ind). The names it may hold are confined to the
// scratch directory, where a.csv and b.csv are real capture files; inputs
// that could name a file elsewhere are passed over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<uint64_t> Analyse(const uint8_t* data, size_t size, uint16_t flags) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream list(data, size);

  ScanRequest request{};
  request.flags = kFlagCaptureList | flags;
  InputFileFD = list.get();
  RunCaptureAnalysis(&request);
  InputFileFD = nullptr;
  xaroest_fuzz::Require(tmp_InputFileFD == nullptr,
                        "a listed capture file was left open");
  RedirectFD = nullptr;
  return xaroest_fuzz::LastSettledFigures();
}

}  // namespace

// With -v (names kept) and without (fingerprints): the same figures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!xaroest_fuzz::NamesStayInScratch(data, size)) return 0;
  xaroest_fuzz::ScratchDirectory();
  const std::vector<uint64_t> withNames = Analyse(data, size, kFlagVerbose);
  const std::vector<uint64_t> byFingerprints = Analyse(data, size, 0);
  xaroest_fuzz::RequireSameFigures(withNames, byFingerprints);
  return 0;
}
