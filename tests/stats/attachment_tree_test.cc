/*
 * Checks attachment accounting in the run-wide block AllDbList and the per-database block DbList,
 * each a ListHeader whose counters and tree are filled by AddEntry or bt_insert and read through
 * bt_count, bt_inorder and Walk. An attachment repeats only when key, name, name length, file size
 * and stored size all match; the compression type is not compared. The walk gives each distinct
 * attachment once, by ascending unsigned key and, among equal keys, the latest first occurrence
 * first, whichever way the tree sorts. NextDatabase empties the per-database block while the
 * run-wide block keeps growing.
 */
#include "core/stats/attachment_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/stats/attachment_tree_storage.h"
#include "core/stats/histogram.h"
#include "tests/report/report_test_support.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

// One walked record as the tests compare it; compressionType is the value kept from the first
// occurrence.
struct Stored {
  std::string name;
  uint32_t key;
  uint32_t refCount;
  uint16_t compressionType;
  bool operator==(const Stored&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << s.name << "/" << s.key << "x" << s.refCount;
}

// The block's distinct attachments in walk order.
std::vector<Stored> Walk(ListHeader* list) {
  std::vector<Stored> seen;
  // A block with nothing counted has no tree, so the walk is skipped instead of being made on a
  // null root.
  if (list->root == nullptr) return seen;
  list->root->ForEachInWalkOrder([&seen](const AttachmentNode& node) {
    // The stored name must end exactly at nameBytes, so a name whose terminator sits elsewhere
    // fails here.
    EXPECT_EQ(std::strlen(node.name), node.nameBytes);
    seen.push_back({node.name, node.key, node.refCount, node.compressionType});
  });
  return seen;
}

// Rules every block keeps: stored kilobytes split into duplicate and unique parts, one record per
// distinct attachment (counted minus duplicates), and record reference counts summing to the
// counted additions.
void ExpectBlockInvariants(ListHeader* list) {
  EXPECT_EQ(list->storedKB, list->dupStoredKB + list->uniqueStoredKB);
  EXPECT_EQ(bt_count(list), list->numCounted - list->numDups);
  uint32_t references = 0;
  for (const Stored& s : Walk(list)) references += s.refCount;
  EXPECT_EQ(references, list->numCounted);
}

class AccountingTest : public ReportTest {
 protected:
  // As the named store and the scan hand over one attachment: the run-wide
  // block (classified in the histogram) first, then the database.
  void AddToBoth(const AttachmentEntry& entry) {
    // Only the run-wide addition passes the histogram, so each addition is classified once
    // although it goes into two blocks.
    ASSERT_EQ(AddEntry(&AllDbList, &entry, &histogram_), 0);
    ASSERT_EQ(AddEntry(&DbList, &entry, nullptr), 0);
  }
  static void NextDatabase() {
    // bt_destroy frees the tree but keeps the counters (see EmptyBlockWalksNothingAndHasNoTree),
    // so InitializeListHeader must follow for the next database to start from zero.
    bt_destroy(&DbList);
    InitializeListHeader(&DbList);
  }
  uint32_t HistogramCount() const {
    uint32_t count = 0;
    for (const BucketCounts& bucket : histogram_) count += bucket.count;
    return count;
  }

