// Opening documents and walking their "$FILE" items as the estimator does,
// including the documents whose damage the walk must report as 0x107.
#include <cstring>
#include <map>
#include <vector>

#include "tests/platform/library_test_support.h"

namespace xaroest_test {
namespace {

// Builds docs.qdx and walks the "$FILE" items of its notes through WalkDocument and direct
// QDXItemInfo and QDXItemInfoNext calls, comparing each file's name, sizes, compression and size
// status with File records. Note 4 mixes file items with other items, including a text "$FILE";
// note 8 has none; note 12's files name objects that cannot be found; note 16 spreads files over
// item segments, one of them empty. Further tests cover resumed walks, refused item references,
// value pool locking, stale and reused handles, the note handle limit, ODS conversion, long names,
// large documents and damaged documents.
constexpr char kDocuments[] = R"(
note id=4
item name=Subject value="three files"
file name=report.pdf size=204800 stored=150000 compression=1
item name=$FILE type=text value="not an attachment"
file name=photo.jpg size=3000000 stored=2990000 compression=0
item name=Body value=text
file name=notes.txt size=900 stored=500 compression=3
note id=8
item name=Subject value="no files"
object id=60 stored=77 type=0
note id=12
file name=lost.doc size=1000 object=missing
file name=typed.doc size=10 objtype=1 object=60
note id=16
file name=a size=1 stored=1
segment
file name=b size=2 stored=2
segment
segment
file name=c size=3 stored=3
)";

// Arguments come as size, compression, stored, unlike the manifest's size, stored, compression;
// nameLength is taken from the name.
WalkedFile File(const std::string& name, uint32_t size, uint16_t compression,
                uint32_t stored, STATUS sizeStatus = NOERROR) {
  return WalkedFile{name, static_cast<uint16_t>(name.size()), size,
                    compression, stored, sizeStatus};
}

class ItemWalkTest : public LibraryTest {
 protected:
  ItemWalkTest() {
    Build(kDocuments, "docs.qdx");
    db_ = Open("docs.qdx");
  }
  ~ItemWalkTest() override { QDXDbClose(db_); }

  // Returns 0 when the open fails, after recording the failure.
  NOTEHANDLE OpenNote(NOTEID id) {
    NOTEHANDLE note = 0;
    EXPECT_EQ(QDXNoteOpenExt(db_, id, OPEN_RAW_MIME_SUMMARY, &note), NOERROR);
    return note;
  }

  DBHANDLE db_ = 0;
};

TEST_F(ItemWalkTest, WalksEveryFileItemInOrder) {
  DocumentWalk walk = WalkDocument(db_, 4);
  EXPECT_EQ(walk.openStatus, NOERROR);
  // ERR_ITEM_NOT_FOUND is the normal end of a walk: no further "$FILE" item exists.
  EXPECT_EQ(walk.endStatus, ERR_ITEM_NOT_FOUND);
  // The text-typed "$FILE" item is passed over and counted, not reported as a file.
  EXPECT_EQ(walk.skippedItems, 1);
  std::vector<WalkedFile> want = {File("report.pdf", 204800, 1, 150000),
                                  File("photo.jpg", 3000000, 0, 2990000),
                                  File("notes.txt", 900, 3, 500)};
  EXPECT_EQ(walk.files, want);
}

TEST_F(ItemWalkTest, DocumentWithoutFileItems) {
  NOTEHANDLE note = OpenNote(8);
  // Outputs start nonzero so the checks prove a miss clears them.
  BlockRef item{1, 1}, value{1, 1};
  uint32_t length = 9;
  EXPECT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, &length),
            ERR_ITEM_NOT_FOUND);
  EXPECT_EQ(item.pool, 0u);
  EXPECT_EQ(item.offset, 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
}

