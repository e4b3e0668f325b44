// The same attachments through every run-wide store: the settled figures,
// the walk of the stores that keep names and, for a sampled run, the
// coverage tables must all be what a plain count in this test says. The
// stores share no code for these figures, so they cannot agree by
// accident.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/clickhouse/clickhouse_store.h"
#include "core/run/run_reset.h"
#include "core/stats/attachment_tree.h"
#include "core/store/fan_out_store.h"
#include "core/store/fingerprint_store.h"
#include "core/store/named_store.h"
#include "tests/clickhouse/clickhouse_test_server.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

// One database of a case: its size in kilobytes, whether it is analysed, and its attachments in
// arrival order.
struct Database {
  uint64_t sizeKB;
  bool analysed;
  std::vector<AttachmentEntry> attachments;
};

struct StoreCase {
  const char* name;
  uint32_t minimum;  // XAROMinimum for the run
  bool sampling;
  std::vector<Database> databases;
};

// An attachment's identity as the design states it, in the order the walk
// sorts by nothing but the key.
using Identity = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

// Compression type and refCount are not part of the identity, so copies that differ only in type
// are one attachment.
Identity ModelIdentityOf(const AttachmentEntry& e) {
  return {e.key, e.storedSize, e.nameLength, e.fileSize, e.name};
}

