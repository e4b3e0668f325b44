/*
 * Gives each library test its own data directory by pointing KAVEL_DATA at a temporary directory,
 * with injected faults cleared before and after. It builds databases from manifest text through
 * qdxtool's parser and writer, and reads them back the way the estimator does. SearchAttachments
 * collects the ids of the notes an @Attachments search reports. WalkDocument opens one such note
 * and reads each of its "$FILE" items into a DocumentWalk. The free functions read, write and
 * patch raw file bytes in little-endian order, so tests can damage built databases.
 */
#include "tests/platform/library_test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/kavel_testing.h"
#include "tools/qdxtool/manifest.h"
#include "tools/qdxtool/qdx_writer.h"

namespace xaroest_test {

LibraryTest::LibraryTest() {
  // Overwrite is on, so a KAVEL_DATA value already in the environment never reaches the test.
  // Faults from an earlier test are cleared before any library call.
  setenv("KAVEL_DATA", dir_.path().c_str(), 1);
  KavelTestClearFaults();
}

LibraryTest::~LibraryTest() {
  // Faults are cleared before the variable is unset, so the next test starts with neither.
  KavelTestClearFaults();
  unsetenv("KAVEL_DATA");
}

void LibraryTest::Build(const std::string& manifest, const std::string& name) {
  qdxtool::Manifest parsed;
  std::string error;
  // A failed ASSERT returns from this void method, so nothing is written from a half-parsed
  // manifest. A directory manifest is refused because only databases[0] is written, to Path(name).
  ASSERT_TRUE(qdxtool::ParseManifest(manifest, &parsed, &error)) << error;
  ASSERT_FALSE(parsed.describesDirectory);
  ASSERT_TRUE(qdxtool::WriteDatabase(parsed.databases[0].model, Path(name),
                                     &error))
      << error;
}

DBHANDLE LibraryTest::Open(const std::string& name) {
  DBHANDLE db = 0;
  STATUS status = QDXDbOpen(name.c_str(), &db);
  // On a failed open, db stays 0 and the test goes on with the failure recorded, so callers must
  // cope with a 0 handle.
  EXPECT_EQ(status, NOERROR) << name << ": " << KavelStatusText(status);
  return db;
}

namespace {

// Search callback. It copies the note id out of the match record with memcpy, which needs no
// alignment, and appends it to the vector passed as parameter. It returns NOERROR so the search
// continues.
STATUS CollectNoteId(void* parameter, const MatchRecord* match) {
  NOTEID id;
  std::memcpy(&id, match->bytes + MATCH_NOTEID_OFFSET, sizeof(id));
  static_cast<std::vector<NOTEID>*>(parameter)->push_back(id);
  return NOERROR;
}

// One "$FILE" item, read the way the estimator reads it: the data type,
// then the descriptor and the name with no look at the value's length.
void ReadFileItem(DBHANDLE db, BlockRef value, DocumentWalk* walk) {
  // The pool stays locked while the item is read and is unlocked at the end, which both branches
  // reach.
  const char* p =
      static_cast<const char*>(OSLockObject(value.pool)) + value.offset;
  uint16_t type;
  std::memcpy(&type, p, sizeof(type));
  p += sizeof(type);
  // Items of another data type are only counted, and nothing past the type is read.
  if (type != TYPE_OBJECT) {
    ++walk->skippedItems;
  } else {
    FileObjectInfo info;
    const void* position = p;
    // ODSReadMemory decodes one descriptor and advances position past it, so position then points
    // at the name, whose length comes from the descriptor.
    ODSReadMemory(&position, ODS_FILEOBJECT, &info, 1);
    WalkedFile file;
    file.name.assign(static_cast<const char*>(position), info.fileNameLength);
    file.nameLength = info.fileNameLength;
    file.fileSize = info.fileSize;
    file.compression = info.compressionType;
    uint16_t objectClass, privileges;
    // The stored size comes from the database object, not from the descriptor. Its status is kept
    // for each file, so tests can see a lookup that fails.
    file.sizeStatus = QDXDbGetObjectSize(db, info.objectId, info.objectType,
                                         &file.storedSize, &objectClass,
                                         &privileges);
    walk->files.push_back(file);
  }
  OSUnlockObject(value.pool);
}

}  // namespace

std::vector<NOTEID> LibraryTest::SearchAttachments(DBHANDLE db,
                                                   STATUS* status) {
  FORMULAHANDLE formula = 0;
  STATUS compileError = 0;
  // The compile error is captured but not checked; only the call's own status is expected. 12 is
  // the length of "@Attachments".
  EXPECT_EQ(QDXFormulaCompile(nullptr, 0, "@Attachments", 12, &formula,
                              nullptr, &compileError, nullptr, nullptr,
                              nullptr, nullptr),
            NOERROR);
  std::vector<NOTEID> ids;
  *status = QDXSearch(db, formula, nullptr, SEARCH_SUMMARY,
                      NOTE_CLASS_DOCUMENT, nullptr, CollectNoteId, &ids,
                      nullptr);
  // The formula is freed whatever the search returned; the search status reaches the caller
  // through status.
  EXPECT_EQ(OSMemFree(formula), NOERROR);
  return ids;
}

DocumentWalk LibraryTest::WalkDocument(DBHANDLE db, NOTEID noteId) {
  DocumentWalk walk;
  NOTEHANDLE note = 0;
  walk.openStatus = QDXNoteOpenExt(db, noteId, OPEN_RAW_MIME_SUMMARY, &note);
  // When the open fails, the walk holds only openStatus, and there is no note to close.
  if (walk.openStatus != NOERROR) return walk;
  BlockRef item, value;
  uint32_t length;
  STATUS status =
      QDXItemInfo(note, "$FILE", 5, &item, nullptr, &value, &length);
  // Either a failing status or an item reference of pool 0 and offset 0 ends the loop. Whichever
  // status ended it is kept in endStatus.
  while (status == NOERROR && (item.pool != 0 || item.offset != 0)) {
    ReadFileItem(db, value, &walk);
    status = QDXItemInfoNext(note, item, "$FILE", 5, &item, nullptr, &value,
                             &length);
  }
  walk.endStatus = status;
  EXPECT_EQ(QDXNoteClose(note), NOERROR);
  return walk;
}

std::string ReadBytes(const std::string& path) {
  // Binary mode keeps every byte unchanged, including line endings.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncation makes the file hold exactly bytes, however long it was before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes value little-endian: for 0x11223344 at offset 8, bytes 8 to 11 become 44 33 22 11.
// operator[] does no bounds check, so offset+4 must lie within bytes.
void PatchU32(std::string* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
  }
}

void PatchU64(std::string* bytes, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
  }
}

uint64_t LoadU64At(const std::string& bytes, size_t offset) {
  uint64_t value = 0;
  // Works from the highest byte down, shifting left each time, so the byte at offset ends up
  // lowest. It is the inverse of PatchU64.
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

}  // namespace xaroest_test