TEST_F(ItemWalkTest, UnknownObjectsGiveAnErrorAndSizeZero) {
  DocumentWalk walk = WalkDocument(db_, 12);
  // lost.doc names no object; object 60 exists but is stored as type 0, so asking for it as type 1
  // fails too. Both report ERR_OBJECT_NOT_FOUND with a stored size of 0.
  std::vector<WalkedFile> want = {
      File("lost.doc", 1000, 0, 0, ERR_OBJECT_NOT_FOUND),
      File("typed.doc", 10, 0, 0, ERR_OBJECT_NOT_FOUND)};
  EXPECT_EQ(walk.files, want);
}

TEST_F(ItemWalkTest, WalksAcrossItemSegments) {
  DocumentWalk walk = WalkDocument(db_, 16);
  // The empty segment between b and c is crossed without ending the walk.
  std::vector<WalkedFile> want = {File("a", 1, 0, 1), File("b", 2, 0, 2),
                                  File("c", 3, 0, 3)};
  EXPECT_EQ(walk.files, want);
  EXPECT_EQ(walk.endStatus, ERR_ITEM_NOT_FOUND);
}

// Lookups start where the last one ended; documents asked for out of order,
// again, or after a miss must still come back whole.
TEST_F(ItemWalkTest, DocumentsComeBackTheSameInAnyOrder) {
  std::map<NOTEID, std::vector<WalkedFile>> inOrder;
  for (NOTEID id : {4u, 8u, 12u, 16u})
    inOrder[id] = WalkDocument(db_, id).files;

  // Backward, repeated and absent ids; 5 and 17 are no note, and their failure must not spoil the
  // lookups after them.
  for (NOTEID id : {16u, 4u, 4u, 12u, 5u, 8u, 16u, 17u, 4u}) {
    SCOPED_TRACE(id);
    DocumentWalk walk = WalkDocument(db_, id);
    if (inOrder.count(id) == 0) {
      EXPECT_EQ(walk.openStatus, ERR_NOTE_NOT_FOUND);
      continue;
    }
    EXPECT_EQ(walk.openStatus, NOERROR);
    EXPECT_EQ(walk.files, inOrder[id]);
  }
}

TEST_F(ItemWalkTest, ItemOutputsAndAnyNameWalk) {
  NOTEHANDLE note = OpenNote(4);
  BlockRef item, value;
  uint16_t type = 0;
  uint32_t length = 0;
  std::vector<std::pair<uint16_t, uint32_t>> seen;
  // A null name with length 0 matches every item whatever its name.
  STATUS status = QDXItemInfo(note, nullptr, 0, &item, &type, &value, &length);
  while (status == NOERROR) {
    seen.emplace_back(type, length);
    status = QDXItemInfoNext(note, item, nullptr, 0, &item, &type, &value,
                             &length);
  }
  EXPECT_EQ(status, ERR_ITEM_NOT_FOUND);
  // Subject, three files, a text "$FILE", Body: lengths include the type.
  std::vector<std::pair<uint16_t, uint32_t>> want = {
      {TYPE_TEXT, 2 + 11},       {TYPE_OBJECT, 2 + 36 + 10},
      {TYPE_TEXT, 2 + 17},       {TYPE_OBJECT, 2 + 36 + 9},
      {TYPE_TEXT, 2 + 4},        {TYPE_OBJECT, 2 + 36 + 9}};
  // Object lengths differ only by name length: report.pdf gives 2 + 36 + 10, photo.jpg and
  // notes.txt 2 + 36 + 9; text values add their characters, as "three files" adds 11.
  EXPECT_EQ(seen, want);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
}

TEST_F(ItemWalkTest, NamesCompareWithoutCase) {
  NOTEHANDLE note = OpenNote(4);
  BlockRef item, value;
  uint16_t type = 0;
  // Lookups ignore case for "$FILE" and for other names alike.
  EXPECT_EQ(QDXItemInfo(note, "$file", 5, &item, &type, &value, nullptr),
            NOERROR);
  EXPECT_EQ(type, TYPE_OBJECT);
  EXPECT_EQ(QDXItemInfo(note, "sUbJeCt", 7, &item, &type, &value, nullptr),
            NOERROR);
  EXPECT_EQ(type, TYPE_TEXT);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
}

