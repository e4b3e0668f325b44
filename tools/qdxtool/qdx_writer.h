// Writes a database file from its description.
#ifndef TOOLS_QDXTOOL_QDX_WRITER_H_
#define TOOLS_QDXTOOL_QDX_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qdxtool/database_model.h"

namespace qdxtool {

struct DatabaseImage {
  std::vector<uint8_t> metadata;  // every byte before the objects
  uint64_t fileSize = 0;          // metadata plus every object's stored size
};

// Lays the database out. Notes are written sorted by id, objects by id.
// False with a reason when the description cannot be written: duplicate
// note or object ids, a note id 0, an item or segment too large, too many
// segments in a note.
bool LayOutDatabase(const DatabaseModel& model, DatabaseImage* image,
                    std::string* error);

// Writes the metadata and extends the file to its full size without
// writing the objects, which stay holes: the file is as large as the
// attachments it holds but takes only the metadata's space on disk.
bool WriteDatabaseImage(const DatabaseImage& image, const std::string& path,
                        std::string* error);

bool WriteDatabase(const DatabaseModel& model, const std::string& path,
                   std::string* error);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_QDX_WRITER_H_
