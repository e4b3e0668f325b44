// Fuzz target for the database-list reader: any bytes as the list of a
// -i run. Each line names a database of the scratch data directory, which
// holds sound and damaged databases; inputs that could name a file outside
// it are passed over.
#include <cstddef>
#include <cstdint>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!xaroest_fuzz::NamesStayInScratch(data, size)) return 0;
  xaroest_fuzz::ScratchDirectory();
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream list(data, size);

  ScanRequest request{};
  request.flags = kFlagVerbose;
  IndirectFileFD = list.get();
  xaroest_fuzz::Require(RunDatabaseList(&request) == 0,
                        "RunDatabaseList failed");
  IndirectFileFD = nullptr;
  xaroest_fuzz::Require(request.dbHandle == 0, "a database was left open");
  RedirectFD = nullptr;
  return 0;
}
