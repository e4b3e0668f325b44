// A database file read into memory of its own, with every structure checked
// before it is handed out. The header and the object table are read when
// the file is opened; the rest of the metadata (the note and segment tables
// and the item segments) is read whole when the
// database is first used (searched, or a note or object looked up), so a
// database that is only opened and sized, as a sampled run skips it, costs
// no more than that. The objects are never read. Once the metadata is in,
// nothing another process does to the file (cutting it, rewriting it in
// place, replacing it) can reach the reader: the file is mapped nowhere,
// and a read that comes up short fails the load as damaged. The header and
// tables are checked when they are read; a note's entry when it is searched
// or opened; an item segment when a walk first enters it, so that damage
// inside one document fails that document and not the database.
#ifndef PLATFORM_DB_QDX_FILE_H_
#define PLATFORM_DB_QDX_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/qdx_items.h"
#include "platform/kavel_types.h"

namespace kavel::qdx {

struct NoteEntry {
  uint32_t noteId = 0;
  uint16_t noteClass = 0;
  uint16_t flags = 0;
  uint32_t firstSegment = 0;
  uint16_t segmentCount = 0;
};

struct ObjectEntry {
  uint32_t objectId = 0;
  uint16_t type = 0;
  uint16_t objectClass = 0;
  uint32_t storedSize = 0;
  uint64_t dataOffset = 0;
};

// Cuts the file at `path` to nothing: the test switches' stand-in for
// another process.
void TruncateForTesting(const std::string& path);

class QdxFile {
 public:
  // Opens `path` and reads its header and object table. Fails with ERR_FILE_NOT_FOUND,
  // ERR_FILE_ACCESS, ERR_DB_IS_DIRECTORY, ERR_NOT_DATABASE, ERR_DB_VERSION,
  // ERR_DB_DAMAGED or ERR_NO_MEMORY.
  static STATUS Open(const std::string& path, std::shared_ptr<QdxFile>* out);

  // Reads and checks the rest of the metadata, once; later calls give the
  // first call's status. Every accessor below REQUIRES a load that gave
  // NOERROR. Fails with ERR_DB_DAMAGED or ERR_NO_MEMORY.
  STATUS Load();

  ~QdxFile();
  QdxFile(const QdxFile&) = delete;
  QdxFile& operator=(const QdxFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t fileSize() const { return fileSize_; }
  uint32_t noteCount() const { return noteCount_; }
  uint32_t segmentCount() const { return segmentCount_; }
  uint32_t objectCount() const { return objectCount_; }

  // REQUIRES: index < noteCount(). The entry is not checked.
  NoteEntry NoteAt(uint32_t index) const;
  // Whether the entry's segment range lies inside the segment table.
  bool NoteEntryUsable(const NoteEntry& entry) const;
  // Lookups by identifier; false when absent. Each tries the entry at
  // `*nextIndexHint` before a binary search, and leaves the hint naming the
  // entry after the one found.
  bool FindNote(uint32_t noteId, NoteEntry* out, uint32_t* nextIndexHint) const;

  // Checks segment `index` and every item record in it. ERR_NOTE_DAMAGED
  // when anything is out of place. REQUIRES: index < segmentCount().
  STATUS LoadSegment(uint32_t index, Segment* out) const;

  // REQUIRES: index < objectCount(); usable before Load().
  ObjectEntry ObjectAt(uint32_t index) const;
  bool FindObject(uint32_t objectId, ObjectEntry* out,
                  uint32_t* nextIndexHint) const;

 private:
  QdxFile() = default;
  STATUS ReadHeader(int fd);
  STATUS ReadObjectTable(int fd);
  STATUS ReadMetadata(int fd);
  STATUS CheckObjectTable() const;

  std::string path_;
  int fd_ = -1;  // open until the metadata is in
  bool loaded_ = false;
  STATUS loadStatus_ = NOERROR;
  std::unique_ptr<uint8_t[]> objects_;  // the object table, read at the open
  std::unique_ptr<uint8_t[]> metadata_;
  const uint8_t* base_ = nullptr;  // metadata_, for the offsets of the format
  uint64_t mappedLength_ = 0;      // bytes of metadata
  uint64_t fileSize_ = 0;
  uint64_t noteTable_ = 0;
  uint64_t segmentTable_ = 0;
  uint64_t objectTable_ = 0;
  uint32_t noteCount_ = 0;
  uint32_t segmentCount_ = 0;
  uint32_t objectCount_ = 0;
};

}  // namespace kavel::qdx

#endif  // PLATFORM_DB_QDX_FILE_H_
