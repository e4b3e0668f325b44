/*
 * Converts between the packed stored form of a file object descriptor and FileObjectInfo. Each
 * field is read or written at its file_object offset through the LoadU16/LoadU32 and
 * StoreU16/StoreU32 helpers. ODSReadMemory is the library's C entry to the unpacking side. It
 * decodes count consecutive descriptors and moves the caller's position past them, which lets a
 * caller find the file name that follows.
 */
#include "platform/db/file_object_codec.h"

#include "platform/db/qdx_format.h"
#include "platform/kavel_os.h"

namespace kavel::qdx {
namespace {

// Ties the layout's size to the public constant, so the stride in ODSReadMemory matches the bytes
// each unpack reads.
static_assert(kFileObjectSize == ODS_FILEOBJECT_SIZE);

TIMEDATE LoadTime(const uint8_t* p) {
  // A time is stored as two 32-bit words, innards[0] first, then innards[1] four bytes later.
  return TIMEDATE{{LoadU32(p), LoadU32(p + 4)}};
}

void StoreTime(uint8_t* p, const TIMEDATE& t) {
  StoreU32(p, t.innards[0]);
  StoreU32(p + 4, t.innards[1]);
}

}  // namespace

FileObjectInfo UnpackFileObject(const uint8_t* p) {
  // Zero-initialized first, so any member not loaded below reads as zero.
  FileObjectInfo info{};
  info.objectType = LoadU16(p + file_object::kObjectTypeAt);
  info.objectId = LoadU32(p + file_object::kObjectIdAt);
  info.fileNameLength = LoadU16(p + file_object::kFileNameLengthAt);
  info.hostType = LoadU16(p + file_object::kHostTypeAt);
  info.compressionType = LoadU16(p + file_object::kCompressionTypeAt);
  info.fileAttributes = LoadU16(p + file_object::kFileAttributesAt);
  info.flags = LoadU16(p + file_object::kFlagsAt);
  info.fileSize = LoadU32(p + file_object::kFileSizeAt);
  info.fileCreated = LoadTime(p + file_object::kCreatedAt);
  info.fileModified = LoadTime(p + file_object::kModifiedAt);
  return info;
}

void PackFileObject(const FileObjectInfo& info, uint8_t* p) {
  StoreU16(p + file_object::kObjectTypeAt, info.objectType);
  StoreU32(p + file_object::kObjectIdAt, info.objectId);
  StoreU16(p + file_object::kFileNameLengthAt, info.fileNameLength);
  StoreU16(p + file_object::kHostTypeAt, info.hostType);
  StoreU16(p + file_object::kCompressionTypeAt, info.compressionType);
  StoreU16(p + file_object::kFileAttributesAt, info.fileAttributes);
  StoreU16(p + file_object::kFlagsAt, info.flags);
  StoreU32(p + file_object::kFileSizeAt, info.fileSize);
  StoreTime(p + file_object::kCreatedAt, info.fileCreated);
  StoreTime(p + file_object::kModifiedAt, info.fileModified);
}

}  // namespace kavel::qdx

// Only the file object descriptor is known; any other type leaves both the
// output and the position untouched.
extern "C" void ODSReadMemory(const void** position, uint16_t type, void* out,
                              uint16_t count) {
  // A null position, null pointer behind it or null output also returns at once, with nothing
  // written.
  if (position == nullptr || *position == nullptr || out == nullptr ||
      type != ODS_FILEOBJECT) {
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(*position);
  FileObjectInfo* info = static_cast<FileObjectInfo*>(out);
  // Bounds are not checked here; the caller must supply count * ODS_FILEOBJECT_SIZE readable
  // bytes. For example, count 2 fills two entries and moves the position on by 2 *
  // ODS_FILEOBJECT_SIZE bytes, while count 0 leaves it where it was.
  for (uint16_t i = 0; i < count; ++i) {
    info[i] = kavel::qdx::UnpackFileObject(p);
    p += ODS_FILEOBJECT_SIZE;
  }
  *position = p;
}