  HistogramCounts histogram_{};
};

TEST_F(AccountingTest, SameFileTwiceInOneDatabaseIsADuplicateInBothBlocks) {
  // The expected key 20010 is the file size 20000 plus the 10 name bytes, as every default key in
  // these tests is made; 5120 stored bytes count as 5 KB.
  const AttachmentEntry report = Entry("report.doc", 20000, 5120);
  AddToBoth(report);
  AddToBoth(report);

  for (ListHeader* list : {&AllDbList, &DbList}) {
    EXPECT_EQ(list->numFiles, 2u);
    EXPECT_EQ(list->numCounted, 2u);
    EXPECT_EQ(list->numDups, 1u);
    // Two additions of 5 KB: 10 KB stored, of which the repeat's 5 KB is duplicate.
    EXPECT_EQ(list->storedKB, 10u);
    EXPECT_EQ(list->dupStoredKB, 5u);
    EXPECT_EQ(list->uniqueStoredKB, 5u);
    EXPECT_EQ(list->perCompression[1], 2u);
    EXPECT_EQ(Walk(list), (std::vector<Stored>{{"report.doc", 20010, 2, 1}}));
  }
  // Classified once per addition, from the run-wide block only.
  EXPECT_EQ(histogram_[1].count, 2u);
  EXPECT_EQ(histogram_[1].sizeKB, 10u);
  EXPECT_EQ(histogram_[1].uniqueKB, 5u);
  EXPECT_EQ(HistogramCount(), 2u);
}

TEST_F(AccountingTest, SameFileInTwoDatabasesIsADuplicateOnlyRunWide) {
  const AttachmentEntry report = Entry("report.doc", 20000, 5120);
  AddToBoth(report);
  // The per-database block no longer holds the first copy, so only AllDbList sees the repeat.
  NextDatabase();
  AddToBoth(report);

  EXPECT_EQ(DbList.numDups, 0u);
  EXPECT_EQ(DbList.uniqueStoredKB, 5u);
  EXPECT_EQ(AllDbList.numDups, 1u);
  EXPECT_EQ(AllDbList.dupStoredKB, 5u);
  EXPECT_EQ(Walk(&AllDbList),
            (std::vector<Stored>{{"report.doc", 20010, 2, 1}}));
}

TEST_F(AccountingTest, AllFiveIdentityFieldsMustMatch) {
  struct Case {
    const char* change;
    void (*apply)(AttachmentEntry*);
    int wantNew;
  };
  // Only the compression type can change and still give a repeat; the name compare is
  // case-sensitive, and "name cut short" keeps nameLength 10 while the name's bytes stop at 9.
  const Case kCases[] = {
      {"nothing", [](AttachmentEntry*) {}, 0},
      {"compression type only",
       [](AttachmentEntry* e) { e->compressionType = 3; }, 0},
      {"name, same content",
       [](AttachmentEntry* e) { std::memcpy(e->name, "rEport.doc", 10); }, 1},
      {"letter case of the name",
       [](AttachmentEntry* e) { std::memcpy(e->name, "REPORT.DOC", 10); }, 1},
      {"stored size", [](AttachmentEntry* e) { e->storedSize += 1; }, 1},
      {"key", [](AttachmentEntry* e) { e->key += 1; }, 1},
      {"stored name length", [](AttachmentEntry* e) { e->nameLength += 1; }, 1},
      {"file size", [](AttachmentEntry* e) { e->fileSize += 1; }, 1},
      {"name cut short", [](AttachmentEntry* e) { e->name[9] = '\0'; }, 1},
  };
  for (const Case& c : kCases) {
    // Each case starts from an empty block so that no earlier case's record can match.
    NextDatabase();
    const AttachmentEntry first = Entry("report.doc", 20000, 5120);
    AttachmentEntry second = first;
    c.apply(&second);
    ASSERT_EQ(bt_insert(&DbList, &first), 1) << c.change;
    EXPECT_EQ(bt_insert(&DbList, &second), c.wantNew) << c.change;
    EXPECT_EQ(bt_count(&DbList), c.wantNew == 1 ? 2u : 1u) << c.change;
  }
}

// A record keeps the key and the name length only where they are not the
// usual ones (the key derived from the name length and the file size, the
// name length the name's own bytes): each shape must come back whole, be
// found again, and differ from the others.
TEST_F(AccountingTest, UnusualKeysAndNameLengthsComeBackExactly) {
  struct Shape {
    const char* what;
    uint32_t key;
    uint32_t nameLength;
    uint32_t fileSize;
    std::string name;
  };
  const std::string longest(kAttachmentNameMax, 'x');
  // "key derived by wrapping": 4294967290 plus 10 name bytes wraps past 2^32 to 4; the empty
  // name's key is just its file size.
  const std::vector<Shape> shapes = {
      {"usual", 20010, 10, 20000, "report.doc"},
      {"key of its own", 7, 10, 20000, "report.doc"},
      {"name length of its own", 20300, 300, 20000, "report.doc"},
      {"both of their own", 99, 300, 20000, "report.doc"},
      {"key derived by wrapping", 4, 10, 4294967290u, "report.doc"},
      {"empty name", 20000, 0, 20000, ""},
      {"name cut at its longest", 20000 + 400, 400, 20000, longest},
      {"longest name whole", 20000 + kAttachmentNameMax, kAttachmentNameMax, 20000, longest},
  };
  // Entry derives the key and name length itself; overriding both afterwards gives the unusual
  // shapes.
  auto entryOf = [](const Shape& shape) {
    AttachmentEntry entry = Entry(shape.name, shape.fileSize, 5120);
    entry.key = shape.key;
    entry.nameLength = shape.nameLength;
    return entry;
  };
  for (const Shape& shape : shapes) {
    const AttachmentEntry entry = entryOf(shape);
    // Every shape is new on its first insert, so none is taken for another.
    ASSERT_EQ(bt_insert(&DbList, &entry), 1) << shape.what;
  }
  for (const Shape& shape : shapes) {
    const AttachmentEntry entry = entryOf(shape);
    // Each shape is found again, leaving a reference count of 2 on every record.
    EXPECT_EQ(bt_insert(&DbList, &entry), 0) << shape.what;
  }
  std::vector<Shape> walked;
  bt_inorder(&DbList, WalkScope::kEvery, [&walked](const AttachmentNode& node) {
    EXPECT_EQ(node.refCount, 2u) << node.name;
    // The name is read by nameBytes, not nameLength, since the two differ for shapes with a name
    // length of their own.
    walked.push_back({"", node.key, node.nameLength, node.fileSize, std::string(node.name, node.nameBytes)});
  });
  ASSERT_EQ(walked.size(), shapes.size());
  // Order is not checked here, only that each shape comes back with all four fields.
  for (const Shape& shape : shapes) {
    const bool found = std::any_of(walked.begin(), walked.end(), [&shape](const Shape& w) {
      return w.key == shape.key && w.nameLength == shape.nameLength &&
             w.fileSize == shape.fileSize && w.name == shape.name;
    });
    EXPECT_TRUE(found) << shape.what;
  }
}

TEST_F(AccountingTest, RepeatKeepsTheFirstOccurrencesFields) {
  AttachmentEntry first = Entry("a.pdf", 100, 2048, 0);
  AttachmentEntry again = first;
  again.compressionType = 2;
  AddToBoth(first);
  AddToBoth(again);
  // The record keeps type 0 from the first addition, while perCompression counts each addition
  // under its own type: one in slot 0, one in slot 2.
  EXPECT_EQ(Walk(&DbList), (std::vector<Stored>{{"a.pdf", 105, 2, 0}}));
  EXPECT_EQ(DbList.perCompression[0], 1u);
  EXPECT_EQ(DbList.perCompression[2], 1u);
}

TEST_F(AccountingTest, WalkIsByUnsignedKeyAndLatestFirstAmongEqualKeys) {
  struct Add {
    const char* name;
    uint32_t key;
  };
  const Add kAdds[] = {
      {"b1", 500}, {"top", 0xffffffffu},  {"b2", 500},
      {"low", 0},  {"mid+", 0x80000000u}, {"mid", 0x7fffffffu},
      {"b3", 500}, {"b1", 500},           {"low2", 0},
  };
  for (const Add& add : kAdds) {
    AttachmentEntry entry = Entry(add.name, 1, 4096);
    entry.key = add.key;
    AddToBoth(entry);
  }
  // Keys compare unsigned, so 0x80000000 walks after 0x7fffffff and 0xffffffff last; among keys of
  // 500 the latest first occurrence leads, and b1's repeat raises its count to 2 without moving it
  // ahead of b3 and b2.
  const std::vector<Stored> want = {
      {"low2", 0, 1, 1},           {"low", 0, 1, 1},
      {"b3", 500, 1, 1},           {"b2", 500, 1, 1},
      {"b1", 500, 2, 1},           {"mid", 0x7fffffffu, 1, 1},
      {"mid+", 0x80000000u, 1, 1}, {"top", 0xffffffffu, 1, 1},
  };
  EXPECT_EQ(Walk(&DbList), want);
  EXPECT_EQ(Walk(&AllDbList), want);
}

TEST_F(AccountingTest, RepeatsAreStillFoundAfterAWalk) {
  for (uint32_t i = 0; i < 100; ++i) {
    AddToBoth(Entry("f" + std::to_string(i), i, 1024 * i));
  }
  // A walk between the additions and the repeats checks that walking leaves every record findable.
  bt_inorder(&DbList, WalkScope::kEvery, [](const AttachmentNode&) {});
  for (uint32_t i = 0; i < 100; ++i) {
    AttachmentEntry entry = Entry("f" + std::to_string(i), i, 1024 * i);
    EXPECT_EQ(bt_insert(&DbList, &entry), 0) << i;
  }
  AttachmentEntry late = Entry("late", 7, 1024);
  // "late" has key 11, the same as f9 (9 plus 2 name bytes), so it must be told apart by its other
  // fields.
  EXPECT_EQ(bt_insert(&DbList, &late), 1);
  EXPECT_EQ(bt_count(&DbList), 101u);
  ExpectBlockInvariants(&DbList);
}

TEST_F(AccountingTest, CompressionTypeAboveThreeHasNoSlot) {
  // 10 plus 7 name bytes gives key 17; 3069 bytes round down to 2 KB; type 9 has no perCompression
  // slot, yet the file is still counted.
  AddToBoth(Entry("odd.bin", 10, 3069, 9));
  EXPECT_EQ(DbList.numFiles, 1u);
  EXPECT_EQ(DbList.numCounted, 1u);
  EXPECT_EQ(DbList.storedKB, 2u);
  for (uint32_t slot : DbList.perCompression) EXPECT_EQ(slot, 0u);
  EXPECT_EQ(Walk(&DbList), (std::vector<Stored>{{"odd.bin", 17, 1, 9}}));
}

TEST_F(AccountingTest, SmallAttachmentCountsWithoutKilobytes) {
  // 1023 bytes are under one kilobyte: both are counted and land in histogram bucket 0 while
  // adding no kilobytes.
  AddToBoth(Entry("tiny.txt", 2000, 1023));
  AddToBoth(Entry("tiny2.txt", 2000, 1023));
  EXPECT_EQ(AllDbList.numCounted, 2u);
  EXPECT_EQ(AllDbList.storedKB, 0u);
  EXPECT_EQ(histogram_[0].count, 2u);
  EXPECT_EQ(histogram_[0].sizeKB, 0u);
}

TEST_F(AccountingTest, BelowTheMinimumIsCountedAsFoundOnly) {
  // Both sizes of this attachment are under 2048, so it counts as found and by compression type,
  // but is not counted, kept in the tree or classified.
  XAROMinimum = 2048;
  AddToBoth(Entry("small.txt", 100, 2047, 2));
  EXPECT_EQ(AllDbList.numFiles, 1u);
  EXPECT_EQ(AllDbList.perCompression[2], 1u);
  EXPECT_EQ(AllDbList.numCounted, 0u);
  EXPECT_EQ(AllDbList.root, nullptr);
  EXPECT_EQ(HistogramCount(), 0u);
}

TEST_F(AccountingTest, EmptyBlockWalksNothingAndHasNoTree) {
  int visits = 0;
  bt_inorder(&DbList, WalkScope::kEvery,
             [&visits](const AttachmentNode&) { ++visits; });
  EXPECT_EQ(visits, 0);
  // Destroying a block with no tree, or destroying it twice, leaves root null.
  bt_destroy(&DbList);
  EXPECT_EQ(DbList.root, nullptr);
  AddToBoth(Entry("a", 1, 1));
  bt_destroy(&DbList);
  EXPECT_EQ(DbList.root, nullptr);
  bt_destroy(&DbList);
  EXPECT_EQ(DbList.root, nullptr);
  EXPECT_EQ(DbList.numCounted, 1u);  // counts outlive the tree
}

TEST_F(AccountingTest, AttachmentThatCannotBeStoredCountsAsNewEachTime) {
  const AttachmentEntry entry = Entry("big.iso", 1000, 4096);
  // While storage fails each insert still counts the attachment as unique but keeps no record, so
  // the repeat is not found: two new results, no duplicates, 4 KB twice in uniqueStoredKB.
  SetAttachmentStorageFailureForTesting(true);
  EXPECT_EQ(bt_insert(&DbList, &entry), 1);
  EXPECT_EQ(bt_insert(&DbList, &entry), 1);
  SetAttachmentStorageFailureForTesting(false);
  EXPECT_EQ(DbList.numCounted, 2u);
  EXPECT_EQ(DbList.numDups, 0u);
  EXPECT_EQ(DbList.uniqueStoredKB, 8u);
  EXPECT_EQ(DbList.root, nullptr);

  // With storage back the first insert is new again, as nothing was kept; the walk's count of 2
  // covers only these two inserts.
  EXPECT_EQ(bt_insert(&DbList, &entry), 1);
  EXPECT_EQ(bt_insert(&DbList, &entry), 0);
  EXPECT_EQ(Walk(&DbList), (std::vector<Stored>{{"big.iso", 1007, 2, 1}}));
}

TEST_F(AccountingTest, LongestNameIsStoredWhole) {
  const std::string name(kAttachmentNameMax, 'n');
  AddToBoth(Entry(name, 1, 1024));
  AddToBoth(Entry(name, 1, 1024));
  ASSERT_EQ(Walk(&DbList).size(), 1u);
  EXPECT_EQ(Walk(&DbList)[0].name, name);
  EXPECT_EQ(DbList.numDups, 1u);
}

// Keys arriving in order made the longest chains of an unbalanced tree.
TEST_F(AccountingTest, KeysInOrderKeepEveryCountAndTheWalkOrder) {
  constexpr uint32_t kEach = 100000;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kEach; ++i) {
      // "up" keys rise from 2 to 100001 (i plus 2 name bytes) and "down" keys fall from 300004 to
      // 200005, so each pass adds keys in strictly rising and falling order; the second pass
      // repeats every one.
      AddToBoth(Entry("up", i, 1024));
      AddToBoth(Entry("down", 3 * kEach - i, 2048));
    }
  }
  // Four additions per i give 400000 counted, half repeats; unique storage is 1 KB per "up" plus 2
  // KB per "down", 300000 KB.
  EXPECT_EQ(AllDbList.numCounted, 4 * kEach);
  EXPECT_EQ(AllDbList.numDups, 2 * kEach);
  EXPECT_EQ(AllDbList.uniqueStoredKB, 3 * kEach);
  const std::vector<Stored> walked = Walk(&AllDbList);
  ASSERT_EQ(walked.size(), 2 * kEach);
  EXPECT_TRUE(std::is_sorted(
      walked.begin(), walked.end(),
      [](const Stored& a, const Stored& b) { return a.key < b.key; }));
  ExpectBlockInvariants(&AllDbList);
  bt_destroy(&AllDbList);
  EXPECT_EQ(AllDbList.root, nullptr);
}

