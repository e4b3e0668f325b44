/*
 * Turns a DatabaseModel into the bytes of a database file. Layout sorts notes and objects by id
 * and rejects duplicates, then encodes every note's item segments in note order. It places the
 * header, the note, segment and object tables, then the segments, and fills them all in. Only the
 * metadata is built in memory: objects get offsets back to back after it and count toward the file
 * size, and WriteDatabaseImage extends the file with ftruncate instead of writing them. Damage
 * flags in the model produce deliberately broken entries: an overrunning value length, a wrong
 * item count, an offset past the file, or a note without a usable first segment.
 */
#include "tools/qdxtool/qdx_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/db/qdx_format.h"

namespace qdxtool {
namespace {

using namespace kavel::qdx;

constexpr uint64_t kTableAlign = 8;
// Far past any file: a segment placed here is outside the metadata.
constexpr uint64_t kOutsideOffset = 0xFFFFFFFFFFFFFFF8ull;
// A first segment no table can hold.
constexpr uint32_t kNoSegment = 0xFFFFFFFFu;

// Rounds n up to a multiple of alignment: n=13 with alignment 8 gives 20/8*8 = 16, and n=16 stays
// 16.
uint64_t AlignUp(uint64_t n, uint64_t alignment) {
  return (n + alignment - 1) / alignment * alignment;
}

// One segment's item records together with what its table entry announces; itemCount may exceed
// the records written, and outside redirects the entry's offset.
struct EncodedSegment {
  std::vector<uint8_t> bytes;
  uint32_t itemCount = 0;
  bool outside = false;
};

// Appends one record: a header carrying the name and value lengths, then the name, then a value
// holding the data type followed by the payload. valueLength includes kMinValueLength, the room
// for the data type. resize zero-fills, so any bytes ItemRecordSize reserves beyond those written
// stay zero.
void AppendItemRecord(const ItemModel& item, std::vector<uint8_t>* out) {
  uint32_t nameLength = static_cast<uint32_t>(item.name.size());
  uint32_t valueLength =
      static_cast<uint32_t>(item.payload.size()) + kMinValueLength;
  size_t start = out->size();
  out->resize(start + ItemRecordSize(nameLength, valueLength), 0);
  uint8_t* record = out->data() + start;
  StoreU16(record, static_cast<uint16_t>(nameLength));
  // With kValueOverrun the header announces 0xFFFF while only the real value bytes are written, so
  // the record claims more value than it holds.
  uint16_t announced = item.damage == ItemDamage::kValueOverrun
                           ? uint16_t{0xFFFF}
                           : static_cast<uint16_t>(valueLength);
  StoreU16(record + 2, announced);
  std::memcpy(record + kItemHeaderSize, item.name.data(), nameLength);
  uint8_t* value = record + ItemValueOffset(nameLength);
  StoreU16(value, item.dataType);
  std::memcpy(value + kMinValueLength, item.payload.data(),
              item.payload.size());
}

bool EncodeSegment(const SegmentModel& model, EncodedSegment* out,
                   std::string* error) {
  // Both lengths are checked before appending so neither 16-bit field can wrap. When a check
  // fails, records already appended stay in out->bytes, but the whole layout fails anyway.
  for (const ItemModel& item : model.items) {
    if (item.name.size() > 0xFFFF ||
        item.payload.size() + kMinValueLength > 0xFFFF) {
      *error = "item \"" + item.name.substr(0, 40) + "\" is too large";
      return false;
    }
    AppendItemRecord(item, &out->bytes);
  }
  // Each item passing its own check does not bound the sum, so the whole segment is checked once
  // all its records are in.
  if (out->bytes.size() > kMaxSegmentLength) {
    *error = "an item segment exceeds 65535 bytes";
    return false;
  }
  out->itemCount = static_cast<uint32_t>(model.items.size());
  // kWrongCount announces one item more than the segment holds.
  if (model.damage == SegmentDamage::kWrongCount) ++out->itemCount;
  out->outside = model.damage == SegmentDamage::kOutside;
  return true;
}

// Stable-sorts by key, then reports a duplicate when two neighbours match: ids 7, 3, 7 sort to 3,
// 7, 7, and the second pair is equal.
template <typename T, typename Key>
bool SortedUnique(std::vector<const T*>* sorted, Key key) {
  std::stable_sort(sorted->begin(), sorted->end(),
                   [&](const T* a, const T* b) { return key(a) < key(b); });
  for (size_t i = 1; i < sorted->size(); ++i) {
    if (key((*sorted)[i - 1]) == key((*sorted)[i])) return false;
  }
  return true;
}

// Holds pointers into model_, so the model must outlive the Layout. Build is meant to run once,
// because its steps append to the member vectors.
class Layout {
 public:
  explicit Layout(const DatabaseModel& model) : model_(model) {}

