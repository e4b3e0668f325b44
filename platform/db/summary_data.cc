/*
 * Builds and reads the summary data that follows a match record. BeginSummary reserves the match
 * bytes and writes an empty header. AddSummaryText appends text items and rewrites the header's
 * length and count after each one. QDXGetSummaryValue looks up a text item by name without regard
 * to ASCII case. The header's total counts only the bytes after the prefix, so every builder call
 * on one buffer must pass the same prefix.
 */
#include "platform/db/summary_data.h"

#include <cstring>

#include "platform/db/qdx_format.h"
#include "platform/db/qdx_items.h"
#include "platform/kavel_db.h"

namespace kavel {
namespace {

using qdx::LoadU16;
using qdx::StoreU16;

void Append(std::vector<uint8_t>* buffer, const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  buffer->insert(buffer->end(), bytes, bytes + length);
}

void AppendU16(std::vector<uint8_t>* buffer, uint16_t value) {
  uint8_t bytes[2];
  StoreU16(bytes, value);
  Append(buffer, bytes, sizeof(bytes));
}

// Finds the value of text item `name`; false when absent or malformed.
bool FindText(const uint8_t* summary, std::string_view name,
              std::string_view* value) {
  uint32_t total = LoadU16(summary);
  uint32_t count = LoadU16(summary + 2);
  if (total < kSummaryHeaderSize) return false;
  uint32_t offset = kSummaryHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // The offset never passes total, because it only grows by a size already checked to fit, so
    // these subtractions cannot wrap.
    if (total - offset < kSummaryItemHeaderSize) return false;
    const uint8_t* item = summary + offset;
    uint32_t nameLength = LoadU16(item);
    uint32_t type = LoadU16(item + 2);
    uint32_t valueLength = LoadU16(item + 4);
    uint32_t size = kSummaryItemHeaderSize + nameLength + valueLength;
    if (total - offset < size) return false;
    std::string_view itemName(
        reinterpret_cast<const char*>(item + kSummaryItemHeaderSize),
        nameLength);
    if (type == qdx::kTypeText && qdx::ItemNameEquals(itemName, name)) {
      *value = std::string_view(itemName.data() + nameLength, valueLength);
      return true;
    }
    offset += size;
  }
  return false;
}

}  // namespace

void BeginSummary(std::vector<uint8_t>* buffer, size_t prefix) {
  buffer->assign(prefix, 0);
  AppendU16(buffer, kSummaryHeaderSize);
  AppendU16(buffer, 0);
}

void AddSummaryText(std::vector<uint8_t>* buffer, size_t prefix,
                    std::string_view name, std::string_view value) {
  uint8_t* header = buffer->data() + prefix;
  size_t total = LoadU16(header);
  size_t room = 0xFFFF - total;
  // A name that cannot fit with its header drops the whole item silently; otherwise only the value
  // is cut. For example, a total of 65500 leaves 35 bytes, 11 go to the header and the name
  // "$Path", and 24 value bytes remain.
  if (name.size() + kSummaryItemHeaderSize > room) return;
  room -= name.size() + kSummaryItemHeaderSize;
  if (value.size() > room) value = value.substr(0, room);
  AppendU16(buffer, static_cast<uint16_t>(name.size()));
  AppendU16(buffer, qdx::kTypeText);
  AppendU16(buffer, static_cast<uint16_t>(value.size()));
  Append(buffer, name.data(), name.size());
  Append(buffer, value.data(), value.size());
  header = buffer->data() + prefix;  // the appends may have moved it
  StoreU16(header, static_cast<uint16_t>(buffer->size() - prefix));
  StoreU16(header + 2, static_cast<uint16_t>(LoadU16(header + 2) + 1));
}

}  // namespace kavel

// The value is cut to fit the buffer, and always terminated.
extern "C" KBOOL QDXGetSummaryValue(const void* summary, const char* name,
                                    char* buffer, uint16_t bufferLength) {
  if (buffer != nullptr && bufferLength > 0) buffer[0] = '\0';
  if (summary == nullptr || name == nullptr) return 0;
  std::string_view value;
  if (!kavel::FindText(static_cast<const uint8_t*>(summary), name, &value)) {
    return 0;
  }
  if (buffer != nullptr && bufferLength > 0) {
    // At most bufferLength - 1 bytes are copied so the terminator always fits: a 6-byte value in a
    // 4-byte buffer gives 3 bytes and the terminator.
    size_t n = value.size() < bufferLength ? value.size() : bufferLength - 1u;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}