// A walk may resume from any item it handed out, not only the last.
TEST_F(ItemWalkTest, NextFromAnEarlierItem) {
  NOTEHANDLE note = OpenNote(4);
  BlockRef first, second, value;
  ASSERT_EQ(QDXItemInfo(note, "$FILE", 5, &first, nullptr, &value, nullptr),
            NOERROR);
  ASSERT_EQ(QDXItemInfoNext(note, first, "$FILE", 5, &second, nullptr, &value,
                            nullptr),
            NOERROR);
  BlockRef again;
  ASSERT_EQ(QDXItemInfoNext(note, second, "$FILE", 5, &again, nullptr,
                            &value, nullptr),
            NOERROR);
  BlockRef secondAgain;
  // Resuming from the first item again yields the same second item, so the walk keeps no state
  // that only the latest item can resume.
  ASSERT_EQ(QDXItemInfoNext(note, first, "$FILE", 5, &secondAgain, nullptr,
                            &value, nullptr),
            NOERROR);
  EXPECT_EQ(secondAgain.pool, second.pool);
  EXPECT_EQ(secondAgain.offset, second.offset);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
}

TEST_F(ItemWalkTest, ForeignOrMisplacedItemReferencesAreRefused) {
  NOTEHANDLE note = OpenNote(4);
  NOTEHANDLE other = OpenNote(16);
  BlockRef item, otherItem, value, out;
  ASSERT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr),
            NOERROR);
  ASSERT_EQ(QDXItemInfo(other, "$FILE", 5, &otherItem, nullptr, &value,
                        nullptr),
            NOERROR);
  struct Case {
    const char* name;
    BlockRef previous;
  };
  // A previous item must be one this note handed out and point at the start of its record: another
  // note's item, the empty reference, an offset two bytes into the record and one past the segment
  // are all refused.
  const Case kCases[] = {
      {"another note's item", otherItem},
      {"no item", BlockRef{0, 0}},
      {"inside a record", BlockRef{item.pool, static_cast<uint16_t>(item.offset + 2)}},
      {"past the segment", BlockRef{item.pool, 0xFFFE}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(QDXItemInfoNext(note, c.previous, "$FILE", 5, &out, nullptr,
                              &value, nullptr),
              ERR_INVALID_ARG)
        << c.name;
  }
  EXPECT_EQ(QDXNoteClose(other), NOERROR);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
}

TEST_F(ItemWalkTest, LockingFollowsTheNote) {
  NOTEHANDLE note = OpenNote(4);
  BlockRef item, value;
  ASSERT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr),
            NOERROR);
  // Finding an item does not lock its pool, so an unlock before any lock fails.
  EXPECT_FALSE(OSUnlockObject(value.pool));  // not locked yet
  const uint8_t* base = static_cast<const uint8_t*>(OSLockObject(value.pool));
  ASSERT_NE(base, nullptr);
  uint16_t type;
  // The value begins with its two-byte item type.
  std::memcpy(&type, base + value.offset, sizeof(type));
  EXPECT_EQ(type, TYPE_OBJECT);
  EXPECT_TRUE(OSUnlockObject(value.pool));
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
  // Closing the note releases its pools: they can no longer be locked or unlocked.
  EXPECT_EQ(OSLockObject(value.pool), nullptr);
  EXPECT_FALSE(OSUnlockObject(value.pool));
}

TEST_F(ItemWalkTest, NotesStayReadableAfterTheirDatabaseCloses) {
  NOTEHANDLE note = OpenNote(4);
  // The note keeps its own data, so items are still found and locked after the database closes.
  ASSERT_EQ(QDXDbClose(db_), NOERROR);
  BlockRef item, value;
  ASSERT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr),
            NOERROR);
  EXPECT_NE(OSLockObject(value.pool), nullptr);
  EXPECT_TRUE(OSUnlockObject(value.pool));
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
  // Reopened so the fixture destructor closes a live handle.
  db_ = Open("docs.qdx");
}

