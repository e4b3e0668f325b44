/*
 * Shared fixture and helpers for the capture tests. Each test starts from a reset run whose
 * run-wide accounting uses a NamedStore, and the report stream goes into an in-memory buffer. The
 * helpers turn a block's tree, or the settled run store, into HeldAttachment values that tests
 * compare with ==. StartNewRun resets the run between two phases of one test but keeps both
 * streams open, so lines written in one run can be parsed in the next.
 */
#include "tests/capture/capture_test_support.h"

#include <cstdlib>
#include <ostream>

#include "core/capture/capture_reader.h"
#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/stats/attachment_tree_storage.h"
#include "core/store/named_store.h"
#include "core/store/run_accounting.h"

namespace xaroest_test {

std::ostream& operator<<(std::ostream& out, const HeldAttachment& a) {
  return out << "{" << a.key << " '" << a.name << "' " << a.nameLength << " "
             << a.fileSize << " " << a.storedSize << " type " << a.compressionType
             << " x" << a.refCount << "}";
}

std::vector<HeldAttachment> Held(ListHeader* list) {
  std::vector<HeldAttachment> held;
  // A list with no tree yields an empty vector instead of walking a null root.
  if (list->root == nullptr) return held;
  list->root->ForEachInWalkOrder([&held](const AttachmentNode& n) {
    held.push_back({n.key, n.name, n.nameLength, n.fileSize, n.storedSize,
                    n.compressionType, n.refCount});
  });
  return held;
}

std::vector<HeldAttachment> SettleRunWide() {
  std::vector<HeldAttachment> held;
  // Settling must succeed before the store is visited, so the visited nodes carry the run's final
  // figures.
  EXPECT_EQ(SettleRunAccounting(), 0);
  RunStore().Visit([&held](const AttachmentNode& n) {
    held.push_back({n.key, n.name, n.nameLength, n.fileSize, n.storedSize,
                    n.compressionType, n.refCount});
  });
  return held;
}

namespace {

void StartNamedRun() {
  ResetRun();
  // ResetRun comes first so the accounting starts on cleared run state.
  StartRunAccounting(std::make_unique<NamedStore>(false), DatabaseBlocks::kByName);
}

}  // namespace

void CaptureStateTest::SetUp() {
  StartNamedRun();
  // The memstream updates reportText_ and reportSize_ only on flush or close, which is why Report
  // flushes before copying.
  RedirectFD = open_memstream(&reportText_, &reportSize_);
  ASSERT_NE(RedirectFD, nullptr);
}

void CaptureStateTest::TearDown() {
  // Closing comes before free because the stream owns the buffer until it is closed.
  std::fclose(RedirectFD);
  std::free(reportText_);
  ResetRun();
}

void CaptureStateTest::StartNewRun() {
  // The reset can overwrite these stream globals, so both are saved and put back afterwards.
  FILE* report = RedirectFD;
  FILE* capture = DatafileFD;
  StartNamedRun();
  RedirectFD = report;
  DatafileFD = capture;
}

std::string CaptureStateTest::Report() {
  std::fflush(RedirectFD);
  return std::string(reportText_, reportSize_);
}

STATUS CaptureStateTest::Parse(const std::string& text) {
  // ParseRecords takes a mutable NUL-terminated buffer, so the text is copied and terminated.
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return ParseRecords(line.data(), &request_);
}

}  // namespace xaroest_test
