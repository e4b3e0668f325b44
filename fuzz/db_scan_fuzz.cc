// Fuzz target for the estimator's scan of one database: any bytes, opened
// as a database file and scanned the way a live run scans it (open, size,
// search, attachment extraction, accounting, per-database report): with
// -v and without, whose stores must settle the same figures, and once more
// while capturing. The
// library's own reading is fuzzed by qdx_reader_fuzz; this target covers
// the estimator's use of what the library hands out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_modes.h"
#include "fuzz/fuzz_support.h"

namespace {

int DatabaseFile() {
  static int fd = memfd_create("db-scan-fuzz", MFD_CLOEXEC);
  xaroest_fuzz::Require(fd >= 0, "memfd_create failed");
  return fd;
}

std::vector<uint64_t> ScanOnce(const char* path, bool capturing, uint16_t flags) {
  xaroest_fuzz::StartInput();
  RedirectFD = xaroest_fuzz::DiscardStream();
  if (capturing) DatafileFD = xaroest_fuzz::DiscardStream();
  ScanRequest request{};
  request.flags = flags;
  STATUS status = NOERROR;
  RunPathMode(&request, path, &status);
  xaroest_fuzz::Require(request.dbHandle == 0 && request.dirHandle == 0,
                        "the database was left open");
  RedirectFD = nullptr;
  DatafileFD = nullptr;
  return xaroest_fuzz::LastSettledFigures();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = DatabaseFile();
  xaroest_fuzz::Require(ftruncate(fd, 0) == 0, "ftruncate failed");
  xaroest_fuzz::Require(
      size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
      "pwrite failed");
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  // With -v (names kept) and without (fingerprints): the same figures.
  const std::vector<uint64_t> withNames = ScanOnce(path, false, kFlagVerbose);
  const std::vector<uint64_t> byFingerprints = ScanOnce(path, false, 0);
  xaroest_fuzz::RequireSameFigures(withNames, byFingerprints);
  ScanOnce(path, true, kFlagVerbose);
  return 0;
}