TEST_F(ItemWalkTest, StaleAndWrongHandles) {
  NOTEHANDLE note = OpenNote(4);
  ASSERT_EQ(QDXNoteClose(note), NOERROR);
  DBHANDLE closed = Open("docs.qdx");
  ASSERT_EQ(QDXDbClose(closed), NOERROR);
  BlockRef item, value;
  NOTEHANDLE out = 7;
  uint32_t size = 5;
  uint16_t mode = 0;
  // A handle closed once is refused by every later call.
  EXPECT_EQ(QDXNoteClose(note), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr),
            ERR_BAD_HANDLE);
  EXPECT_EQ(QDXNoteOpenExt(closed, 4, 0, &out), ERR_BAD_HANDLE);
  // A refused open clears the output handle, as a refused size lookup clears the size.
  EXPECT_EQ(out, 0u);
  // A note handle is refused where a database handle is asked for.
  EXPECT_EQ(QDXNoteOpenExt(note, 4, 0, &out), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXDbGetObjectSize(closed, 1, 0, &size, nullptr, nullptr),
            ERR_BAD_HANDLE);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(QDXDbClose(closed), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXDbModeGet(closed, &mode), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXDbModeGet(0, &mode), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXDbClose(0xFFFFFFFF), ERR_BAD_HANDLE);
  // A database handle is not a lockable pool.
  EXPECT_EQ(OSLockObject(db_), nullptr);
  // An absent id in an open database gives ERR_NOTE_NOT_FOUND rather than a handle error.
  EXPECT_EQ(QDXNoteOpenExt(db_, 999, 0, &out), ERR_NOTE_NOT_FOUND);
}

// A slot reused by a later open does not revive an old handle.
TEST_F(ItemWalkTest, ReusedSlotsKeepOldHandlesStale) {
  NOTEHANDLE first = OpenNote(4);
  ASSERT_EQ(QDXNoteClose(first), NOERROR);
  for (int i = 0; i < 50; ++i) {
    NOTEHANDLE later = OpenNote(8);
    // Each later open gets a value other than the closed handle's, and the closed handle stays
    // refused through every reuse.
    EXPECT_NE(later, first);
    EXPECT_EQ(QDXNoteClose(first), ERR_BAD_HANDLE);
    EXPECT_EQ(QDXNoteClose(later), NOERROR);
  }
}

// Handles are kept in blocks that are added as more are open at once: a
// handle stays good while later ones are added, the table refuses one past
// its size, and every slot can be closed and opened again.
TEST_F(ItemWalkTest, AsManyNotesOpenAsTheTableHoldsAndNoMore) {
  std::vector<NOTEHANDLE> open;
  NOTEHANDLE note = 0;
  // The 5000 cap ends the loop even if opens never failed.
  while (open.size() < 5000 &&
         QDXNoteOpenExt(db_, 4, OPEN_RAW_MIME_SUMMARY, &note) == NOERROR) {
    open.push_back(note);
  }
  // The table holds 4096 open notes; one more fails with ERR_NO_MEMORY.
  EXPECT_EQ(open.size(), 4096u);
  EXPECT_EQ(QDXNoteOpenExt(db_, 4, OPEN_RAW_MIME_SUMMARY, &note), ERR_NO_MEMORY);
  // Handles taken early stay usable after thousands more were added.
  for (NOTEHANDLE handle : {open.front(), open[63], open[64], open.back()}) {
    BlockRef item, value;
    EXPECT_EQ(QDXItemInfo(handle, "$FILE", 5, &item, nullptr, &value, nullptr), NOERROR);
  }
  for (NOTEHANDLE handle : open) EXPECT_EQ(QDXNoteClose(handle), NOERROR);
  // After all are closed, a second close is refused, and a fresh walk shows the slots can be used
  // again.
  EXPECT_EQ(QDXNoteClose(open[64]), ERR_BAD_HANDLE);
  EXPECT_EQ(WalkDocument(db_, 4).files.size(), 3u);
}