// What a store's Visit yields for one node. The defaulted == and operator<< let gtest compare
// whole walks and print a mismatch.
struct Walked {
  uint32_t key;
  std::string name;
  uint32_t nameLength;
  uint32_t fileSize;
  uint32_t storedSize;
  uint16_t compressionType;
  uint32_t refCount;
  bool operator==(const Walked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Walked& w) {
  return out << "{" << w.key << " '" << w.name << "' " << w.nameLength << " "
             << w.fileSize << " " << w.storedSize << " type " << w.compressionType
             << " x" << w.refCount << "}";
}

// The ten bounds between the buckets, in bytes. BucketOfSize moves past each bound the size
// reaches: 4096 gives bucket 1, and 1073741824 passes all ten and gives bucket 10.
constexpr uint32_t kBounds[kHistBuckets - 1] = {
    4096, 8192, 16384, 32768, 65536, 1048576, 5242880, 20971520, 104857600,
    1073741824};

int BucketOfSize(uint32_t size) {
  int bucket = 0;
  while (bucket < kHistBuckets - 1 && size >= kBounds[bucket]) ++bucket;
  return bucket;
}

// Truncates, so 1023 bytes count as 0 KB.
uint64_t KB(uint32_t bytes) { return bytes / 1024; }

// What the run-wide figures must be, counted the plain way.
struct Expected {
  RunWideFigures figures;
  std::vector<Walked> walk;
};

// Rows by size band and k.
using Table = std::map<std::pair<int, uint64_t>, CoverageRow>;

// Attachments held by no database in the count are left out. A row is keyed by size band and k,
// and adds one distinct attachment and its kilobytes.
void AddRow(Table* table, uint32_t storedSize, uint64_t k) {
  if (k == 0) return;
  CoverageRow& row = (*table)[{SizeBandOf(storedSize), k}];
  row.databases = k;
  row.distinct += 1;
  row.kilobytes += KB(storedSize);
}

BandedRows RowsOf(const Table& table) {
  BandedRows rows;
  // The map is ordered by band and then k, so each band's rows come out in ascending k.
  for (const auto& [at, row] : table) rows.band[at.first].push_back(row);
  return rows;
}

// Works out from the case alone the settled figures, the walk and, when sampling, the coverage
// tables the stores must give.
Expected Count(const StoreCase& c) {
  Expected want;
  RunWideFigures& f = want.figures;
  struct Seen {
    size_t firstMet;
    Walked walked;
    std::vector<size_t> databases;  // analysed databases holding it, in order
  };
  std::map<Identity, Seen> seen;
  size_t met = 0;
  std::vector<int> indexOf(c.databases.size(), -1);  // among the analysed
  for (size_t d = 0; d < c.databases.size(); ++d) {
    const Database& database = c.databases[d];
    // The index is the position among analysed rows; it grows only when sampling, and indexOf is
    // read only then.
    if (database.analysed) indexOf[d] = static_cast<int>(f.sample.analysed.size());
    std::map<Identity, int> inThisDatabase;
    uint64_t ownRepeatKB = 0;
    uint64_t ownDistinctKB = 0;
    for (const AttachmentEntry& e : database.attachments) {
      f.attachments += 1;
      // Every attachment counts here, even below the minimum; a type at or past kCompressionTypes
      // is not tallied.
      if (e.compressionType < kCompressionTypes) f.compression[e.compressionType] += 1;
      if (e.storedSize < c.minimum) continue;
      f.counted += 1;
      f.storedKB += KB(e.storedSize);
      BucketCounts& bucket = f.buckets[BucketOfSize(e.storedSize)];
      bucket.count += 1;
      bucket.sizeKB += KB(e.storedSize);
      (inThisDatabase[ModelIdentityOf(e)]++ == 0 ? ownDistinctKB : ownRepeatKB) += KB(e.storedSize);
      // Seen is run-wide: an identity is distinct once across all databases. The first copy's
      // fields, its compression type included, are the ones walked.
      auto [it, first] = seen.try_emplace(ModelIdentityOf(e));
      if (first) {
        it->second.firstMet = met++;
        it->second.walked = {e.key,        e.name,          e.nameLength, e.fileSize,
                             e.storedSize, e.compressionType, 0};
        f.distinct += 1;
        f.distinctKB += KB(e.storedSize);
        bucket.uniqueCount += 1;
        bucket.uniqueKB += KB(e.storedSize);
      }
      // refCount grows with every counted copy in any database, so one repeated within a database
      // counts twice.
      it->second.walked.refCount += 1;
      // Databases are visited in order, so checking the last entry records each database once.
      if (it->second.databases.empty() || it->second.databases.back() != d) {
        it->second.databases.push_back(d);
      }
    }
    if (c.sampling && database.analysed) {
      f.sample.analysed.push_back({database.sizeKB, ownRepeatKB, ownDistinctKB, {}});
    } else if (c.sampling) {
      f.sample.unanalysedDatabases += 1;
      f.sample.unanalysedKilobytes += database.sizeKB;
      f.sample.unanalysedSizes.push_back(database.sizeKB);
      f.sample.largestUnanalysed.push_back({"db", database.sizeKB});
    }
  }
  // Largest first. The stable sort keeps databases of equal size in arrival order, and the list is
  // then cut to kLargestUnanalysedKept.
  std::stable_sort(f.sample.largestUnanalysed.begin(), f.sample.largestUnanalysed.end(),
                   [](const auto& a, const auto& b) { return a.kilobytes > b.kilobytes; });
  if (f.sample.largestUnanalysed.size() > kLargestUnanalysedKept) {
    f.sample.largestUnanalysed.resize(kLargestUnanalysedKept);
  }
  std::vector<const Seen*> order;
  for (const auto& [identity, s] : seen) order.push_back(&s);
  // Ascending key; among equal keys the most recently first met first.
  std::sort(order.begin(), order.end(), [](const Seen* a, const Seen* b) {
    if (a->walked.key != b->walked.key) return a->walked.key < b->walked.key;
    // Among equal keys the identity met later comes first, e.g. the two key-4 entries of EqualKeys
    // walk "abcd" before "0123456789".
    return a->firstMet > b->firstMet;
  });
  for (const Seen* s : order) want.walk.push_back(s->walked);

  if (c.sampling) {
    Table whole;
    Table without[kSampleGroups];
    std::vector<Table> held(f.sample.analysed.size());
    for (const auto& [identity, s] : seen) {
      const uint32_t size = s.walked.storedSize;
      // k counts only analysed databases holding the identity; inGroup splits those by analysed
      // index mod kSampleGroups.
      uint64_t k = 0;
      uint64_t inGroup[kSampleGroups] = {};
      for (size_t d : s.databases) {
        if (indexOf[d] < 0) continue;
        k += 1;
        inGroup[indexOf[d] % kSampleGroups] += 1;
      }
      AddRow(&whole, size, k);
      for (size_t d : s.databases) {
        // Each analysed database's held table lists the attachments it holds, each under its
        // run-wide k.
        if (indexOf[d] >= 0) AddRow(&held[static_cast<size_t>(indexOf[d])], size, k);
      }
      // The k left once one group's databases are taken out; rows reaching 0 are dropped. For
      // example, with at least two groups, an attachment held by analysed databases 0 and 1 has k
      // 2 and k 1 without group 0.
      for (int g = 0; g < kSampleGroups; ++g) AddRow(&without[g], size, k - inGroup[g]);
    }
    f.sample.coverage = RowsOf(whole);
    for (int g = 0; g < kSampleGroups; ++g) f.sample.coverageWithout[g] = RowsOf(without[g]);
    for (size_t i = 0; i < held.size(); ++i) f.sample.analysed[i].held = RowsOf(held[i]);
  }
  return want;
}

void ExpectSameFigures(const RunWideFigures& got, const RunWideFigures& want,
                       const std::string& what) {
  EXPECT_EQ(got.attachments, want.attachments) << what;
  for (int i = 0; i < kCompressionTypes; ++i) {
    EXPECT_EQ(got.compression[i], want.compression[i]) << what << " type " << i;
  }
  EXPECT_EQ(got.counted, want.counted) << what;
  EXPECT_EQ(got.storedKB, want.storedKB) << what;
  EXPECT_EQ(got.distinct, want.distinct) << what;
  EXPECT_EQ(got.distinctKB, want.distinctKB) << what;
  for (int i = 0; i < kHistBuckets; ++i) {
    EXPECT_EQ(got.buckets[i], want.buckets[i]) << what << " bucket " << i;
  }
  for (int g = 0; g < kSampleGroups; ++g) {
    EXPECT_EQ(got.sample.coverageWithout[g], want.sample.coverageWithout[g])
        << what << " without group " << g;
  }
  EXPECT_EQ(got.sample.coverage, want.sample.coverage) << what;
  EXPECT_EQ(got.sample.analysed, want.sample.analysed) << what;
  EXPECT_EQ(got.sample.unanalysedDatabases, want.sample.unanalysedDatabases) << what;
  EXPECT_EQ(got.sample.unanalysedKilobytes, want.sample.unanalysedKilobytes) << what;
  EXPECT_EQ(got.sample.unanalysedSizes, want.sample.unanalysedSizes) << what;
  // Sizes are asserted equal first so the loop indexes within both lists; entries are compared by
  // kilobytes only.
  ASSERT_EQ(got.sample.largestUnanalysed.size(), want.sample.largestUnanalysed.size()) << what;
  for (size_t i = 0; i < want.sample.largestUnanalysed.size(); ++i) {
    EXPECT_EQ(got.sample.largestUnanalysed[i].kilobytes,
              want.sample.largestUnanalysed[i].kilobytes) << what;
  }
}

// Names that differ in one byte only, at either end, and at the length
// where an entry starts to cut them.
std::vector<AttachmentEntry> AwkwardNames() {
  std::vector<AttachmentEntry> entries;
  // 257 bytes, so longName + "a" and longName + "b" differ only in byte 258 and longName + "ab"
  // only in byte 259.
  const std::string longName(257, 'L');
  for (const std::string& name :
       {std::string(""), std::string("*"), std::string("a\r\nb"),
        std::string("\x01\x1f\x7f"), std::string("r\xc3\xa9sum\xc3\xa9.pdf"),
        std::string("report.pdf"), std::string("report.pdF"), std::string("Report.pdf"),
        longName + "a", longName + "b", longName + "ab", std::string(300, 'L'),
        std::string(390, 'L')}) {
    entries.push_back(Entry(name, 5000, 4500, 1));
  }
  // The same name and size with another stored size is another attachment.
  entries.push_back(Entry("report.pdf", 5000, 4501, 1));
  // Cut names: the first 258 bytes are kept, but the stored lengths differ.
  AttachmentEntry cut = Entry(std::string(300, 'L'), 5000, 4500, 1);
  // The name stays 300 bytes but the length says 301; the key is recomputed as nameLength +
  // fileSize to follow it.
  cut.nameLength = 301;
  cut.key = cut.nameLength + cut.fileSize;
  entries.push_back(cut);
  return entries;
}

// Keys that collide: by sum, and by wrapping past 2^32.
std::vector<AttachmentEntry> EqualKeys() {
  std::vector<AttachmentEntry> entries;
  for (uint32_t i = 0; i < 40; ++i) {
    // Names of 1 to 9 bytes, each with fileSize 100 minus its length, so all forty lengths plus
    // sizes add to 100.
    const std::string name(1 + i % 9, static_cast<char>('a' + i % 26));
    entries.push_back(Entry(name, 100 - static_cast<uint32_t>(name.size()), 3000 + i, 0));
  }
  // 10 + 4294967290 wraps past 2^32 to 4, the same as "abcd", whose four bytes and fileSize 0 give
  // 4.
  entries.push_back(Entry("0123456789", 4294967290u, 7000, 2));  // key 4
  entries.push_back(Entry("abcd", 0, 7000, 2));                  // key 4
  return entries;
}

std::vector<AttachmentEntry> EdgeSizes() {
  // The two "max" entries differ only in type, so they are one attachment seen twice. 1023 bytes
  // is 0 KB, 4096 is exactly a bound, and types 7 and 65535 are unusual.
  return {Entry("zero", 0, 0, 0),         Entry("max", 4294967295u, 4294967295u, 3),
          Entry("max", 4294967295u, 4294967295u, 2),
          Entry("gig", 10, 1073741824u, 1),  Entry("under", 10, 1023, 7),
          Entry("odd", 10, 65536, 65535),     Entry("bound", 10, 4096, 3)};
}

std::vector<AttachmentEntry> Twice(std::vector<AttachmentEntry> entries) {
  std::vector<AttachmentEntry> copy = entries;
  // The copy goes on reversed, so every entry repeats within the same database, last first.
  entries.insert(entries.end(), copy.rbegin(), copy.rend());
  return entries;
}

// A server's mailboxes: a few files everyone gets, some shared by a few,
// the rest private, and repeats inside one mailbox.
std::vector<Database> Mailboxes(int count) {
  std::vector<Database> databases;
  for (int d = 0; d < count; ++d) {
    // Sizes of 1000 + 37d KB. Every database with d % 7 == 3 is unanalysed and gets no
    // attachments.
    Database database{static_cast<uint64_t>(1000 + 37 * d), d % 7 != 3, {}};
    if (!database.analysed) {
      databases.push_back(database);
      continue;
    }
    // Every analysed mailbox holds logo.png and handbook.pdf, one of four team files, and d % 5
    // files of its own.
    database.attachments.push_back(Entry("logo.png", 2000, 2100, 0));
    database.attachments.push_back(Entry("handbook.pdf", 900000, 850000, 2));
    database.attachments.push_back(Entry("team-" + std::to_string(d % 4) + ".xlsx", 50000, 30000, 1));
    for (int i = 0; i < d % 5; ++i) {
      database.attachments.push_back(
          Entry("own-" + std::to_string(d) + "-" + std::to_string(i) + ".doc",
                10000 + 1000 * i, 8000 + 999 * i, 3));
    }
    // Every third mailbox repeats its last attachment within itself: its last own file, or its
    // team file when it has none.
    if (d % 3 == 0) database.attachments.push_back(database.attachments.back());
    databases.push_back(database);
  }
  // An analysed database of size 0 with no attachments closes the list.
  databases.push_back({0, true, {}});  // analysed, with nothing in it
  return databases;
}

// Enough attachments that every partition of the fingerprint table fills
// blocks and is compacted on the way, half of them repeats.
std::vector<Database> ManyWithRepeats() {
  std::vector<Database> databases;
  for (int d = 0; d < 40; ++d) {
    Database database{static_cast<uint64_t>(5000 + d), true, {}};
    for (int i = 0; i < 6500; ++i) {
      // For even i, i and i + 1 give the same n; 6500 is even, so both copies fall in the same
      // database.
      const int n = (d * 6500 + i) / 2;  // each attachment twice, in two databases at most
      database.attachments.push_back(Entry("file-" + std::to_string(n), 3000 + n % 7000,
                                           1024 * (1 + n % 90), n % 4));
    }
    databases.push_back(std::move(database));
  }
  return databases;
}

// The "below the minimum" case sets XAROMinimum to 4096 to exercise the minimum. Only the two
// "sampled" cases build coverage tables.
std::vector<StoreCase> Cases() {
  return {
      {"many, compacted on the way", 0, false, ManyWithRepeats()},
      {"awkward names", 0, false, {{10, true, Twice(AwkwardNames())}}},
      {"equal keys", 0, false,
       {{10, true, EqualKeys()}, {20, true, EqualKeys()}}},
      {"edge sizes and types", 0, false, {{10, true, EdgeSizes()}, {5, true, EdgeSizes()}}},
      {"below the minimum", 4096, false, {{10, true, Twice(EdgeSizes())}}},
      {"sampled mailboxes", 0, true, Mailboxes(23)},
      {"sampled, a few databases", 0, true, Mailboxes(3)},
  };
}

enum class Kind {
  kNamed,
  kFingerprints,
  kCompactingFingerprints,
  kFanOut,
  kClickHouse,         // full rows, read back by name
  kClickHouseSlim,     // hashed rows
  kClickHouseClashes,  // hashed rows whose first column keeps 2 bits
};

// keepsNames says whether Visit must yield the model's walk or nothing.
struct StoreParam {
  const char* name;
  Kind kind;
  bool keepsNames;
};

std::ostream& operator<<(std::ostream& out, const StoreParam& p) { return out << p.name; }

class RunWideStoreTest : public ::testing::TestWithParam<StoreParam> {
 protected:
  void SetUp() override { ResetRun(); }
  // The clash-bits variable and XAROMinimum are cleared so they do not carry into the next test.
  void TearDown() override {
    unsetenv("XAROEST_CLICKHOUSE_TEST_CLASH_BITS");
    XAROMinimum = 0;
    ResetRun();
  }

