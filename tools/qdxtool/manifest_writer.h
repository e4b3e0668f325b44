// Writes manifest lines, so that what qdxtool generates or reads can be
// rebuilt with `qdxtool build`.
#ifndef TOOLS_QDXTOOL_MANIFEST_WRITER_H_
#define TOOLS_QDXTOOL_MANIFEST_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kavel_types.h"

namespace qdxtool {

// How a file line names its object.
struct ObjectReference {
  bool explicitId = false;  // write object=N (else the builder numbers it)
  bool missing = false;     // the object is deliberately absent
  std::optional<uint32_t> stored;  // write stored=; omitted means the size
};

class ManifestWriter {
 public:
  explicit ManifestWriter(std::string* out) : out_(out) {}

  void Comment(std::string_view text);
  // Lines made by another writer.
  void Raw(std::string_view lines) { out_->append(lines); }
  void Database(std::string_view path);
  void PlainFile(std::string_view path, std::string_view content);
  void Note(uint32_t noteId, uint16_t noteClass,
            std::optional<bool> attachments);
  void File(const FileObjectInfo& info, std::string_view name,
            const ObjectReference& object);
  void Item(std::string_view name, uint16_t dataType,
            std::string_view payload);
  void Segment();
  void Damage(std::string_view kind);
  void Object(uint32_t objectId, uint16_t type, uint16_t objectClass,
              uint32_t storedSize);

 private:
  void Field(std::string_view key, std::string_view value);
  void Field(std::string_view key, uint64_t value);
  void FieldIfSet(std::string_view key, uint64_t value);
  void Hex(std::string_view key, uint64_t value);

  std::string* out_;
};

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_MANIFEST_WRITER_H_
