// Shared set-up of the estimator's fuzz targets. The estimator keeps its
// state in process-wide records and streams, so every input starts from
// the start values; console and report text is thrown away; and the files
// an input may name are confined to a scratch directory of this process.
#ifndef XAROEST_FUZZ_FUZZ_SUPPORT_H_
#define XAROEST_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xaroest_fuzz {

// Puts the run's records, histogram, file names, streams and write-error
// state back to their start values, frees the attachment trees, and
// sends standard output to /dev/null. Call at the start of every input.
void StartInput();

// A stream that discards what is written to it, open for the whole
// process; for RedirectFD and DatafileFD.
FILE* DiscardStream();

// The scratch directory: made once, removed at exit. It is the current
// directory and the data directory (KAVEL_DATA is set to its "data"
// subdirectory, which holds copies of the database reader's seed corpus).
// Capture files, capture lists and database lists for the targets are
// written here by RestoreScratchFiles.
const std::string& ScratchDirectory();

// (Re)writes the small files the targets' inputs may name: capture files
// a.csv and b.csv, capture lists runs.ind and one.ind, database lists
// dbs.txt and bad.txt, and removes every other file of the scratch
// directory's top level, so that each input sees the same files and no
// input leaves files behind.
void RestoreScratchFiles();

// True when no line of `data` (split at '\n') starts with '/' and the
// text holds no "..": every name it holds stays inside the scratch
// directory or its data directory, whichever resolves it.
bool NamesStayInScratch(const uint8_t* data, size_t size);

// A libFuzzer argument with its path made absolute: a corpus directory or
// the value of -artifact_prefix, -exact_artifact_path or -dict. Other
// arguments come back unchanged.
std::string WithAbsolutePath(const std::string& argument);

// A readable stream over a copy of `data`; closed and freed by the
// object.
class MemoryStream {
 public:
  MemoryStream(const uint8_t* data, size_t size);
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  FILE* get() const { return stream_; }

 private:
  std::vector<char> bytes_;
  FILE* stream_;
};

// Aborts with `what` when `condition` is false: a finding for the fuzzer.
void Require(bool condition, const char* what);

// The run-wide figures the last run settled (empty when it settled none),
// and whether two runs settled the same: the stores that a run with and
// without -v gets share no code, so a difference is a finding.
std::vector<uint64_t> LastSettledFigures();
void RequireSameFigures(const std::vector<uint64_t>& withNames,
                        const std::vector<uint64_t>& byFingerprints);

}  // namespace xaroest_fuzz

#endif  // XAROEST_FUZZ_FUZZ_SUPPORT_H_