  // Segments must be encoded before the tables are placed, since their sizes decide every offset,
  // and metadata is sized from metadataLength_ before anything is written into it. On failure the
  // image is left untouched.
  bool Build(DatabaseImage* image, std::string* error) {
    if (!SortEntries(error) || !EncodeSegments(error)) return false;
    PlaceTables();
    image->metadata.assign(metadataLength_, 0);
    WriteHeader(image->metadata.data());
    WriteNotesAndSegments(image->metadata.data());
    image->fileSize = WriteObjects(image->metadata.data());
    return true;
  }

 private:
  bool SortEntries(std::string* error) {
    for (const NoteModel& n : model_.notes) notes_.push_back(&n);
    for (const ObjectModel& o : model_.objects) objects_.push_back(&o);
    if (!SortedUnique(&notes_, [](const NoteModel* n) { return n->noteId; })) {
      *error = "two notes have the same id";
      return false;
    }
    // Ids are unsigned and sorted, so only the first note can have id 0. Objects get no such
    // check.
    if (!notes_.empty() && notes_.front()->noteId == 0) {
      *error = "note id 0 is not allowed";
      return false;
    }
    if (!SortedUnique(&objects_,
                      [](const ObjectModel* o) { return o->objectId; })) {
      *error = "two objects have the same id";
      return false;
    }
    return true;
  }

  // Segments go into one flat list in sorted note order, so each note's segments are contiguous,
  // and WriteNotesAndSegments can assign first-segment indices just by counting.
  bool EncodeSegments(std::string* error) {
    for (const NoteModel* note : notes_) {
      if (note->segments.size() > kMaxNoteSegments) {
        *error = "note " + std::to_string(note->noteId) +
                 " needs more than 64 item segments";
        return false;
      }
      for (const SegmentModel& segment : note->segments) {
        segments_.emplace_back();
        if (!EncodeSegment(segment, &segments_.back(), error)) return false;
      }
    }
    return true;
  }

  // Each table starts at the next multiple of kTableAlign after the one before; a note table
  // ending at 100 puts the segment table at 104. Segments begin after the object table on
  // kSegmentAlign boundaries, each padded to the next one, so metadataLength_ ends aligned.
  void PlaceTables() {
    noteTable_ = kHeaderSize;
    segmentTable_ =
        AlignUp(noteTable_ + notes_.size() * kNoteEntrySize, kTableAlign);
    objectTable_ = AlignUp(
        segmentTable_ + segments_.size() * kSegmentEntrySize, kTableAlign);
    uint64_t end = AlignUp(objectTable_ + objects_.size() * kObjectEntrySize,
                           kSegmentAlign);
    for (const EncodedSegment& s : segments_) {
      segmentOffsets_.push_back(end);
      end = AlignUp(end + s.bytes.size(), kSegmentAlign);
    }
    metadataLength_ = end;
  }

  void WriteHeader(uint8_t* base) const {
    std::memcpy(base + header::kMagicAt, kMagic, sizeof(kMagic));
    StoreU16(base + header::kVersionAt, kFormatVersion);
    StoreU16(base + header::kHeaderSizeAt, kHeaderSize);
    StoreU64(base + header::kMetadataLengthAt, metadataLength_);
    StoreU64(base + header::kNoteTableAt, noteTable_);
    StoreU32(base + header::kNoteCountAt, static_cast<uint32_t>(notes_.size()));
    StoreU32(base + header::kSegmentCountAt,
             static_cast<uint32_t>(segments_.size()));
    StoreU64(base + header::kSegmentTableAt, segmentTable_);
    StoreU64(base + header::kObjectTableAt, objectTable_);
    StoreU32(base + header::kObjectCountAt,
             static_cast<uint32_t>(objects_.size()));
  }

