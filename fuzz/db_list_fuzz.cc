// Fuzz target for the database-list reader: any bytes as the list of a
// -i run. Each line names a database of the scratch data directory, which
// holds sound and damaged databases; inputs that could name a file outside
// it are passed over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<uint64_t> Scan(const uint8_t* data, size_t size, uint16_t flags) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream list(data, size);

  ScanRequest request{};
  request.flags = flags;
  IndirectFileFD = list.get();
  xaroest_fuzz::Require(RunDatabaseList(&request) == 0,
                        "RunDatabaseList failed");
  IndirectFileFD = nullptr;
  xaroest_fuzz::Require(request.dbHandle == 0, "a database was left open");
  RedirectFD = nullptr;
  return xaroest_fuzz::LastSettledFigures();
}

}  // namespace

// With -v (names kept) and without (fingerprints): the same figures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!xaroest_fuzz::NamesStayInScratch(data, size)) return 0;
  xaroest_fuzz::ScratchDirectory();
  const std::vector<uint64_t> withNames = Scan(data, size, kFlagVerbose);
  const std::vector<uint64_t> byFingerprints = Scan(data, size, 0);
  xaroest_fuzz::RequireSameFigures(withNames, byFingerprints);
  return 0;
}
