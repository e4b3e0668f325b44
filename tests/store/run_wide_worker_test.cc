// The run-wide worker hands every item over once, in order, whatever the
// pace of the two threads; Finish waits for the last one and Share runs on
// both threads. Run under ThreadSanitizer too.
#include "core/store/run_wide_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>


namespace xaroest_test {
namespace {

// Written by the worker thread only, read after Finish.
std::vector<RunWideItem> g_seen;

void Record(void*, const RunWideItem& item) { g_seen.push_back(item); }

RunWideItem Item(uint64_t i) {
  return {{i * 7, i * 11, static_cast<uint32_t>(i)}, static_cast<uint32_t>(i / 3),
          static_cast<uint16_t>(i % 5), i % 2 == 0};
}

void ExpectSame(const RunWideItem& seen, const RunWideItem& handed) {
  EXPECT_EQ(seen.fingerprint.low, handed.fingerprint.low);
  EXPECT_EQ(seen.fingerprint.high, handed.fingerprint.high);
  EXPECT_EQ(seen.fingerprint.storedSize, handed.fingerprint.storedSize);
  EXPECT_EQ(seen.database, handed.database);
  EXPECT_EQ(seen.compressionType, handed.compressionType);
  EXPECT_EQ(seen.firstInDatabase, handed.firstInDatabase);
}

TEST(RunWideWorkerTest, EveryItemOnceInOrder) {
  g_seen.clear();
  constexpr uint64_t kItems = 100000;  // many batches
  {
    RunWideWorker worker(Record, nullptr);
    for (uint64_t i = 0; i < kItems; ++i) worker.Hand(Item(i));
    worker.Finish();
    ASSERT_EQ(g_seen.size(), kItems);
    for (uint64_t i = 0; i < kItems; ++i) ExpectSame(g_seen[i], Item(i));
    // More after a Finish, and the worker is finished again on destruction.
    worker.Hand(Item(kItems));
  }
  ASSERT_EQ(g_seen.size(), kItems + 1);
  ExpectSame(g_seen.back(), Item(kItems));
}

// Counting moves between the worker and the handing thread as a capture's
// reading starts and stops using the second core: every item still once,
// in the order handed over.
TEST(RunWideWorkerTest, CountingOnTheCallerKeepsTheOrder) {
  g_seen.clear();
  constexpr uint64_t kItems = 30000;
  {
    RunWideWorker worker(Record, nullptr);
    for (uint64_t i = 0; i < kItems; ++i) {
      if (i % 7000 == 0) worker.CountOnCaller((i / 7000) % 2 == 1);
      worker.Hand(Item(i));
    }
    worker.Finish();
    ASSERT_EQ(g_seen.size(), kItems);
    for (uint64_t i = 0; i < kItems; ++i) ExpectSame(g_seen[i], Item(i));
    std::atomic<int> ran[2] = {0, 0};
    worker.Share([](int half, void* context) {
      static_cast<std::atomic<int>*>(context)[half] += 1;
    }, ran);
    EXPECT_EQ(ran[0], 1);
    EXPECT_EQ(ran[1], 1);
  }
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

}  // namespace
}  // namespace xaroest_test
