// In-process tests of the capture file: the run's records start as at
// program start, and what the reports print goes into memory.
#ifndef XAROEST_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H_
#define XAROEST_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/stats/stats.h"

namespace xaroest_test {

// A distinct attachment held by a block, as the walk gives it.
struct HeldAttachment {
  uint32_t key;
  std::string name;
  uint32_t nameLength;
  uint32_t fileSize;
  uint32_t storedSize;
  uint16_t compressionType;
  uint32_t refCount;
  bool operator==(const HeldAttachment&) const = default;
};
std::ostream& operator<<(std::ostream& out, const HeldAttachment& a);

// The block's distinct attachments in walk order.
std::vector<HeldAttachment> Held(ListHeader* list);

// Settles the run's store (once per run; AllDbList and HistBucket then hold
// its figures) and returns its distinct attachments in walk order.
std::vector<HeldAttachment> SettleRunWide();

class CaptureStateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Everything printed on the report channel so far.
  std::string Report();
  // Interprets `text` as one line, as ReadRecords hands it over.
  STATUS Parse(const std::string& text);
  // A new run in the middle of a test: everything is reset but the
  // fixture's report and capture streams. Its run-wide store keeps names.
  void StartNewRun();

  ScanRequest request_{};

 private:
  char* reportText_ = nullptr;
  size_t reportSize_ = 0;
};

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_CAPTURE_CAPTURE_TEST_SUPPORT_H_
