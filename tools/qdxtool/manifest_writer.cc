/*
 * ManifestWriter appends manifest lines to out_, with one method per keyword and the same keywords
 * the parser reads. String values pass through QuoteValue so that they tokenize back exactly.
 * Fields whose value equals the parser's default are left out where the parser would restore them,
 * so a dump that is rebuilt gives the same values.
 */
#include "tools/qdxtool/manifest_writer.h"

#include <charconv>

#include "platform/db/qdx_format.h"
#include "tools/qdxtool/manifest_tokens.h"

namespace qdxtool {
namespace {

// innards[1] is the high half and innards[0] the low, matching how the parser splits created= and
// modified=.
uint64_t TimeBits(const TIMEDATE& t) {
  return (static_cast<uint64_t>(t.innards[1]) << 32) | t.innards[0];
}

}  // namespace

void ManifestWriter::Field(std::string_view key, std::string_view value) {
  out_->push_back(' ');
  out_->append(key);
  out_->push_back('=');
  out_->append(QuoteValue(value));
}

// 24 bytes hold any uint64_t, which has at most 20 decimal digits.
void ManifestWriter::Field(std::string_view key, uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  out_->push_back(' ');
  out_->append(key);
  out_->push_back('=');
  out_->append(digits, result.ptr);
}

// Zero is omitted because the parser defaults these fields to 0.
void ManifestWriter::FieldIfSet(std::string_view key, uint64_t value) {
  if (value != 0) Field(key, value);
}

// Lowercase without padding; for example, 255 becomes id=0xff, which ParseNumber reads as
// hexadecimal.
void ManifestWriter::Hex(std::string_view key, uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value, 16);
  out_->push_back(' ');
  out_->append(key);
  out_->append("=0x");
  out_->append(digits, result.ptr);
}

void ManifestWriter::Comment(std::string_view text) {
  out_->append("# ");
  out_->append(text);
  out_->push_back('\n');
}

void ManifestWriter::Database(std::string_view path) {
  out_->append("database ");
  out_->append(QuoteValue(path));
  out_->push_back('\n');
}

void ManifestWriter::PlainFile(std::string_view path,
                               std::string_view content) {
  out_->append("plainfile ");
  out_->append(QuoteValue(path));
  if (!content.empty()) Field("text", content);
  out_->push_back('\n');
}

void ManifestWriter::Note(uint32_t noteId, uint16_t noteClass,
                          std::optional<bool> attachments) {
  out_->append("note");
  Hex("id", noteId);
  Hex("class", noteClass);
  // When no flag is given, the parser derives it from whether the note has a $FILE item.
  if (attachments.has_value()) Field("attachments", *attachments ? "yes" : "no");
  out_->push_back('\n');
}

void ManifestWriter::File(const FileObjectInfo& info, std::string_view name,
                          const ObjectReference& object) {
  out_->append("file");
  Field("name", name);
  Field("size", info.fileSize);
  // Omitted when unset, so that the parser takes stored equal to size.
  if (object.stored.has_value()) Field("stored", *object.stored);
  Field("compression", info.compressionType);
  FieldIfSet("objtype", info.objectType);
  // An explicit missing id is written as object=N missing=yes; a missing id without one is written
  // as object=missing, so the parser picks a fresh id. With neither field, the parser makes a
  // fresh, present object.
  if (object.explicitId) Field("object", info.objectId);
  if (object.missing) {
    if (object.explicitId) {
      Field("missing", "yes");
    } else {
      Field("object", "missing");
    }
  }
  FieldIfSet("host", info.hostType);
  FieldIfSet("attributes", info.fileAttributes);
  FieldIfSet("flags", info.flags);
  FieldIfSet("created", TimeBits(info.fileCreated));
  FieldIfSet("modified", TimeBits(info.fileModified));
  // Written only when it differs, because the parser defaults it to the name's length.
  if (info.fileNameLength != name.size()) {
    Field("namelength", info.fileNameLength);
  }
  out_->push_back('\n');
}

void ManifestWriter::Item(std::string_view name, uint16_t dataType,
                          std::string_view payload) {
  out_->append("item");
  Field("name", name);
  // Text payloads are written readable as value=; every other type is written as hex=.
  if (dataType == kavel::qdx::kTypeText) {
    Field("type", "text");
    if (!payload.empty()) Field("value", payload);
    out_->push_back('\n');
    return;
  }
  if (dataType == kavel::qdx::kTypeNumber) {
    Field("type", "number");
  } else if (dataType == kavel::qdx::kTypeObject) {
    Field("type", "object");
  } else {
    Field("type", dataType);
  }
  if (!payload.empty()) Field("hex", ToHex(payload));
  out_->push_back('\n');
}

void ManifestWriter::Segment() { out_->append("segment\n"); }

void ManifestWriter::Damage(std::string_view kind) {
  out_->append("damage ");
  out_->append(kind);
  out_->push_back('\n');
}

// id and stored are always written because the parser requires them.
void ManifestWriter::Object(uint32_t objectId, uint16_t type,
                            uint16_t objectClass, uint32_t storedSize) {
  out_->append("object");
  Field("id", objectId);
  Field("stored", storedSize);
  FieldIfSet("type", type);
  FieldIfSet("class", objectClass);
  out_->push_back('\n');
}

}  // namespace qdxtool
