#include "platform/db/qdx_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/db/qdx_format.h"
#include "platform/kavel_testing.h"

namespace kavel::qdx {
namespace {

STATUS StatusForOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERR_FILE_NOT_FOUND;
    case ENAMETOOLONG:
      return ERR_PATH_TOO_LONG;
    case ENOMEM:
      return ERR_NO_MEMORY;
    default:
      return ERR_FILE_ACCESS;
  }
}

// Whether [offset, offset + length) lies inside [lower, upper). Written so
// that no sum can overflow whatever the file claims.
bool RangeInside(uint64_t offset, uint64_t length, uint64_t lower,
                 uint64_t upper) {
  return offset >= lower && offset <= upper && length <= upper - offset;
}

// Reads [offset, offset + length) of the file. False when the file ends
// first (it was cut since it was measured) or a read fails.
bool ReadFully(int fd, uint8_t* buffer, size_t length, uint64_t offset = 0) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, buffer + done, length - done,
                      static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The most metadata one database may bring into memory: half of the
// machine's. A header's claim beyond that (a damaged one, over a sparse
// file that passes the length check) is refused before anything is read,
// instead of taking the memory the caller needs for everything else.
uint64_t HoldableMetadataBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
  const uint64_t half = static_cast<uint64_t>(pages) / 2 * static_cast<uint64_t>(pageSize);
  return half < SIZE_MAX ? half : SIZE_MAX;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Finds the entry with `id` in a table sorted by ascending identifier.
// Callers mostly ask in table order (a search hands out notes in order, and
// their attachments' objects were stored in that order), so the entry at
// `*nextIndexHint` is tried before a binary search; the hint then names the
// entry after the one found.
template <typename EntryAt, typename IdOf, typename Entry>
bool FindWithHint(uint32_t count, EntryAt entryAt, IdOf idOf, uint32_t id,
                  Entry* out, uint32_t* nextIndexHint) {
  if (*nextIndexHint < count) {
    const Entry next = entryAt(*nextIndexHint);
    if (idOf(next) == id) {
      *out = next;
      *nextIndexHint += 1;
      return true;
    }
  }
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const Entry e = entryAt(mid);
    if (idOf(e) == id) {
      *out = e;
      *nextIndexHint = mid + 1;
      return true;
    }
    if (idOf(e) < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return false;
}

}  // namespace

// Only the test switches call this: they stand for another process that
// cuts the database while it is being read.
void TruncateForTesting(const std::string& path) {
  if (truncate(path.c_str(), 0) != 0) return;
}

STATUS QdxFile::Open(const std::string& path, std::shared_ptr<QdxFile>* out) {
  out->reset();
  // Non-blocking so that a FIFO named like a database cannot hang the open.
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return StatusForOpenError(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ERR_FILE_ACCESS;
  if (S_ISDIR(st.st_mode)) return ERR_DB_IS_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return ERR_NOT_DATABASE;
  // Reading the header would otherwise read ahead into the object holes.
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);

  std::shared_ptr<QdxFile> file(new QdxFile());
  file->path_ = path;
  file->fileSize_ = static_cast<uint64_t>(st.st_size);
  STATUS status = file->ReadHeader(fd.get());
  if (status == NOERROR) status = file->ReadObjectTable(fd.get());
  if (status == NOERROR) status = file->CheckObjectTable();
  if (status != NOERROR) return status;
  file->fd_ = fd.release();
  *out = std::move(file);
  return NOERROR;
}

QdxFile::~QdxFile() {
  if (fd_ >= 0) close(fd_);
}

STATUS QdxFile::Load() {
  if (loaded_) return loadStatus_;
  loaded_ = true;
  loadStatus_ = ReadMetadata(fd_);
  close(fd_);
  fd_ = -1;
  if (loadStatus_ != NOERROR) metadata_.reset();
  return loadStatus_;
}

STATUS QdxFile::ReadHeader(int fd) {
  uint8_t h[kHeaderSize];
  if (fileSize_ < sizeof(kMagic)) return ERR_NOT_DATABASE;
  size_t available = fileSize_ < kHeaderSize ? static_cast<size_t>(fileSize_)
                                              : kHeaderSize;
  if (!ReadFully(fd, h, available)) return ERR_DB_DAMAGED;
  if (std::memcmp(h + header::kMagicAt, kMagic, sizeof(kMagic)) != 0) {
    return ERR_NOT_DATABASE;
  }
  if (available < kHeaderSize) return ERR_DB_DAMAGED;
  if (LoadU16(h + header::kVersionAt) != kFormatVersion) return ERR_DB_VERSION;
  if (LoadU16(h + header::kHeaderSizeAt) != kHeaderSize) return ERR_DB_DAMAGED;

  mappedLength_ = LoadU64(h + header::kMetadataLengthAt);
  noteTable_ = LoadU64(h + header::kNoteTableAt);
  noteCount_ = LoadU32(h + header::kNoteCountAt);
  segmentCount_ = LoadU32(h + header::kSegmentCountAt);
  segmentTable_ = LoadU64(h + header::kSegmentTableAt);
  objectTable_ = LoadU64(h + header::kObjectTableAt);
  objectCount_ = LoadU32(h + header::kObjectCountAt);

  if (!RangeInside(0, mappedLength_, 0, fileSize_) ||
      mappedLength_ < kHeaderSize) {
    return ERR_DB_DAMAGED;
  }
  bool tablesInside =
      RangeInside(noteTable_, uint64_t{noteCount_} * kNoteEntrySize,
                  kHeaderSize, mappedLength_) &&
      RangeInside(segmentTable_, uint64_t{segmentCount_} * kSegmentEntrySize,
                  kHeaderSize, mappedLength_) &&
      RangeInside(objectTable_, uint64_t{objectCount_} * kObjectEntrySize,
                  kHeaderSize, mappedLength_);
  return tablesInside ? NOERROR : ERR_DB_DAMAGED;
}

