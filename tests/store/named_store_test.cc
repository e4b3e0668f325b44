#include "core/store/named_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/stats/attachment_tree.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

class NamedStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetAttachmentStorageFailureForTesting(false);
    XAROMinimum = minimumBefore_;
  }
  const uint32_t minimumBefore_ = XAROMinimum;
};

std::vector<std::string> VisitedNames(NamedStore& store) {
  std::vector<std::string> names;
  store.Visit([&names](const AttachmentNode& node) { names.emplace_back(node.name); });
  return names;
}

// The tree is built on a worker: a lack of memory there is the store's
// failure, returned by a later Add or by Settle, and stays.
TEST_F(NamedStoreTest, NoRoomOnTheWorkerFailsTheStoreAsOutOfMemory) {
  XAROMinimum = 0;
  NamedStore store(false);
  store.BeginDatabase({"a.qdx", 100, 1, 1});
  ASSERT_EQ(store.Add(Entry("first.pdf", 10, 2048), true), NOERROR);
  SetAttachmentStorageFailureForTesting(true);
  STATUS last = NOERROR;
  for (int i = 0; i < 20000 && last == NOERROR; ++i) {
    last = store.Add(Entry("new" + std::to_string(i) + ".pdf", 10, 2048), true);
  }
  RunWideFigures figures;
  EXPECT_EQ(store.Settle(&figures), ERR_NO_MEMORY);
  EXPECT_EQ(store.Failure().status, ERR_NO_MEMORY);
  EXPECT_EQ(store.Add(Entry("later.pdf", 10, 2048), true), ERR_NO_MEMORY);
}

// Attachments below the minimum are counted but kept nowhere; the rest are
// kept once each, whichever thread counted them.
TEST_F(NamedStoreTest, KeepsEachDistinctAttachmentOnce) {
  XAROMinimum = 1000;
  NamedStore store(false);
  store.BeginDatabase({"a.qdx", 100, 1, 1});
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000; ++i) {
      const uint32_t size = i % 10 == 0 ? 999 : 1000 + i;
      ASSERT_EQ(store.Add(Entry("f" + std::to_string(i), static_cast<uint32_t>(i), size), round == 0),
                NOERROR);
    }
  }
  ListHeader database{};
  database.analyzed = 1;
  store.EndDatabase(database);
  RunWideFigures figures;
  ASSERT_EQ(store.Settle(&figures), NOERROR);
  EXPECT_EQ(figures.attachments, 15000u);
  EXPECT_EQ(figures.counted, 13500u);
  EXPECT_EQ(figures.distinct, 4500u);
  EXPECT_EQ(VisitedNames(store).size(), 4500u);
}

// A large walk's order is put together on the worker and the run's thread:
// it is the order a walk on one thread gives, equal keys in both halves
// included.
TEST_F(NamedStoreTest, WalkSharedWithTheWorkerKeepsTheOrder) {
  XAROMinimum = 0;
  NamedStore one(false);
  NamedStore shared(false);
  for (NamedStore* store : {&one, &shared}) {
    store->BeginDatabase({"a.qdx", 100, 1, 1});
    for (int i = 0; i < 150000; ++i) {
      AttachmentEntry entry = Entry("n" + std::to_string(i), 10, 2048);
      entry.key = static_cast<uint32_t>(i % 97) * 0x01010101u;
      ASSERT_EQ(store->Add(entry, true), NOERROR);
      if (i % 3 == 0) {
        ASSERT_EQ(store->Add(entry, false), NOERROR);
      }
    }
    ListHeader database{};
    database.analyzed = 1;
    store->EndDatabase(database);
    RunWideFigures figures;
    ASSERT_EQ(store->Settle(&figures), NOERROR);
  }
  std::vector<std::pair<std::string, uint32_t>> walked;
  one.Visit([&walked](const AttachmentNode& node) { walked.emplace_back(node.name, node.refCount); });
  std::vector<std::pair<std::string, uint32_t>> walkedShared;
  ASSERT_TRUE(shared.VisitOnTwoThreads([&walkedShared](const TwoThreadWalk& walk) {
    walk.visitRange(0, walk.size, [&walkedShared](const AttachmentNode& node) {
      walkedShared.emplace_back(node.name, node.refCount);
    });
  }));
  ASSERT_EQ(walked.size(), 150000u);
  EXPECT_TRUE(walked == walkedShared);
}

}  // namespace
}  // namespace xaroest_test
