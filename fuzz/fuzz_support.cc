/*
 * Prepares the process for the estimator's fuzz targets and checks what they settle. The first
 * call to ScratchDirectory makes a temporary directory and copies the seed databases into its data
 * subdirectory. It then moves the process there and points KAVEL_DATA and KAVEL_LOG inside it.
 * RestoreScratchFiles rewrites the fixed files from kScratchFiles and deletes every other
 * top-level entry. StartInput silences standard output once and resets the run before each input.
 * LastSettledFigures flattens the settled figures into one vector, so RequireSameFigures compares
 * two runs with a single equality test.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/stats/stats.h"
#include "core/store/run_accounting.h"

namespace xaroest_fuzz {
namespace {

namespace fs = std::filesystem;

// Seed databases: the database reader's corpus, which covers every
// structure and every kind of damage the builder can write.
constexpr const char* kSeedDatabases[] = {
    "documents.qdx", "segments.qdx", "missing-object.qdx", "name-overrun.qdx",
    "item-overrun.qdx", "note-entry.qdx", "long-name.qdx", "text.qdx"};

// One file RestoreScratchFiles writes at the scratch directory's top level: its name there and its
// full text, which IsScratchFile also uses to decide what to keep.
struct ScratchFile {
  const char* name;
  const char* content;
};

constexpr ScratchFile kScratchFiles[] = {
    {"a.csv",
     "HEADR* *0*50*8\n"
     "DBASE*mail/a.qdx*2048*1\n"
     "ATTMT*2054*report.pdf*10*2044*1907*1\n"
     "ATTMT*3000010*photo.jpg*9*3000001*2990000*0\n"
     "DBASE*mail/b.qdx*100*0\n"
     "FOOTR*1\n"},
    {"b.csv",
     "DBASE*mail/c.qdx*4096*1\n"
     "ATTMT*2054*report.pdf*10*2044*1907*1\n"
     "FOOTR*0\n"},
    {"runs.ind", "a.csv\nb.csv\n"},
    {"one.ind", "b.csv\n"},
    {"dbs.txt", "documents.qdx\nsegments.qdx\n"},
    {"bad.txt", "note-entry.qdx\nmissing.qdx\nname-overrun.qdx\n"},
};

// Runs once, from the static initializer in ScratchDirectory; mkdtemp overwrites the XXXXXX in
// pattern, so pattern holds the created directory's name afterwards.
std::string MakeScratchDirectory() {
  char pattern[] = "/tmp/xaroest-fuzz-XXXXXX";
  Require(mkdtemp(pattern) != nullptr, "mkdtemp failed");
  std::string dir = pattern;
  fs::create_directory(dir + "/data");
  // copy_file without an error code throws when a seed cannot be copied, so a missing seed stops
  // the process before any input runs.
  for (const char* name : kSeedDatabases) {
    fs::copy_file(std::string(XAROEST_SOURCE_DIR) + "/fuzz/corpus/qdx_reader/" +
                      name,
                  dir + "/data/" + name);
  }
  // After this chdir, relative names in inputs resolve inside the scratch directory, which is why
  // LLVMFuzzerInitialize makes libFuzzer's own paths absolute beforehand.
  Require(chdir(dir.c_str()) == 0, "chdir to the scratch directory failed");
  setenv("KAVEL_DATA", (dir + "/data").c_str(), 1);
  setenv("KAVEL_LOG", (dir + "/server.log").c_str(), 1);
  // Unsetting these keeps values inherited from the launching environment out of every run.
  unsetenv("KAVEL_INI");
  unsetenv("KAVEL_TEST_FAULTS");
  unsetenv("XAROEST_BUCKETS");
  return dir;
}

// Registered with atexit by ScratchDirectory; the error_code form swallows failures, so removal at
// exit never throws.
void RemoveScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(ScratchDirectory(), ignored);
}

bool IsScratchFile(const std::string& name) {
  if (name == "data") return true;
  for (const ScratchFile& file : kScratchFiles) {
    if (name == file.name) return true;
  }
  return false;
}

// The done flag makes this take effect once per process, so StartInput can call it for every
// input. The flush pushes buffered text out before descriptor 1 is replaced, and stdout then keeps
// writing to /dev/null.
void SilenceStandardOutput() {
  static bool done = false;
  if (done) return;
  done = true;
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  Require(null >= 0, "cannot open /dev/null");
  dup2(null, STDOUT_FILENO);
  close(null);
}

}  // namespace

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
  }
}

// Both runs must be flattened in this same order for the comparison to mean anything. Each row
// list is prefixed with its length so different groupings cannot flatten alike: rows {1,2,3} then
// none gives 1,1,2,3,0, while none then {1,2,3} gives 0,1,1,2,3.
std::vector<uint64_t> LastSettledFigures() {
  const RunWideFigures* f = SettledRunWideFigures();
  if (f == nullptr) return {};
  std::vector<uint64_t> flat = {f->attachments, f->counted, f->storedKB,
                                f->distinct, f->distinctKB};
  flat.insert(flat.end(), std::begin(f->compression), std::end(f->compression));
  for (const BucketCounts& b : f->buckets) {
    flat.insert(flat.end(), {b.count, b.sizeKB, b.uniqueCount, b.uniqueKB});
  }
  auto addRows = [&flat](const std::vector<CoverageRow>& rows) {
    flat.push_back(rows.size());
    for (const CoverageRow& row : rows) {
      flat.insert(flat.end(), {row.databases, row.distinct, row.kilobytes});
    }
  };
  auto addBands = [&addRows](const BandedRows& rows) {
    for (const std::vector<CoverageRow>& band : rows.band) addRows(band);
  };
  const SampleInputs& sample = f->sample;
  addBands(sample.coverage);
  for (const BandedRows& without : sample.coverageWithout) addBands(without);
  for (const AnalysedDatabase& d : sample.analysed) {
    flat.insert(flat.end(), {d.kilobytes, d.repeatKilobytes, d.distinctKilobytes});
    addBands(d.held);
  }
  flat.insert(flat.end(), {sample.unanalysedDatabases, sample.unanalysedKilobytes});
  flat.insert(flat.end(), sample.unanalysedSizes.begin(), sample.unanalysedSizes.end());
  return flat;
}

void RequireSameFigures(const std::vector<uint64_t>& withNames,
                        const std::vector<uint64_t>& byFingerprints) {
  Require(withNames == byFingerprints,
          "the stores with names and by fingerprints settled different figures");
}

void StartInput() {
  SilenceStandardOutput();
  ResetRun();
}

// Opened on the first call and never closed, so callers may keep the stream across inputs.
FILE* DiscardStream() {
  static FILE* stream = std::fopen("/dev/null", "w");
  Require(stream != nullptr, "cannot open /dev/null");
  return stream;
}

// Function-local statics create the directory and register its removal once, on the first call,
// which also changes the current directory and environment.
const std::string& ScratchDirectory() {
  static const std::string dir = MakeScratchDirectory();
  static const bool cleanupRegistered = std::atexit(RemoveScratchDirectory) == 0;
  (void)cleanupRegistered;
  return dir;
}

// Stale entries are removed first, then each kept file is truncated and rewritten, so edits an
// input made to a kept file are undone as well. The data subdirectory is left as it is.
void RestoreScratchFiles() {
  const std::string& dir = ScratchDirectory();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (!IsScratchFile(entry.path().filename().string())) {
      fs::remove_all(entry.path(), ignored);
    }
  }
  for (const ScratchFile& file : kScratchFiles) {
    std::ofstream out(dir + "/" + file.name, std::ios::binary | std::ios::trunc);
    out << file.content;
  }
}

// A '/' at the start of any line would give an absolute name, and ".." is refused anywhere, even
// inside a name such as "a..b". For example, "dbs.txt\n/etc/x" fails at the '/' after the newline.
bool NamesStayInScratch(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    bool lineStart = i == 0 || data[i - 1] == '\n';
    if (lineStart && data[i] == '/') return false;
    if (i + 1 < size && data[i] == '.' && data[i + 1] == '.') return false;
  }
  return true;
}

// An argument not starting with '-' is taken as a corpus path. A listed flag is rewritten only
// when it has a value: "-dict=d.txt" becomes "-dict=" plus the absolute path, while a bare
// "-dict=" comes back unchanged.
std::string WithAbsolutePath(const std::string& argument) {
  if (argument.empty()) return argument;
  if (argument[0] != '-') return fs::absolute(argument).string();
  for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
    size_t length = std::strlen(flag);
    if (argument.compare(0, length, flag) == 0 && argument.size() > length) {
      return flag + fs::absolute(argument.substr(length)).string();
    }
  }
  return argument;
}

MemoryStream::MemoryStream(const uint8_t* data, size_t size)
    : bytes_(data, data + size) {
  // fmemopen needs a buffer even for an empty stream.
  bytes_.push_back('\0');
  // Only size bytes are readable, so the added byte is never read; bytes_ owns the buffer for as
  // long as the stream lives.
  stream_ = fmemopen(bytes_.data(), size, "rb");
  Require(stream_ != nullptr, "fmemopen failed");
}

MemoryStream::~MemoryStream() { std::fclose(stream_); }

}  // namespace xaroest_fuzz

// libFuzzer reads its corpus and writes new inputs and crash artifacts by
// the paths it was given, while some targets move into their scratch
// directory: relative paths are made absolute before it reads them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static so the strings and the pointer array outlive this call, since libFuzzer keeps using
  // argv afterwards; argv[0] is kept as given.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  for (int i = 0; i < *argc; ++i) {
    arguments.push_back(i == 0 ? (*argv)[i] : xaroest_fuzz::WithAbsolutePath((*argv)[i]));
  }
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  // Ends the pointer array with nullptr, as a C argv is.
  pointers.push_back(nullptr);
  *argv = pointers.data();
  return 0;
}
