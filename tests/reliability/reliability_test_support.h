// Pieces of the reliability tests: a data directory with sound databases
// and hostile files made from them, deterministic garbage, and the two
// restrictions a run can be put under even when the tests run as root (no
// root powers for the child, a file size limit that acts as a full disk).
#ifndef XAROEST_TESTS_RELIABILITY_RELIABILITY_TEST_SUPPORT_H_
#define XAROEST_TESTS_RELIABILITY_RELIABILITY_TEST_SUPPORT_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace xaroest_test {

// The manifest of the data directory every reliability test starts from:
// good.qdx, mail/{first,second,third}.qdx, mail/locked/hidden.qdx, and
// many.qdx with 300 attachments (a capture of it is about 12 KB).
std::string ReliabilityManifest();

// Writes hostile database files into `dir` (created), made from the bytes
// of the sound database `good`: an empty file, cuts inside the header, the
// tables, the metadata and the object contents, random bytes, a sound
// header followed by random bytes, and a file whose item segments are
// random while its header and tables are sound.
void WriteHostileDatabases(const std::string& good, const std::string& dir);

// Writes into the FIFO until its buffer takes no more; returns the count.
size_t FillFifo(int fd);

// Everything `fd` gives until its end.
std::string ReadAll(int fd);

// The running estimator whose working directory is `dir`; 0 when none.
pid_t FindEstimator(const std::string& dir);

// Waits (up to 30 s) until the estimator working in `dir` sleeps in a write
// to a full pipe or FIFO.
bool WaitUntilBlockedInWrite(const std::string& dir);

// A report FIFO whose buffer is full, so that an estimator writing to it
// blocks in its first flush: `filler` holds it open, `reader` (blocking)
// drains it, after the `filled` bytes the test put in.
struct FullFifo {
  int filler = -1;
  int reader = -1;
  size_t filled = 0;
};
// Makes one at `path`; false when it cannot be made or opened.
bool MakeFullFifo(const std::string& path, FullFifo* fifo);

// `size` bytes from a fixed generator: the same bytes on every machine.
std::string Garbage(size_t size, uint32_t seed);

// While it lives, processes this one starts get no capabilities from being
// root, so file modes bind them as they bind any user: a directory of
// mode 000 cannot be read, one of mode 555 cannot be written. Nothing
// changes for a test that does not run as root. ok() is false when the
// restriction could not be set.
class ChildrenWithoutRootPowers {
 public:
  ChildrenWithoutRootPowers();
  ~ChildrenWithoutRootPowers();
  ChildrenWithoutRootPowers(const ChildrenWithoutRootPowers&) = delete;
  ChildrenWithoutRootPowers& operator=(const ChildrenWithoutRootPowers&) = delete;
  bool ok() const { return ok_; }

 private:
  bool active_ = false;
  bool ok_ = true;
};

// While it lives, no file that a process started by this one writes can
// grow beyond `bytes`: writes past the limit fail (EFBIG), as they would on
// a full disk. The limit signal is ignored so that the write fails rather
// than the process being killed. This process is bound too, so only runs
// belong inside its life.
class ChildFileSizeLimit {
 public:
  explicit ChildFileSizeLimit(rlim_t bytes);
  ~ChildFileSizeLimit();
  ChildFileSizeLimit(const ChildFileSizeLimit&) = delete;
  ChildFileSizeLimit& operator=(const ChildFileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  struct sigaction savedSignal_ {};
  bool ok_ = false;
};

// `text` with every capture file name made from the time ("XAROEST_" up
// to ".csv") replaced by "XAROEST_<time>.csv".
std::string WithFixedCaptureNames(const std::string& text);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_RELIABILITY_RELIABILITY_TEST_SUPPORT_H_