  void WriteNotesAndSegments(uint8_t* base) const {
    // The segment index runs across all notes. A badEntry note announces kNoSegment but its
    // segments are still written and counted, so later notes keep their correct indices.
    uint32_t segment = 0;
    for (size_t i = 0; i < notes_.size(); ++i) {
      const NoteModel& note = *notes_[i];
      uint8_t* e = base + noteTable_ + i * kNoteEntrySize;
      StoreU32(e + note_entry::kNoteIdAt, note.noteId);
      StoreU16(e + note_entry::kClassAt, note.noteClass);
      StoreU16(e + note_entry::kFlagsAt, note.hasFile ? kNoteHasFile : 0);
      StoreU32(e + note_entry::kFirstSegmentAt,
               note.badEntry ? kNoSegment : segment);
      StoreU16(e + note_entry::kSegmentCountAt,
               static_cast<uint16_t>(note.segments.size()));
      for (size_t k = 0; k < note.segments.size(); ++k, ++segment) {
        WriteSegment(base, segment);
      }
    }
  }

  // An outside segment's bytes are still copied to their real offset; only its table entry points
  // at kOutsideOffset. An empty segment keeps its offset and copies nothing.
  void WriteSegment(uint8_t* base, uint32_t index) const {
    const EncodedSegment& s = segments_[index];
    uint8_t* e = base + segmentTable_ + uint64_t{index} * kSegmentEntrySize;
    StoreU64(e + segment_entry::kOffsetAt,
             s.outside ? kOutsideOffset : segmentOffsets_[index]);
    StoreU32(e + segment_entry::kLengthAt,
             static_cast<uint32_t>(s.bytes.size()));
    StoreU32(e + segment_entry::kItemCountAt, s.itemCount);
    if (!s.bytes.empty()) {
      std::memcpy(base + segmentOffsets_[index], s.bytes.data(),
                  s.bytes.size());
    }
  }

  // Objects follow the metadata back to back; returns the file's size.
  uint64_t WriteObjects(uint8_t* base) const {
    // Offsets follow sorted id order with no padding: a metadata length of 4096 and stored sizes
    // 10 and 20 give offsets 4096 and 4106 and a file size of 4126.
    uint64_t offset = metadataLength_;
    for (size_t i = 0; i < objects_.size(); ++i) {
      const ObjectModel& o = *objects_[i];
      uint8_t* e = base + objectTable_ + i * kObjectEntrySize;
      StoreU32(e + object_entry::kObjectIdAt, o.objectId);
      StoreU16(e + object_entry::kTypeAt, o.type);
      StoreU16(e + object_entry::kClassAt, o.objectClass);
      StoreU32(e + object_entry::kStoredSizeAt, o.storedSize);
      StoreU64(e + object_entry::kDataOffsetAt, offset);
      offset += o.storedSize;
    }
    return offset;
  }

  const DatabaseModel& model_;
  std::vector<const NoteModel*> notes_;
  std::vector<const ObjectModel*> objects_;
  std::vector<EncodedSegment> segments_;
  std::vector<uint64_t> segmentOffsets_;
  uint64_t noteTable_ = 0;
  uint64_t segmentTable_ = 0;
  uint64_t objectTable_ = 0;
  uint64_t metadataLength_ = 0;
};

// write may write fewer bytes than asked, so the loop continues from where it stopped. EINTR is
// retried, and a zero return counts as failure so the loop cannot spin forever.
bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool LayOutDatabase(const DatabaseModel& model, DatabaseImage* image,
                    std::string* error) {
  return Layout(model).Build(image, error);
}

bool WriteDatabaseImage(const DatabaseImage& image, const std::string& path,
                        std::string* error) {
  // O_TRUNC drops any older content, so bytes past the new metadata cannot survive from an earlier
  // file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // ftruncate grows the file to fileSize, leaving the object range unwritten. The message uses
  // errno from whichever of the two steps failed.
  bool ok = WriteAll(fd, image.metadata.data(), image.metadata.size()) &&
            ftruncate(fd, static_cast<off_t>(image.fileSize)) == 0;
  if (!ok) *error = path + ": " + std::strerror(errno);
  // A close error is reported only when nothing failed earlier, so the first failure's message is
  // the one kept.
  if (close(fd) != 0 && ok) {
    *error = path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// The whole layout is done in memory before the file is opened, so a model that fails layout
// neither creates nor truncates a file.
bool WriteDatabase(const DatabaseModel& model, const std::string& path,
                   std::string* error) {
  DatabaseImage image;
  return LayOutDatabase(model, &image, error) &&
         WriteDatabaseImage(image, path, error);
}

}  // namespace qdxtool
