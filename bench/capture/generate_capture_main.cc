// Writes a benchmark capture file: generate_capture N FILE [SEED]
#include <cstdio>
#include <cstdlib>

#include "bench/capture/capture_generator.h"

// Writes one capture file from a record count, a path and an optional seed, then prints its
// totals; exits 2 on wrong usage and 1 when the file cannot be opened or written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ATTACHMENTS FILE [SEED]\n", argv[0]);
    return 2;
  }
  CaptureGeneratorOptions options;
  // Text that is not a number gives 0, which writes only HEADR and FOOTR.
  options.attachments = std::strtoull(argv[1], nullptr, 10);
  if (argc > 3) options.seed = std::strtoull(argv[3], nullptr, 10);
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  CaptureGeneratorTotals totals;
  bool ok = WriteCaptureFile(out, options, &totals);
  // fclose is checked because it writes what is still buffered.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: write failed\n", argv[2]);
    return 1;
  }
  std::printf("%llu lines, %llu attachments, %llu databases, %llu bytes\n",
              static_cast<unsigned long long>(totals.lines),
              static_cast<unsigned long long>(totals.attachments),
              static_cast<unsigned long long>(totals.databases),
              static_cast<unsigned long long>(totals.bytes));
  return 0;
}