  // A new store for each case, with that case's sampling flag.
  std::unique_ptr<RunWideStore> Make(bool sampling) {
    switch (GetParam().kind) {
      case Kind::kNamed:
        return std::make_unique<NamedStore>(sampling);
      case Kind::kFingerprints:
        return std::make_unique<FingerprintStore>(sampling);
      case Kind::kCompactingFingerprints:
        return std::make_unique<FingerprintStore>(sampling, 5000);
      case Kind::kFanOut:
        // Pairs a NamedStore and a FingerprintStore; this kind is expected to walk names.
        return std::make_unique<FanOutStore>(std::make_unique<NamedStore>(sampling),
                                             std::make_unique<FingerprintStore>(sampling));
      case Kind::kClickHouse:
      case Kind::kClickHouseSlim:
      case Kind::kClickHouseClashes: {
        // Each store makes tables of its own.
        static int made = 0;
        // The process id and a counter that grows with every store give each store its own run
        // name, set in the environment before the store is built.
        const std::string run =
            "store_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        setenv("XAROEST_CLICKHOUSE_RUN", run.c_str(), 1);
        if (GetParam().kind == Kind::kClickHouseClashes) {
          setenv("XAROEST_CLICKHOUSE_TEST_CLASH_BITS", "2", 1);
        } else {
          // Cleared for the other kinds, so a clash setting from an earlier store does not carry
          // over.
          unsetenv("XAROEST_CLICKHOUSE_TEST_CLASH_BITS");
        }
        // The second argument is true only for the full-row kind.
        return std::make_unique<ClickHouseStore>(address_, GetParam().kind == Kind::kClickHouse,
                                                 sampling);
      }
    }
    return nullptr;
  }