// Against a plain model: one record per identity with its count and the
// order of its first occurrence.
TEST_F(AccountingTest, MatchesAModelOverRandomAdditions) {
  // A fixed seed keeps the additions, and any failure, repeatable.
  std::mt19937 random(20240607);
  using Identity = std::tuple<uint32_t, std::string, uint32_t, uint32_t>;
  struct Expected {
    uint32_t refCount;
    uint32_t sequence;
  };
  std::map<Identity, Expected> model;
  uint32_t sequence = 0;
  // About 4700 distinct attachments: every kind of storage chunk is used.
  for (int i = 0; i < 30000; ++i) {
    // 200 names, 8 file sizes and 3 stored sizes allow at most 4800 identities.
    const std::string name = "f" + std::to_string(random() % 200);
    const uint32_t fileSize = random() % 8;  // many equal keys
    const uint32_t storedSize = 1024 * (random() % 3);
    AttachmentEntry entry = Entry(name, fileSize, storedSize, random() % 5);
    const bool isNew = bt_insert(&DbList, &entry) == 1;
    // The name length is left out of the identity since Entry derives it from the name; a new
    // identity takes the next sequence number, and the insert's new result must agree.
    auto [it, inserted] = model.try_emplace(
        {entry.key, name, fileSize, storedSize}, Expected{0, sequence});
    if (inserted) ++sequence;
    it->second.refCount += 1;
    ASSERT_EQ(isNew, inserted) << i;
  }

  std::vector<std::pair<Expected, Stored>> expected;
  for (const auto& [identity, e] : model) {
    expected.push_back(
        {e, {std::get<1>(identity), std::get<0>(identity), e.refCount, 0}});
  }
  // Expected order: ascending key, then the latest first occurrence first.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    if (a.second.key != b.second.key) return a.second.key < b.second.key;
    return a.first.sequence > b.first.sequence;
  });
  std::vector<Stored> walked = Walk(&DbList);
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    // The compression type is random per addition and not tracked by the model, so it is blanked
    // before comparing.
    walked[i].compressionType = 0;
    EXPECT_EQ(walked[i], expected[i].second) << i;
  }
  ExpectBlockInvariants(&DbList);
}

