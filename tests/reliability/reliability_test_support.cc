/*
 * Builds the inputs and restrictions the reliability tests run under, and watches the estimator
 * from outside. Hostile databases are cut or scrambled from a sound one by reading its header
 * fields at fixed byte offsets. The two guard classes change process-wide state (secure bits, the
 * file size limit, the SIGXFSZ disposition) that started processes inherit, and put it back when
 * destroyed. The FIFO and /proc helpers form one sequence: MakeFullFifo fills the pipe,
 * WaitUntilBlockedInWrite polls until the estimator sleeps writing to it, the test signals it, and
 * ReadAll drains it.
 */
#include "tests/reliability/reliability_test_support.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <thread>

#include "tests/support/process_runner.h"

namespace xaroest_test {
namespace {

// linux/securebits.h: root gets no capabilities when it executes a file.
constexpr unsigned long kSecureNoRoot = 1;

// Native-endian read; a field lying past the end gives 0 instead of reading out of bounds, so a
// short file yields zeros.
uint64_t ReadU64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  if (at + sizeof(value) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(value));
  return value;
}

uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + sizeof(value) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(value));
  return value;
}

// Where the first item segment starts: everything from there to the end of
// the metadata is item records.
size_t FirstSegmentOffset(const std::string& bytes) {
  constexpr size_t kSegmentCountAt = 36, kSegmentTableAt = 40, kSegmentEntry = 16;
  uint32_t count = ReadU32(bytes, kSegmentCountAt);
  uint64_t table = ReadU64(bytes, kSegmentTableAt);
  uint64_t first = ReadU64(bytes, 16);  // metadata length: an upper bound
  // The first 8 bytes of each 16-byte table entry are taken as a segment start, and the smallest
  // wins; with a count of 0 the metadata length itself comes back, leaving no span to randomise.
  for (uint32_t i = 0; i < count; ++i) {
    first = std::min(first, ReadU64(bytes, table + i * kSegmentEntry));
  }
  return static_cast<size_t>(first);
}

}  // namespace

std::string ReliabilityManifest() {
  std::string manifest =
      "database good.qdx\n"
      "note\n"
      "file name=report.pdf size=204800 stored=150000 compression=1\n"
      "file name=photo.jpg size=3000000 stored=2990000\n"
      "note\n"
      "file name=report.pdf size=204800 stored=150000 compression=1\n"
      "database mail/first.qdx\n"
      "note\n"
      "file name=first.txt size=5000 stored=4000 compression=2\n"
      "database mail/second.qdx\n"
      "note\n"
      "file name=second.txt size=6000 stored=5000 compression=2\n"
      "database mail/third.qdx\n"
      "note\n"
      "file name=third.txt size=7000 stored=6000 compression=2\n"
      "database mail/locked/hidden.qdx\n"
      "note\n"
      "file name=hidden.txt size=8000 stored=7000\n"
      "database many.qdx\n";
  // Sizes run 1000 to 1299 and stored sizes 900 to 1199, so a capture of many.qdx outgrows the 4
  // KiB limit of the size-limit cases.
  for (int i = 0; i < 300; ++i) {
    manifest += "note\nfile name=file" + std::to_string(i) + ".txt size=" +
                std::to_string(1000 + i) + " stored=" + std::to_string(900 + i) + "\n";
  }
  return manifest;
}