  std::string address_;
};

TEST_P(RunWideStoreTest, SettlesTheFiguresAPlainCountGives) {
  if (GetParam().kind == Kind::kClickHouse || GetParam().kind == Kind::kClickHouseSlim ||
      GetParam().kind == Kind::kClickHouseClashes) {
    // Only these kinds need the test server, whose address goes into address_ for Make.
    XAROEST_NEED_CLICKHOUSE(address_);
  }
  for (const StoreCase& c : Cases()) {
    // Set before the store is made and read again by Count through c.minimum, so store and model
    // use the same minimum.
    XAROMinimum = c.minimum;
    std::unique_ptr<RunWideStore> store = Make(c.sampling);
    ASSERT_EQ(store->Failure().status, NOERROR) << store->Failure().line;
    uint64_t number = 0;
    for (const Database& database : c.databases) {
      // Name, size, analysed flag and a database number counting from 1.
      store->BeginDatabase({"db", database.sizeKB, database.analysed ? 1 : 0, ++number});
      // A tree per database tells, through AddEntry, whether each entry is its first copy there;
      // that flag is what Add receives.
      ListHeader own{};
      CopyBounded(own.dbName, "db", sizeof(own.dbName));
      own.dbSizeKB = database.sizeKB;
      own.analyzed = database.analysed ? 1 : 0;
      for (const AttachmentEntry& entry : database.attachments) {
        bool first = false;
        AddEntry(&own, &entry, nullptr, &first);
        ASSERT_EQ(store->Add(entry, first), NOERROR) << c.name;
      }
      // The tree is freed before EndDatabase is given the header.
      bt_destroy(&own);
      store->EndDatabase(own);
    }
    RunWideFigures figures;
    ASSERT_EQ(store->Settle(&figures), NOERROR) << c.name << store->Failure().line;
    const Expected want = Count(c);
    ExpectSameFigures(figures, want.figures, c.name);

    std::vector<Walked> walked;
    store->Visit([&walked](const AttachmentNode& n) {
      walked.push_back({n.key, std::string(n.name, n.nameBytes), n.nameLength,
                        n.fileSize, n.storedSize, n.compressionType, n.refCount});
    });
    // Stores that keep names must walk in the model's order, equal keys included; the others must
    // visit nothing.
    if (GetParam().keepsNames) {
      EXPECT_EQ(walked, want.walk) << c.name;
    } else {
      EXPECT_TRUE(walked.empty()) << c.name;
    }
  }
}

// The last argument names each instance after its parameter, e.g.
// Stores/RunWideStoreTest.SettlesTheFiguresAPlainCountGives/Named.
INSTANTIATE_TEST_SUITE_P(
    Stores, RunWideStoreTest,
    ::testing::Values(StoreParam{"Named", Kind::kNamed, true},
                      StoreParam{"Fingerprints", Kind::kFingerprints, false},
                      StoreParam{"CompactingFingerprints", Kind::kCompactingFingerprints, false},
                      StoreParam{"FanOut", Kind::kFanOut, true},
                      StoreParam{"ClickHouse", Kind::kClickHouse, true},
                      StoreParam{"ClickHouseSlim", Kind::kClickHouseSlim, false},
                      StoreParam{"ClickHouseClashes", Kind::kClickHouseClashes, false}),
    [](const ::testing::TestParamInfo<StoreParam>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xaroest_test