// The walk sorts by one of several means, chosen by the tree's size, by the
// room its index has to spare, by the order the keys came in and by the
// memory it can borrow; each must give the same order.
// The walk's order put together on a second thread and this one, as the
// named store's worker shares it.
std::vector<std::pair<uint32_t, std::string>> WalkOnTwoThreads(AttachmentTree* tree) {
  // Runs half 0 on a new thread and half 1 on this one, returning only after both have finished.
  const ShareHalves share = [](void (*work)(int, void*), void* context) {
    std::thread second(work, 0, context);
    work(1, context);
    second.join();
  };
  std::vector<std::pair<uint32_t, std::string>> walked;
  // BeginWalk sorts, handing its halves to share, and returns how many records there are;
  // VisitWalkRange over 0 to count reads that order, and EndWalk closes the walk.
  const size_t count = tree->BeginWalk(&share);
  tree->VisitWalkRange(0, count, [&walked](const AttachmentNode& node) {
    walked.emplace_back(node.key, node.name);
  });
  tree->EndWalk();
  return walked;
}

TEST_F(AccountingTest, WalkOrderIsTheSameWhicheverWayItIsSorted) {
  struct Case {
    const char* what;
    uint32_t distinct;
    bool keysAscending;
    bool noMemoryToBorrow;
    bool onTwoThreads = false;
  };
  // An index of 256 slots holds 97 to 192 attachments.
  const Case kCases[] = {
      {"a few: compared", 40, false, false},
      {"room to spare in the index", 110, false, false},
      {"a borrowed block", 150, false, false},
      {"nothing to borrow: in place", 150, false, true},
      {"large, digits in every byte", 70000, false, false},
      {"keys already ascending", 5000, true, false},
      // Equal keys fall in both halves, and the records in many chunks.
      {"large, on two threads", 200000, false, false, true},
      {"large, on two threads, nothing to borrow", 200000, false, true, true},
      {"large, on two threads, keys already ascending", 200000, true, false, true},
      {"too few for two threads", 1000, false, false, true},
  };
  for (const Case& c : kCases) {
    AttachmentTree tree;
    // Seeded by the size so each case is repeatable; unordered keys are one of 64 multiples of
    // 0x04030201, the largest 63 × 0x04030201 = 0xFCBD7E3F, while ascending keys are 0x01000000 +
    // 3i.
    std::mt19937 random(c.distinct);
    struct Added {
      uint32_t key;
      uint32_t sequence;
      std::string name;
    };
    std::vector<Added> added;
    for (uint32_t i = 0; i < c.distinct; ++i) {
      AttachmentEntry entry = Entry("w" + std::to_string(i), i, 2048);
      // Many equal keys, spread over all four bytes of the key.
      entry.key = c.keysAscending ? 0x01000000u + 3 * i
                                  : (random() % 64) * 0x04030201u;
      // The hash is computed by the caller and passed to Add; a null result means the attachment
      // was not stored.
      ASSERT_NE(tree.Add(entry, AttachmentTree::Hash(entry)), nullptr)
          << c.what << " " << i;
      added.push_back({entry.key, i, entry.name});
    }
    std::sort(added.begin(), added.end(), [](const Added& a, const Added& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.sequence > b.sequence;
    });
    std::vector<std::pair<uint32_t, std::string>> walked;
    // Storage failure is switched on only around the walk, so the additions succeed and only the
    // walk's borrowing fails.
    SetAttachmentStorageFailureForTesting(c.noMemoryToBorrow);
    if (c.onTwoThreads) {
      walked = WalkOnTwoThreads(&tree);
    } else {
      tree.ForEachInWalkOrder([&walked](const AttachmentNode& node) {
        walked.emplace_back(node.key, node.name);
      });
    }
    SetAttachmentStorageFailureForTesting(false);
    ASSERT_EQ(walked.size(), added.size()) << c.what;
    for (size_t i = 0; i < walked.size(); ++i) {
      ASSERT_EQ(walked[i].first, added[i].key) << c.what << " " << i;
      ASSERT_EQ(walked[i].second, added[i].name) << c.what << " " << i;
    }
  }
}

