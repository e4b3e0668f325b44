// Opening database files: what is accepted, and how every kind of damage
// to the header and tables is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/db/qdx_format.h"
#include "tests/platform/library_test_support.h"

namespace xaroest_test {
namespace {

namespace hdr = kavel::qdx::header;

// Small stored sizes, so that the whole file can be read and patched.
constexpr char kSmallDatabase[] = R"(
note
item name=Subject value="two files"
file name=a.txt size=100 stored=40 compression=2
file name=b.txt size=200
note class=0x4
item name=$TITLE value=Form
object id=50 stored=30
)";

// Fixture for every test here: the constructor builds good.qdx from kSmallDatabase and keeps its
// bytes, so each case can patch a fresh copy and later tests can compare the file on disk against
// them.
class ReaderValidationTest : public LibraryTest {
 protected:
  ReaderValidationTest() {
    // The build must come first: good_ is read from the file it writes.
    Build(kSmallDatabase, "good.qdx");
    good_ = ReadBytes(Path("good.qdx"));
  }

  // Opens the bytes as a database and searches it: the tables are read at
  // the first search, the header at the open. The first failure, or
  // NOERROR.
  STATUS OpenBytes(const std::string& bytes) {
    // Every call overwrites the same x.qdx, so each case sees only its own bytes. The relative
    // name passed to QDXDbOpen below resolves to this same file.
    WriteBytes(Path("x.qdx"), bytes);
    DBHANDLE db = 0;
    STATUS status = QDXDbOpen("x.qdx", &db);
    if (status != NOERROR) {
      // A refused open must leave the handle at zero, not half set.
      EXPECT_EQ(db, 0u);
      return status;
    }
    // The callback accepts every match, so a failing status from the search comes from the library
    // reading the tables, never from the callback.
    auto none = [](void*, const MatchRecord*) -> STATUS { return NOERROR; };
    status = QDXSearch(db, 0, nullptr, 0, 0xFFFF, nullptr, none, nullptr, nullptr);
    // The handle is closed even when the search failed. The search status is returned, not the
    // close status.
    EXPECT_EQ(QDXDbClose(db), NOERROR);
    return status;
  }

  // Reads from good_, not from the damaged copy, so cases that clear or cut the buffer still get
  // the undamaged length.
  uint64_t MetadataLength() const {
    return LoadU64At(good_, hdr::kMetadataLengthAt);
  }