// A mapping would fault (SIGBUS) on any page of a file cut meanwhile; a
// copy cannot. The metadata is what every scan reads anyway.
STATUS QdxFile::ReadMetadata(int fd) {
  if (mappedLength_ > HoldableMetadataBytes()) return ERR_DB_TOO_LARGE;
  const size_t length = static_cast<size_t>(mappedLength_);
  metadata_.reset(new (std::nothrow) uint8_t[length]);
  if (metadata_ == nullptr) return ERR_NO_MEMORY;
  if (!ReadFully(fd, metadata_.get(), length)) return ERR_DB_DAMAGED;
  base_ = metadata_.get();
  return NOERROR;
}

// The object table is small beside the notes: read with the header, it
// lets the open refuse a file cut in its objects without reading the rest.
STATUS QdxFile::ReadObjectTable(int fd) {
  const uint64_t bytes = uint64_t{objectCount_} * kObjectEntrySize;
  if (bytes > SIZE_MAX) return ERR_NO_MEMORY;
  objects_.reset(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]);
  if (objects_ == nullptr) return ERR_NO_MEMORY;
  if (KavelTestFaultOn("truncate-at-open")) TruncateForTesting(path_);
  if (!ReadFully(fd, objects_.get(), static_cast<size_t>(bytes), objectTable_)) {
    return ERR_DB_DAMAGED;
  }
  return NOERROR;
}

// Every size query trusts the object table, so it is checked whole: ids strictly ascending (for the binary search)
// and every object's extent inside the file.
STATUS QdxFile::CheckObjectTable() const {
  uint32_t previousId = 0;
  for (uint32_t i = 0; i < objectCount_; ++i) {
    ObjectEntry o = ObjectAt(i);
    if (i > 0 && o.objectId <= previousId) return ERR_DB_DAMAGED;
    if (!RangeInside(o.dataOffset, o.storedSize, 0, fileSize_)) {
      return ERR_DB_DAMAGED;
    }
    previousId = o.objectId;
  }
  return NOERROR;
}

NoteEntry QdxFile::NoteAt(uint32_t index) const {
  const uint8_t* p = base_ + noteTable_ + uint64_t{index} * kNoteEntrySize;
  NoteEntry e;
  e.noteId = LoadU32(p + note_entry::kNoteIdAt);
  e.noteClass = LoadU16(p + note_entry::kClassAt);
  e.flags = LoadU16(p + note_entry::kFlagsAt);
  e.firstSegment = LoadU32(p + note_entry::kFirstSegmentAt);
  e.segmentCount = LoadU16(p + note_entry::kSegmentCountAt);
  return e;
}

bool QdxFile::NoteEntryUsable(const NoteEntry& e) const {
  return e.noteId != 0 && e.segmentCount <= kMaxNoteSegments &&
         uint64_t{e.firstSegment} + e.segmentCount <= segmentCount_;
}

bool QdxFile::FindNote(uint32_t noteId, NoteEntry* out,
                       uint32_t* nextIndexHint) const {
  return FindWithHint(
      noteCount_, [this](uint32_t i) { return NoteAt(i); },
      [](const NoteEntry& e) { return e.noteId; }, noteId, out, nextIndexHint);
}

ObjectEntry QdxFile::ObjectAt(uint32_t index) const {
  const uint8_t* p = objects_.get() + uint64_t{index} * kObjectEntrySize;
  ObjectEntry o;
  o.objectId = LoadU32(p + object_entry::kObjectIdAt);
  o.type = LoadU16(p + object_entry::kTypeAt);
  o.objectClass = LoadU16(p + object_entry::kClassAt);
  o.storedSize = LoadU32(p + object_entry::kStoredSizeAt);
  o.dataOffset = LoadU64(p + object_entry::kDataOffsetAt);
  return o;
}

bool QdxFile::FindObject(uint32_t objectId, ObjectEntry* out,
                         uint32_t* nextIndexHint) const {
  return FindWithHint(
      objectCount_, [this](uint32_t i) { return ObjectAt(i); },
      [](const ObjectEntry& o) { return o.objectId; }, objectId, out,
      nextIndexHint);
}

STATUS QdxFile::LoadSegment(uint32_t index, Segment* out) const {
  const uint8_t* p =
      base_ + segmentTable_ + uint64_t{index} * kSegmentEntrySize;
  uint64_t offset = LoadU64(p + segment_entry::kOffsetAt);
  uint32_t length = LoadU32(p + segment_entry::kLengthAt);
  uint32_t itemCount = LoadU32(p + segment_entry::kItemCountAt);
  if (offset % kSegmentAlign != 0 || length > kMaxSegmentLength ||
      !RangeInside(offset, length, kHeaderSize, mappedLength_)) {
    return ERR_NOTE_DAMAGED;
  }
  Segment segment{base_ + offset, length};
  STATUS status = CheckSegmentItems(segment, itemCount);
  if (status == NOERROR) *out = segment;
  return status;
}

}  // namespace kavel::qdx