// A large tree writes each new attachment into its index a few additions
// later; a repeat that comes before then must still be found, and so must
// every repeat after a walk.
TEST_F(AccountingTest, RepeatsRightAfterTheFirstOccurrenceAreFoundInALargeTree) {
  constexpr uint32_t kDistinct = 120000;
  constexpr uint32_t kFurthestBack = 17;
  // Keys are i % 1000 plus the name length, so many records share a key.
  auto entryAt = [](uint32_t i) {
    return Entry("late-" + std::to_string(i), i % 1000, 1024);
  };
  for (uint32_t i = 0; i < kDistinct; ++i) {
    const AttachmentEntry first = entryAt(i);
    ASSERT_EQ(bt_insert(&AllDbList, &first), 1) << i;
    // i - i % 17 is the first index of i's group of 17, so a repeat reaches back 0 to 16
    // additions; for i = 40 it repeats entry 34.
    const AttachmentEntry earlier = entryAt(i - i % kFurthestBack);
    ASSERT_EQ(bt_insert(&AllDbList, &earlier), 0) << i;
  }
  bt_inorder(&AllDbList, WalkScope::kEvery, [](const AttachmentNode&) {});
  // After the walk, every seventh attachment is repeated and must still be found.
  for (uint32_t i = 0; i < kDistinct; i += 7) {
    const AttachmentEntry again = entryAt(i);
    ASSERT_EQ(bt_insert(&AllDbList, &again), 0) << i;
  }
  // Index 120000 was never added, so it is new and brings the count to 120001.
  const AttachmentEntry fresh = entryAt(kDistinct);
  EXPECT_EQ(bt_insert(&AllDbList, &fresh), 1);
  EXPECT_EQ(bt_count(&AllDbList), kDistinct + 1);
  ExpectBlockInvariants(&AllDbList);
}