  std::string good_;
};

// Each case names the damage and the status the open or first search must report.
TEST_F(ReaderValidationTest, DamagedHeadersAndTablesFailTheOpen) {
  struct Case {
    const char* name;
    std::function<void(std::string*, uint64_t metadata)> damage;
    STATUS want;
  };
  // "untouched" proves the undamaged bytes open, so every other failure is caused by its damage.
  // Empty, seven-byte and wrong-magic files are not databases. A 40-byte file, cut inside a
  // recognised header, is damaged instead.
  const Case kCases[] = {
      {"untouched", [](std::string*, uint64_t) {}, NOERROR},
      {"empty file", [](std::string* b, uint64_t) { b->clear(); },
       ERR_NOT_DATABASE},
      {"seven bytes", [](std::string* b, uint64_t) { b->resize(7); },
       ERR_NOT_DATABASE},
      {"wrong magic", [](std::string* b, uint64_t) { (*b)[0] = 'X'; },
       ERR_NOT_DATABASE},
      {"header cut short", [](std::string* b, uint64_t) { b->resize(40); },
       ERR_DB_DAMAGED},
      {"version 2",
       [](std::string* b, uint64_t) { (*b)[hdr::kVersionAt] = 2; },
       ERR_DB_VERSION},
      {"header size 32",
       [](std::string* b, uint64_t) { (*b)[hdr::kHeaderSizeAt] = 32; },
       ERR_DB_DAMAGED},
      {"metadata beyond the file",
       [](std::string* b, uint64_t) {
         // One byte past the real file length, the smallest length that is out of range.
         PatchU64(b, hdr::kMetadataLengthAt, b->size() + 1);
       },
       ERR_DB_DAMAGED},
      {"metadata shorter than the header",
       [](std::string* b, uint64_t) { PatchU64(b, hdr::kMetadataLengthAt, 8); },
       ERR_DB_DAMAGED},
      {"note table past the metadata",
       [](std::string* b, uint64_t m) { PatchU64(b, hdr::kNoteTableAt, m); },
       ERR_DB_DAMAGED},
      {"note count past the metadata",
       [](std::string* b, uint64_t) {
         // The largest 32-bit count, so no possible table of that many notes fits inside the
         // metadata.
         PatchU32(b, hdr::kNoteCountAt, 0xFFFFFFFF);
       },
       ERR_DB_DAMAGED},
      {"segment table inside the header",
       [](std::string* b, uint64_t) { PatchU64(b, hdr::kSegmentTableAt, 8); },
       ERR_DB_DAMAGED},
      {"object table offset that overflows",
       [](std::string* b, uint64_t) {
         // Adding any table length to an offset this close to 2^64 wraps around, so the bounds
         // check must not rely on offset plus size.
         PatchU64(b, hdr::kObjectTableAt, 0xFFFFFFFFFFFFFFF0ull);
       },
       ERR_DB_DAMAGED},
      {"objects out of order",
       [](std::string* b, uint64_t) {
         // Writes 1 at the start of the second object entry, which must be refused as out of
         // order.
         uint64_t table = LoadU64At(*b, hdr::kObjectTableAt);
         PatchU32(b, table + kavel::qdx::kObjectEntrySize, 1);
       },
       ERR_DB_DAMAGED},
      {"object extending past the end",
       [](std::string* b, uint64_t) {
         // Sets the first object's stored size near 2^32, so its extent runs far past the end of
         // the file.
         uint64_t table = LoadU64At(*b, hdr::kObjectTableAt);
         PatchU32(b, table + kavel::qdx::object_entry::kStoredSizeAt,
                  0xFFFFFFF0);
       },
       ERR_DB_DAMAGED},
      {"file cut in the objects",
       [](std::string* b, uint64_t m) { b->resize(m + 1); }, ERR_DB_DAMAGED},
      {"file cut in the metadata",
       [](std::string* b, uint64_t m) { b->resize(m / 2); }, ERR_DB_DAMAGED},
  };
  // Each case damages its own copy of good_, so damage never builds up from one case to the next.
  for (const Case& c : kCases) {
    std::string bytes = good_;
    c.damage(&bytes, MetadataLength());
    EXPECT_EQ(OpenBytes(bytes), c.want) << c.name;
  }
}

// However a file is cut short, opening and searching it fails cleanly: the
// objects' extents are checked, so only the whole file is read.
TEST_F(ReaderValidationTest, EveryTruncationFailsTheOpen) {
  // Every prefix, from the empty file up to one byte short, must fail in the open or in the
  // search.
  for (size_t length = 0; length < good_.size(); ++length) {
    EXPECT_NE(OpenBytes(good_.substr(0, length)), NOERROR) << length;
  }
  // The whole file succeeds, so the failures above come only from the cuts.
  EXPECT_EQ(OpenBytes(good_), NOERROR);
}

TEST_F(ReaderValidationTest, PathsThatNameNoDatabase) {
  // The FIFO has no writer: an open that waited on it would hang this test.
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("pipe.qdx").c_str(), 0644), 0);
  WriteBytes(Path("text.qdx"), "just some text, long enough for a header\n");
  struct Case {
    const char* path;
    STATUS want;
  };
  const Case kCases[] = {
      {"missing.qdx", ERR_FILE_NOT_FOUND},
      {"good.qdx/inside.qdx", ERR_FILE_NOT_FOUND},
      {"folder", ERR_DB_IS_DIRECTORY},
      {"pipe.qdx", ERR_NOT_DATABASE},  // and the open must not block
      {"text.qdx", ERR_NOT_DATABASE},
  };
  for (const Case& c : kCases) {
    // Preset to a non-zero value, so the test sees the failed open clear the handle rather than
    // merely leave it alone.
    DBHANDLE db = 1234;
    EXPECT_EQ(QDXDbOpenExtended(c.path, 4, 0, nullptr, &db, nullptr, nullptr),
              c.want)
        << c.path;
    EXPECT_EQ(db, 0u) << c.path;
  }
}

