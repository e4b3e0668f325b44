// Fuzz target for the database reader: any bytes, opened as a database
// file and read the way the estimator reads one (search, open each
// document, walk its "$FILE" items, convert descriptors, ask object
// sizes), and once more with every item of every note. Reads are checked
// against the value lengths the library reports, since the mapping itself
// would not catch a read past a value.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kavel.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "qdx_reader_fuzz: %s\n", what);
    std::abort();
  }
}

struct Scan {
  DBHANDLE db = 0;
  uint32_t checksum = 0;
};

// One value as the estimator reads it, without trusting more than
// `length` bytes.
void ReadValue(Scan* scan, BlockRef value, uint32_t length) {
  const uint8_t* base = static_cast<const uint8_t*>(OSLockObject(value.pool));
  Require(base != nullptr, "a value handed out cannot be locked");
  const uint8_t* start = base + value.offset;
  Require(length >= 2, "a value shorter than its data type");
  uint16_t type;
  std::memcpy(&type, start, sizeof(type));
  if (type == TYPE_OBJECT) {
    Require(length >= 2 + ODS_FILEOBJECT_SIZE, "object value too short");
    const void* position = start + 2;
    FileObjectInfo info;
    ODSReadMemory(&position, ODS_FILEOBJECT, &info, 1);
    const uint8_t* name = static_cast<const uint8_t*>(position);
    Require(name + info.fileNameLength <= start + length,
            "file name runs past its value");
    for (uint16_t i = 0; i < info.fileNameLength; ++i) {
      scan->checksum += name[i];
    }
    uint32_t size = 0;
    uint16_t objectClass, privileges;
    QDXDbGetObjectSize(scan->db, info.objectId, info.objectType, &size,
                       &objectClass, &privileges);
    scan->checksum += size;
  }
  Require(OSUnlockObject(value.pool) != 0, "unlock failed");
}

void WalkItems(Scan* scan, NOTEHANDLE note, const char* name,
               uint16_t nameLength) {
  BlockRef item, value;
  uint32_t length = 0;
  STATUS status =
      QDXItemInfo(note, name, nameLength, &item, nullptr, &value, &length);
  // A walk visits every record of at most 64 segments of 64 KB once.
  for (int steps = 0; status == NOERROR; ++steps) {
    Require(steps < 64 * 65536 / 4, "the item walk does not end");
    ReadValue(scan, value, length);
    status = QDXItemInfoNext(note, item, name, nameLength, &item, nullptr,
                             &value, &length);
  }
}

STATUS ScanDocument(void* parameter, const MatchRecord* match) {
  Scan* scan = static_cast<Scan*>(parameter);
  NOTEID noteId;
  std::memcpy(&noteId, match->bytes + MATCH_NOTEID_OFFSET, sizeof(noteId));
  NOTEHANDLE note = 0;
  if (QDXNoteOpenExt(scan->db, noteId, OPEN_RAW_MIME_SUMMARY, &note) != 0) {
    return NOERROR;
  }
  WalkItems(scan, note, "$FILE", 5);
  WalkItems(scan, note, nullptr, 0);
  Require(QDXNoteClose(note) == NOERROR, "note close failed");
  return NOERROR;
}

int InputFile() {
  static int fd = memfd_create("qdx-fuzz", MFD_CLOEXEC);
  Require(fd >= 0, "memfd_create failed");
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = InputFile();
  Require(ftruncate(fd, 0) == 0, "ftruncate failed");
  Require(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
          "pwrite failed");
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);

  Scan scan;
  if (QDXDbOpen(path, &scan.db) != NOERROR) return 0;
  QuotaRecord quota;
  QDXDbQuotaGet(path, &quota);
  FORMULAHANDLE formula = 0;
  STATUS error;
  Require(QDXFormulaCompile(nullptr, 0, "@Attachments", 12, &formula, nullptr,
                            &error, nullptr, nullptr, nullptr,
                            nullptr) == NOERROR,
          "formula does not compile");
  QDXSearch(scan.db, formula, nullptr, SEARCH_SUMMARY, NOTE_CLASS_DOCUMENT,
            nullptr, ScanDocument, &scan, nullptr);
  QDXSearch(scan.db, 0, nullptr, SEARCH_SUMMARY, 0xFFFF, nullptr,
            ScanDocument, &scan, nullptr);
  OSMemFree(formula);
  Require(QDXDbClose(scan.db) == NOERROR, "close failed");
  return 0;
}