TEST_F(ItemWalkTest, ObjectSizeFault) {
  ASSERT_TRUE(KavelTestSetFault("objsize", 1));
  uint32_t size = 9;
  EXPECT_EQ(QDXDbGetObjectSize(db_, 1, 0, &size, nullptr, nullptr),
            ERR_INJECTED_FAULT);
  // The fault also clears the size output.
  EXPECT_EQ(size, 0u);
}

TEST_F(ItemWalkTest, OdsReadMemoryConvertsAndAdvances) {
  uint8_t packed[2 * ODS_FILEOBJECT_SIZE] = {};
  packed[0] = 7;                  // object type
  packed[2] = 0x44;               // object id 0x11223344
  packed[3] = 0x33;
  packed[4] = 0x22;
  packed[5] = 0x11;
  packed[6] = 10;                 // name length
  packed[10] = 3;                 // compression
  packed[16] = 0xFA;              // size 0xFFFFFFFA
  packed[17] = packed[18] = packed[19] = 0xFF;
  packed[ODS_FILEOBJECT_SIZE + 16] = 5;
  FileObjectInfo info[2];
  // The 0xAB fill proves reserved0 and every other field is written by the conversion.
  std::memset(info, 0xAB, sizeof(info));
  const void* position = packed;
  // Converts two packed descriptors and moves position past both; multi-byte fields are read low
  // byte first, as the id and size bytes show.
  ODSReadMemory(&position, ODS_FILEOBJECT, info, 2);
  EXPECT_EQ(position, packed + 2 * ODS_FILEOBJECT_SIZE);
  EXPECT_EQ(info[0].objectType, 7);
  EXPECT_EQ(info[0].reserved0, 0);
  EXPECT_EQ(info[0].objectId, 0x11223344u);
  EXPECT_EQ(info[0].fileNameLength, 10);
  EXPECT_EQ(info[0].compressionType, 3);
  EXPECT_EQ(info[0].fileSize, 0xFFFFFFFAu);
  EXPECT_EQ(info[1].fileSize, 5u);
  // An unknown conversion type moves nothing.
  ODSReadMemory(&position, 59, info, 1);
  EXPECT_EQ(position, packed + 2 * ODS_FILEOBJECT_SIZE);
}

class LongNameTest : public LibraryTest {};

TEST_F(LongNameTest, NamesOfAnyLengthComeWhole) {
  std::string manifest = "note\n";
  // Names from 1 to 4000 characters each come back whole with a matching nameLength.
  for (size_t length : {1u, 258u, 259u, 300u, 4000u}) {
    manifest += "file name=" + std::string(length, 'n') + " size=1\n";
  }
  Build(manifest, "names.qdx");
  DBHANDLE db = Open("names.qdx");
  DocumentWalk walk = WalkDocument(db, 4);
  ASSERT_EQ(walk.files.size(), 5u);
  for (const WalkedFile& f : walk.files) {
    EXPECT_EQ(f.name, std::string(f.nameLength, 'n'));
  }
  EXPECT_EQ(walk.files[4].nameLength, 4000);
  EXPECT_EQ(QDXDbClose(db), NOERROR);
}

// A document of a thousand attachments outgrows one item segment; the
// builder splits it and the walk crosses the splits.
TEST_F(LongNameTest, LargeDocumentsSpanSegments) {
  std::string manifest = "note\n";
  for (int i = 0; i < 1000; ++i) {
    manifest += "file name=attachment-with-a-rather-long-name-" +
                std::to_string(i) + ".pdf size=" + std::to_string(i) + "\n";
  }
  Build(manifest, "large.qdx");
  DBHANDLE db = Open("large.qdx");
  DocumentWalk walk = WalkDocument(db, 4);
  EXPECT_EQ(walk.endStatus, ERR_ITEM_NOT_FOUND);
  ASSERT_EQ(walk.files.size(), 1000u);
  // Each file's size equals its index, so a loss, repeat or reordering across the splits shows.
  for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(walk.files[i].fileSize, i);
  EXPECT_EQ(QDXDbClose(db), NOERROR);
}

class DamagedDocumentTest : public LibraryTest {};

