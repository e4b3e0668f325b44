// The packed stored form of a file object descriptor and its host form.
#ifndef PLATFORM_DB_FILE_OBJECT_CODEC_H_
#define PLATFORM_DB_FILE_OBJECT_CODEC_H_

#include <cstdint>

#include "platform/kavel_types.h"

namespace kavel::qdx {

// REQUIRES: `packed` has ODS_FILEOBJECT_SIZE readable bytes.
FileObjectInfo UnpackFileObject(const uint8_t* packed);
// REQUIRES: `packed` has ODS_FILEOBJECT_SIZE writable bytes.
void PackFileObject(const FileObjectInfo& info, uint8_t* packed);

}  // namespace kavel::qdx

#endif  // PLATFORM_DB_FILE_OBJECT_CODEC_H_
