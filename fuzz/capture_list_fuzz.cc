// Fuzz target for the capture-list reader: any bytes as the list of an
// analysis run (-a runs.ind). The names it may hold are confined to the
// scratch directory, where a.csv and b.csv are real capture files; inputs
// that could name a file elsewhere are passed over.
#include <cstddef>
#include <cstdint>

#include "core/capture/capture_reader.h"
#include "core/report/summary_report.h"
#include "core/run/run_globals.h"
#include "core/stats/attachment_tree.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!xaroest_fuzz::NamesStayInScratch(data, size)) return 0;
  xaroest_fuzz::ScratchDirectory();
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream list(data, size);

  ScanRequest request{};
  request.flags = kFlagCaptureList | kFlagVerbose;
  InitializeListHeader(&AllDbList);
  AllDbList.analyzed = 1;
  InputFileFD = list.get();
  ReadCaptureList(&request);
  InputFileFD = nullptr;
  xaroest_fuzz::Require(tmp_InputFileFD == nullptr,
                        "a listed capture file was left open");
  PrintSummaryStats(&AllDbList, &request);
  bt_destroy(&AllDbList);
  RedirectFD = nullptr;
  return 0;
}