// Names are hashed in pieces of several sizes; a difference in any single
// byte, at any length, makes another attachment.
TEST_F(AccountingTest, NamesDifferingInAnyOneByteAreDistinct) {
  const size_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33,
                             100, kAttachmentNameMax};
  for (size_t length : kLengths) {
    NextDatabase();
    std::vector<AttachmentEntry> entries;
    const std::string base(length, 'a');
    // The base name plus one per position changed to 'b': length + 1 names of one length and one
    // key, told apart by their bytes alone.
    entries.push_back(Entry(base, 1, 1024));
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      AttachmentEntry entry = Entry(changed, 1, 1024);
      entry.key = entries[0].key;  // only the name differs
      entries.push_back(entry);
    }
    for (const AttachmentEntry& entry : entries) {
      EXPECT_EQ(bt_insert(&DbList, &entry), 1) << length << " " << entry.name;
    }
    for (const AttachmentEntry& entry : entries) {
      EXPECT_EQ(bt_insert(&DbList, &entry), 0) << length << " " << entry.name;
    }
    EXPECT_EQ(bt_count(&DbList), length + 1) << length;
  }
}

// The storage of a freed tree may serve the next one; the next database
// still starts with none of the previous one's attachments.
TEST_F(AccountingTest, NextDatabaseHoldsNothingOfTheFreedOne) {
  // A small and a large previous database; afterwards p1 (key 1 plus 2 name bytes, 3) is new again
  // and walks before q (5 plus 1, 6).
  for (uint32_t previous : {500u, 60000u}) {
    for (uint32_t i = 0; i < previous; ++i) {
      AddToBoth(Entry("p" + std::to_string(i), i, 1024));
    }
    NextDatabase();
    const AttachmentEntry again = Entry("p1", 1, 1024);
    const AttachmentEntry other = Entry("q", 5, 1024);
    EXPECT_EQ(bt_insert(&DbList, &again), 1) << previous;
    EXPECT_EQ(bt_insert(&DbList, &other), 1) << previous;
    EXPECT_EQ(bt_insert(&DbList, &again), 0) << previous;
    EXPECT_EQ(Walk(&DbList),
              (std::vector<Stored>{{"p1", 3, 2, 1}, {"q", 6, 1, 1}}))
        << previous;
    // Empties the block again so the next pass fills a fresh database.
    NextDatabase();
  }
}

}  // namespace
}  // namespace xaroest_test