TEST_F(ReaderValidationTest, RelativeEmptyAndAbsolutePaths) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  Build(kSmallDatabase, "sub/inner.qdx");
  struct Case {
    std::string path;
    uint16_t mode;
  };
  const Case kCases[] = {
      {"", DB_MODE_DIRECTORY},
      {"sub", DB_MODE_DIRECTORY},
      {"sub/inner.qdx", DB_MODE_DATABASE},
      {"./sub/../good.qdx", DB_MODE_DATABASE},
      {Path("good.qdx"), DB_MODE_DATABASE},
      {Path("sub") + "/", DB_MODE_DIRECTORY},
  };
  for (const Case& c : kCases) {
    DBHANDLE handle = 0;
    ASSERT_EQ(QDXDbOpen(c.path.c_str(), &handle), NOERROR) << c.path;
    uint16_t mode = 0;
    EXPECT_EQ(QDXDbModeGet(handle, &mode), NOERROR) << c.path;
    EXPECT_EQ(mode, c.mode) << c.path;
    EXPECT_EQ(QDXDbClose(handle), NOERROR) << c.path;
  }
}

TEST_F(ReaderValidationTest, OpenExtendedRefusesDirectories) {
  DBHANDLE db = 0;
  EXPECT_EQ(QDXDbOpenExtended("", 4, 0, nullptr, &db, nullptr, nullptr),
            ERR_DB_IS_DIRECTORY);
  EXPECT_EQ(db, 0u);
}

TEST_F(ReaderValidationTest, TheLibraryNeverWritesToADatabase) {
  DBHANDLE db = Open("good.qdx");
  STATUS status;
  // Reads every attachment in full before the byte-for-byte comparison below. The search status is
  // not checked.
  for (NOTEID id : SearchAttachments(db, &status)) WalkDocument(db, id);
  EXPECT_EQ(QDXDbClose(db), NOERROR);
  EXPECT_EQ(ReadBytes(Path("good.qdx")), good_);
}

// The size is shifted right by 10, so it truncates: for example, a 5000-byte file reports 4 KB.
TEST_F(ReaderValidationTest, QuotaGivesTheFileSizeInKilobytes) {
  // A file of holes: its size counts, not the disk space it takes.
  Build("note\nfile name=big.iso size=4000000000 stored=3000000000\n",
        "big.qdx");
  struct stat st;
  ASSERT_EQ(stat(Path("big.qdx").c_str(), &st), 0);
  struct Case {
    const char* path;
    STATUS want;
    uint32_t kilobytes;
  };
  const Case kCases[] = {
      {"big.qdx", NOERROR, static_cast<uint32_t>(st.st_size >> 10)},
      {"good.qdx", NOERROR, static_cast<uint32_t>(good_.size() >> 10)},
      {"missing.qdx", ERR_FILE_NOT_FOUND, 0},
      {"", ERR_DB_IS_DIRECTORY, 0},
  };
  for (const Case& c : kCases) {
    // Prefilled with non-zero values, so the test sees a failed call zero currentSizeKB and every
    // call clear warningKB.
    QuotaRecord quota{1, 2, 3, 4};
    EXPECT_EQ(QDXDbQuotaGet(c.path, &quota), c.want) << c.path;
    EXPECT_EQ(quota.currentSizeKB, c.kilobytes) << c.path;
    EXPECT_EQ(quota.warningKB, 0u) << c.path;
  }
  EXPECT_GT(st.st_size, 3000000000);
  // st_blocks counts 512-byte units, so this bounds the disk space actually used below 1 MiB.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

TEST_F(ReaderValidationTest, QuotaFault) {
  // With the injected fault, the call fails but the size is still cleared to zero.
  ASSERT_TRUE(KavelTestSetFault("quota", 1));
  QuotaRecord quota{1, 2, 3, 4};
  EXPECT_EQ(QDXDbQuotaGet("good.qdx", &quota), ERR_INJECTED_FAULT);
  EXPECT_EQ(quota.currentSizeKB, 0u);
}

}  // namespace
}  // namespace xaroest_test
