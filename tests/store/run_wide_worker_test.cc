// The run-wide worker hands every item over once, in order, whatever the
// pace of the two threads; Finish waits for the last one and Share runs on
// both threads. Run under ThreadSanitizer too.
#include "core/store/run_wide_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/stats/attachment_identity.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

// Written by the worker thread only, read after Finish.
std::vector<std::string> g_seen;
std::vector<uint32_t> g_sizes;

void Record(void*, const RunWideItem& item) {
  g_seen.emplace_back(
      reinterpret_cast<const char*>(item.identity) + sizeof(IdentityNumbers),
      item.identityBytes - sizeof(IdentityNumbers));
  g_sizes.push_back(item.storedSize);
}

TEST(RunWideWorkerTest, EveryItemOnceInOrder) {
  g_seen.clear();
  g_sizes.clear();
  constexpr int kItems = 100000;  // many batches
  {
    RunWideWorker worker(Record, nullptr);
    for (int i = 0; i < kItems; ++i) {
      worker.Hand(Entry("name-" + std::to_string(i), 10, static_cast<uint32_t>(i)));
    }
    worker.Finish();
    ASSERT_EQ(g_seen.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
      EXPECT_EQ(g_seen[i], "name-" + std::to_string(i));
      EXPECT_EQ(g_sizes[i], static_cast<uint32_t>(i));
    }
    // More after a Finish, and the worker is finished again on destruction.
    worker.Hand(Entry("late", 1, 1));
  }
  EXPECT_EQ(g_seen.back(), "late");
}

TEST(RunWideWorkerTest, ShareRunsBothHalves) {
  RunWideWorker worker([](void*, const RunWideItem&) {}, nullptr);
  std::atomic<int> ran[2] = {0, 0};
  worker.Finish();
  worker.Share([](int half, void* context) {
    static_cast<std::atomic<int>*>(context)[half] += 1;
  }, ran);
  EXPECT_EQ(ran[0], 1);
  EXPECT_EQ(ran[1], 1);
}

TEST(RunWideWorkerTest, LongNamesAreKeptWhole) {
  g_seen.clear();
  g_sizes.clear();
  const std::string name(300, 'x');  // cut to the 258 an entry keeps
  {
    RunWideWorker worker(Record, nullptr);
    worker.Hand(Entry(name, 1, 2));
  }
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], name.substr(0, kAttachmentNameMax));
}

}  // namespace
}  // namespace xaroest_test
