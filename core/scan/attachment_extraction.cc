#include "core/scan/attachment_extraction.h"

#include <cstring>

#include "core/output/out_of_memory.h"
#include "core/output/run_completeness.h"
#include "core/output/stop_signal.h"
#include "core/store/run_accounting.h"
#include "platform/kavel.h"

namespace {

constexpr const char* kFileItem = "$FILE";
constexpr uint16_t kFileItemLength = 5;

bool IsNoItem(const BlockRef& ref) { return ref.pool == 0 && ref.offset == 0; }

// One locked item value at a time; unlocked on every path.
class LockedValue {
 public:
  ~LockedValue() { Unlock(); }
  const uint8_t* Lock(const BlockRef& value) {
    Unlock();
    auto* base = static_cast<const uint8_t*>(OSLockObject(value.pool));
    if (base == nullptr) return nullptr;
    pool_ = value.pool;
    return base + value.offset;
  }
  void Unlock() {
    if (pool_ == 0) return;
    OSUnlockObject(pool_);
    pool_ = 0;
  }

 private:
  DHANDLE pool_ = 0;
};

// Copies at most the field's capacity, stopping at a zero byte.
void CopyStoredName(char* dest, const uint8_t* stored, uint32_t length) {
  uint32_t n = length < static_cast<uint32_t>(kAttachmentNameMax)
                   ? length
                   : static_cast<uint32_t>(kAttachmentNameMax);
  const void* zero = std::memchr(stored, 0, n);
  if (zero != nullptr) n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - stored);
  std::memcpy(dest, stored, n);
  dest[n] = '\0';
}

// Builds the entry of one attached file from its locked value, which starts
// past the data type.
void BuildEntry(DBHANDLE db, const uint8_t* position, AttachmentEntry* entry) {
  FileObjectInfo info{};
  const void* read = position;
  ODSReadMemory(&read, ODS_FILEOBJECT, &info, 1);
  CopyStoredName(entry->name, static_cast<const uint8_t*>(read),
                 info.fileNameLength);
  uint32_t storedSize = 0;
  uint16_t objectClass = 0;
  uint16_t privileges = 0;
  // An object whose size cannot be had still counts, with no stored bytes.
  if (QDXDbGetObjectSize(db, info.objectId, info.objectType, &storedSize,
                         &objectClass, &privileges) != NOERROR) {
    storedSize = 0;
  }
  entry->nameLength = info.fileNameLength;
  entry->fileSize = info.fileSize;
  entry->key = entry->nameLength + entry->fileSize;
  entry->storedSize = storedSize;
  entry->compressionType = info.compressionType;
  entry->refCount = 0;
}

uint16_t ReadDataType(const uint8_t* value) {
  uint16_t type;
  std::memcpy(&type, value, sizeof(type));
  return type;
}

// Walks the "$FILE" items from the first one found; returns the status that
// ended the walk.
STATUS WalkFileItems(DBHANDLE db, NOTEHANDLE note, BlockRef item,
                     BlockRef value) {
  LockedValue locked;
  uint32_t valueLength = 0;
  while (!IsNoItem(item)) {
    const uint8_t* position = locked.Lock(value);
    if (position != nullptr && ReadDataType(position) == TYPE_OBJECT) {
      AttachmentEntry entry{};
      BuildEntry(db, position + sizeof(uint16_t), &entry);
      STATUS status = AccountAttachment(entry);
      if (status != NOERROR) return status;
    }
    locked.Unlock();
    STATUS status = QDXItemInfoNext(note, item, kFileItem, kFileItemLength,
                                    &item, nullptr, &value, &valueLength);
    if (status != NOERROR) return status;
  }
  return NOERROR;
}

// A document the library could not read, or could not hold in memory: it
// is not read, and the run goes on. The run's own memory is the
// accounting's to judge (OutOfMemory).
bool DocumentUnread(STATUS status) {
  return status == ERR_NOTE_DAMAGED || status == ERR_NO_MEMORY || status == ERR_DB_TOO_LARGE;
}

}  // namespace

STATUS ScanAttachments(DBHANDLE dbHandle, NOTEID noteId) {
  NOTEHANDLE note = 0;
  STATUS result =
      QDXNoteOpenExt(dbHandle, noteId, OPEN_RAW_MIME_SUMMARY, &note);
  if (result != NOERROR) return DocumentUnread(result) ? result : NOERROR;

  BlockRef item{};
  BlockRef value{};
  uint32_t valueLength = 0;
  // A document without attachments fails this first query: nothing to count.
  if (QDXItemInfo(note, kFileItem, kFileItemLength, &item, nullptr, &value,
                  &valueLength) == NOERROR) {
    result = WalkFileItems(dbHandle, note, item, value);
  }
  QDXNoteClose(note);
  if (OutOfMemory()) return ERR_NO_MEMORY;
  return DocumentUnread(result) ? result : NOERROR;
}

STATUS QDXSearchMatch(void* parameter, const MatchRecord* match) {
  if (StopRequested()) return kStoppedBySignal;
  auto* request = static_cast<ScanRequest*>(parameter);
  MatchRecord copy;
  std::memcpy(&copy, match, sizeof(copy));
  NOTEID noteId;
  std::memcpy(&noteId, copy.bytes + MATCH_NOTEID_OFFSET, sizeof(noteId));
  const STATUS read = ScanAttachments(request->dbHandle, noteId);
  if (read != NOERROR && !OutOfMemory()) {
    DSI.dbErrors += 1;
    NoteUnread(UnreadKind::kDocument, request->dbPath, read);
  }
  // The only answer that stops the search: the run cannot go on.
  return OutOfMemory() ? ERR_NO_MEMORY : NOERROR;
}
