// Fuzz target for the capture file reader: any bytes, replayed as one
// capture file (line reader, record parser, accounting), followed by the
// run-wide reports a capture analysis prints, so that whatever numbers a
// file holds also reach the report code.
#include <cstddef>
#include <cstdint>

#include "core/capture/capture_reader.h"
#include "core/report/histogram_report.h"
#include "core/report/summary_report.h"
#include "core/run/run_globals.h"
#include "core/stats/attachment_tree.h"
#include "fuzz/fuzz_support.h"

namespace {

// Verbose (every attachment row) and sampling (the extrapolation).
constexpr uint16_t kReportEverything = kFlagVerbose | kFlagSampling;
constexpr uint16_t kWalkPrint = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  xaroest_fuzz::MemoryStream input(data, size);

  ScanRequest request{};
  request.flags = kReportEverything;
  InitializeListHeader(&AllDbList);
  AllDbList.analyzed = 1;
  xaroest_fuzz::Require(ReadRecords(&request, input.get()) == 0,
                        "ReadRecords failed");
  WalkList(&AllDbList, kWalkPrint);
  PrintSummaryStats(&AllDbList, &request);
  bt_destroy(&AllDbList);
  PrintHistogram();
  RedirectFD = nullptr;
  return 0;
}