TEST_F(DamagedDocumentTest, DamageFailsTheOpenOrTheWalkWith0x107) {
  struct Case {
    const char* name;
    const char* manifest;
    STATUS open;
    STATUS end;  // when the open succeeds
    size_t files;
  };
  // Damage in the first segment fails the open; damage in a later segment lets the open succeed
  // and the walk report the files before it, then end with ERR_NOTE_DAMAGED. A damage line hits
  // the segment it follows.
  const Case kCases[] = {
      {"intact", "note\nfile name=a size=1\n", NOERROR, ERR_ITEM_NOT_FOUND, 1},
      {"name longer than the value",
       "note\nfile name=a size=1\nfile name=bad size=1 namelength=300\n",
       ERR_NOTE_DAMAGED, 0, 0},
      {"object value without a descriptor",
       "note\nitem name=$FILE type=object hex=0102\n", ERR_NOTE_DAMAGED, 0, 0},
      {"other object item too short",
       "note\nfile name=a size=1\nitem name=Icon type=object hex=00\n",
       ERR_NOTE_DAMAGED, 0, 0},
      {"value running past its segment",
       "note\nitem name=x value=abc\ndamage item-overrun\n", ERR_NOTE_DAMAGED,
       0, 0},
      {"segment outside the file",
       "note\nfile name=a size=1\ndamage segment-outside\n", ERR_NOTE_DAMAGED,
       0, 0},
      {"segment item count",
       "note\nfile name=a size=1\ndamage segment-count\n", ERR_NOTE_DAMAGED, 0,
       0},
      {"note entry", "note\nfile name=a size=1\ndamage note-entry\n",
       ERR_NOTE_DAMAGED, 0, 0},
      {"damage in a later segment",
       "note\nfile name=a size=1\nfile name=b size=2\nsegment\n"
       "file name=c size=3\ndamage item-overrun\n",
       NOERROR, ERR_NOTE_DAMAGED, 2},
      {"later segment outside",
       "note\nfile name=a size=1\nsegment\nitem name=x\n"
       "damage segment-outside\n",
       NOERROR, ERR_NOTE_DAMAGED, 1},
  };
  for (const Case& c : kCases) {
    // Each case rebuilds damaged.qdx and opens it afresh.
    Build(c.manifest, "damaged.qdx");
    DBHANDLE db = Open("damaged.qdx");
    DocumentWalk walk = WalkDocument(db, 4);
    EXPECT_EQ(walk.openStatus, c.open) << c.name;
    if (c.open == NOERROR) {
      EXPECT_EQ(walk.endStatus, c.end) << c.name;
      EXPECT_EQ(walk.files.size(), c.files) << c.name;
    }
    EXPECT_EQ(QDXDbClose(db), NOERROR) << c.name;
  }
}

// Once the walk found a damaged segment, asking again still says so.
TEST_F(DamagedDocumentTest, DamageIsRemembered) {
  Build("note\nfile name=a size=1\nsegment\nfile name=b size=1\n"
        "damage segment-count\n",
        "damaged.qdx");
  DBHANDLE db = Open("damaged.qdx");
  NOTEHANDLE note = 0;
  ASSERT_EQ(QDXNoteOpenExt(db, 4, 0, &note), NOERROR);
  BlockRef item, next, value;
  ASSERT_EQ(QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr),
            NOERROR);
  // Every retry returns ERR_NOTE_DAMAGED and clears the next reference.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(QDXItemInfoNext(note, item, "$FILE", 5, &next, nullptr, &value,
                              nullptr),
              ERR_NOTE_DAMAGED);
    EXPECT_EQ(next.pool, 0u);
  }
  // Even a lookup from the start for another name reports the damage rather than
  // ERR_ITEM_NOT_FOUND.
  EXPECT_EQ(QDXItemInfo(note, "Missing", 7, &next, nullptr, &value, nullptr),
            ERR_NOTE_DAMAGED);
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
  EXPECT_EQ(QDXDbClose(db), NOERROR);
}

}  // namespace
}  // namespace xaroest_test