std::string Garbage(size_t size, uint32_t seed) {
  // std::mt19937 output is fixed by the standard, so one seed gives the same bytes everywhere;
  // each draw keeps only its low 8 bits.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

void WriteHostileDatabases(const std::string& good, const std::string& dir) {
  std::filesystem::create_directories(dir);
  std::string bytes = ReadFile(good);
  size_t metadata = static_cast<size_t>(ReadU64(bytes, 16));
  size_t items = FirstSegmentOffset(bytes);
  auto write = [&](const std::string& name, const std::string& content) {
    WriteFile(dir + "/" + name, content);
  };
  write("empty.qdx", "");
  write("cut-in-header.qdx", bytes.substr(0, 40));
  write("cut-in-tables.qdx", bytes.substr(0, 100));
  write("cut-in-metadata.qdx", bytes.substr(0, metadata - 1));
  write("cut-in-objects.qdx", bytes.substr(0, bytes.size() - 1));
  write("random.qdx", Garbage(4096, 1));
  write("header-then-random.qdx", bytes.substr(0, 64) + Garbage(4096, 2));
  // Exactly metadata - items bytes are replaced, so the file keeps its length and every offset in
  // its header and tables still points where it did.
  write("random-items.qdx", bytes.substr(0, items) + Garbage(metadata - items, 3) +
                                bytes.substr(metadata));
}

ChildrenWithoutRootPowers::ChildrenWithoutRootPowers() {
  // Not root: nothing is changed, ok_ stays true and the destructor does nothing.
  if (geteuid() != 0) return;
  // Secure bits apply to this whole process and are inherited, so every process started while the
  // guard lives executes without root's capabilities; active_ tells the destructor to clear them.
  ok_ = prctl(PR_SET_SECUREBITS, kSecureNoRoot, 0, 0, 0) == 0;
  active_ = ok_;
}

ChildrenWithoutRootPowers::~ChildrenWithoutRootPowers() {
  if (active_) prctl(PR_SET_SECUREBITS, 0, 0, 0, 0);
}

ChildFileSizeLimit::ChildFileSizeLimit(rlim_t bytes) {
  // Each early return leaves ok_ false, so the destructor restores nothing; if setrlimit fails
  // after sigaction succeeded, the old signal disposition is put back right here.
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &savedSignal_) != 0) return;
  rlimit limited = saved_;
  // Only the soft limit drops; the hard limit is untouched, so the saved soft value can be set
  // again later.
  limited.rlim_cur = bytes;
  ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  if (!ok_) sigaction(SIGXFSZ, &savedSignal_, nullptr);
}

ChildFileSizeLimit::~ChildFileSizeLimit() {
  if (!ok_) return;
  setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &savedSignal_, nullptr);
}

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

std::string ReadLink(const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink(link, ec);
  return ec ? "" : target.string();
}

}  // namespace


size_t FillFifo(int fd) {
  size_t written = 0;
  char block[4096] = {};
  // Whole blocks first, then single bytes until even one is refused, so no free byte is left. The
  // descriptor must be non-blocking, or the last write would never return.
  for (size_t chunk : {sizeof(block), size_t{1}}) {
    for (;;) {
      ssize_t n = write(fd, block, chunk);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
  }
  return written;
}

bool MakeFullFifo(const std::string& path, FullFifo* fifo) {
  if (mkfifo(path.c_str(), 0600) != 0) return false;
  // Read-write opening succeeds with no reader present and keeps a writer end open, which also
  // stops the reader from seeing end of file too early.
  fifo->filler = open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fifo->filler < 0) return false;
  fifo->filled = FillFifo(fifo->filler);
  // Opened non-blocking so the open cannot wait, then switched to blocking, so ReadAll waits for
  // the estimator and sees end of file only once every writer, filler included, has closed.
  fifo->reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  return fifo->reader >= 0 && fcntl(fifo->reader, F_SETFL, 0) == 0;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}


pid_t FindEstimator(const std::string& dir) {
  // Links that cannot be read, such as those of other users' processes, come back as "" and never
  // match.
  std::string binary = std::filesystem::canonical(XAROEST_BINARY).string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadLink(entry.path() / "cwd") == dir && ReadLink(entry.path() / "exe") == binary) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return 0;
}

bool WaitUntilBlockedInWrite(const std::string& dir) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pid_t pid = FindEstimator(dir)) {
      // "pipe_write", "anon_pipe_write" or "pipe_wait", by kernel version.
      std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
      // The substring "pipe_w" covers all three names.
      if (wchan.find("pipe_w") != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string WithFixedCaptureNames(const std::string& text) {
  std::string result;
  size_t from = 0;
  // For "XAROEST_123.csv: done", end stops at the colon and the name becomes "XAROEST_<time>.csv";
  // a name not ending in ".csv" is copied unchanged, and the search resumes at end.
  for (size_t at = text.find("XAROEST_"); at != std::string::npos;
       at = text.find("XAROEST_", from)) {
    // A capture file name holds no blank, comma or colon.
    size_t end = std::min(text.find_first_of(" ,:\n", at), text.size());
    std::string_view name(text.data() + at, end - at);
    result.append(text, from, at - from);
    result.append(name.ends_with(".csv") ? "XAROEST_<time>.csv" : name);
    from = end;
  }
  return result.append(text, from, std::string::npos);
}

}  // namespace xaroest_test
