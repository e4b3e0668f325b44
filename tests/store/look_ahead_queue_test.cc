/*
 * Checks that attachments fed through a LookAheadQueue end in the same block as AddEntry gives
 * when called on each attachment directly. For each list of entries, one header is filled by
 * AddEntry and the other by the queue's Add calls on hashed entries, followed by Drain. The two
 * headers' counters, per-compression tallies, in-order walks and histograms are then compared. The
 * fixture keeps both trees and histograms and saves XAROMinimum when it is built, so TearDown can
 * free the trees and restore the global.
 */
#include "core/store/look_ahead_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"
#include "core/stats/histogram.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

// One walked node's fields as plain values; the defaulted == lets whole walks be compared as
// vectors.
struct Row {
  std::string name;
  uint32_t key, fileSize, storedSize, refCount;
  uint16_t compressionType;
  bool operator==(const Row&) const = default;
};

std::vector<Row> Walk(ListHeader* list) {
  std::vector<Row> rows;
  bt_inorder(list, WalkScope::kEvery, [&rows](const AttachmentNode& node) {
    // The name is built from nameBytes rather than read up to a terminator.
    rows.push_back({std::string(node.name, node.nameBytes), node.key, node.fileSize,
                    node.storedSize, node.refCount, node.compressionType});
  });
  return rows;
}

void ExpectSameBlocks(ListHeader* direct, ListHeader* queued) {
  EXPECT_EQ(queued->numFiles, direct->numFiles);
  EXPECT_EQ(queued->numCounted, direct->numCounted);
  EXPECT_EQ(queued->numDups, direct->numDups);
  EXPECT_EQ(queued->storedKB, direct->storedKB);
  EXPECT_EQ(queued->dupStoredKB, direct->dupStoredKB);
  EXPECT_EQ(queued->uniqueStoredKB, direct->uniqueStoredKB);
  for (int type = 0; type < kCompressionTypes; ++type) {
    EXPECT_EQ(queued->perCompression[type], direct->perCompression[type]);
  }
  // Same counters are not enough: the walk also checks every stored node, its refCount and the
  // in-order position.
  EXPECT_EQ(Walk(queued), Walk(direct));
}

class LookAheadQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    bt_destroy(&direct_);
    bt_destroy(&queued_);
    XAROMinimum = minimumBefore_;
  }

  // Counts `entries` straight into one block and through a queue into the
  // other; both must end the same.
  void CountBothWays(const std::vector<AttachmentEntry>& entries) {
    // A fresh queue for each call, writing into queued_ and its histogram; the comparison comes
    // only after Drain.
    LookAheadQueue queue(&queued_, &queuedHistogram_);
    for (const AttachmentEntry& entry : entries) {
      ASSERT_EQ(AddEntry(&direct_, &entry, &directHistogram_), NOERROR);
      ASSERT_EQ(queue.Add(AttachmentTree::Hash(entry), entry.compressionType, entry.refCount),
                NOERROR);
    }
    ASSERT_EQ(queue.Drain(), NOERROR);
    ASSERT_EQ(queue.Drain(), NOERROR) << "a drained queue drains again as a no-op";
    ExpectSameBlocks(&direct_, &queued_);
    EXPECT_EQ(queuedHistogram_, directHistogram_);
  }

  // Initialised when the fixture is built, before a test changes XAROMinimum, so TearDown puts
  // back the value from before.
  const uint32_t minimumBefore_ = XAROMinimum;
  ListHeader direct_{};
  ListHeader queued_{};
  HistogramCounts directHistogram_{};
  HistogramCounts queuedHistogram_{};
};

// Repeats at every distance from the one before (inside the queue's length
// and beyond it), equal keys, names of every length up to the longest, and
// attachments below the minimum among them; the largest case grows the
// tree past the size at which its index gets a filter.
TEST_F(LookAheadQueueTest, CountsExactlyAsAddEntryInArrivalOrder) {
  // Stored sizes are drawn from 50 to 100049, so some fall below this minimum.
  XAROMinimum = 100;
  for (const size_t count : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17},
                             size_t{40}, size_t{5000}, size_t{400000}}) {
    SCOPED_TRACE(count);
    // Trees left from the previous count are freed before the headers are set up again.
    bt_destroy(&direct_);
    bt_destroy(&queued_);
    InitializeListHeader(&direct_);
    InitializeListHeader(&queued_);
    directHistogram_ = {};
    queuedHistogram_ = {};
    std::mt19937 random(static_cast<uint32_t>(count));
    std::vector<AttachmentEntry> entries;
    for (size_t i = 0; i < count; ++i) {
      if (!entries.empty() && random() % 4 == 0) {
        // A repeat copies one of the last 40 entries at most, or of all of them while fewer exist.
        AttachmentEntry again = entries[entries.size() - 1 - random() % std::min<size_t>(entries.size(), 40)];
        again.compressionType = static_cast<uint16_t>(random() % 5);  // plays no part
        entries.push_back(again);
        continue;
      }
      // About one name in seven has the longest allowed length; the others are 0 to 39 bytes long.
      const size_t nameBytes = random() % 7 == 0 ? kAttachmentNameMax : random() % 40;
      std::string name(nameBytes, 'a');
      for (char& c : name) c = static_cast<char>('a' + random() % 26);
      AttachmentEntry entry = Entry(name, random() % 50, 50 + random() % 100000,
                                    static_cast<uint16_t>(random() % 5));
      // refCount is 0, 1 or 2, so the queue must pass it on rather than assume 1.
      entry.refCount = random() % 3;
      entries.push_back(entry);
    }
    CountBothWays(entries);
  }
}

}  // namespace
}  // namespace xaroest_test
