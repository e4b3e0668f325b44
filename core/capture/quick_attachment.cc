#include "core/capture/quick_attachment.h"

#include <cstdint>
#include <cstring>

namespace {

// Numbers of up to this many digits cannot overflow on the quick path.
constexpr int kQuickDigits = 18;

// Digits up to a '*', read as ConvertNumber reads a short run of them;
// null when the field is anything else.
const char* QuickNumber(const char* p, uint32_t* value) {
  uint64_t n = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9' && p - start < kQuickDigits) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  if (p == start || *p != '*') return nullptr;
  *value = static_cast<uint32_t>(n);
  return p + 1;
}

// Copies a name of `bytes` bytes. Names are short: word by word is several
// times faster here than the string instruction a compiler picks for a
// copy of unknown length.
void CopyShortName(char* to, const char* from, size_t bytes) {
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes; at += sizeof(uint64_t)) {
    std::memcpy(to + at, from + at, sizeof(uint64_t));
  }
  for (; at < bytes; ++at) to[at] = from[at];
}

}  // namespace

bool ParseQuickAttachment(const char* line, AttachmentEntry* entry, size_t* nameBytesKept) {
  const char* p = QuickNumber(line, &entry->key);
  if (p == nullptr || *p == '*') return false;
  const char* nameEnd = strchrnul(p, '*');
  if (*nameEnd != '*') return false;
  const size_t nameBytes = static_cast<size_t>(nameEnd - p);
  const size_t kept = nameBytes < static_cast<size_t>(kAttachmentNameMax)
                          ? nameBytes
                          : static_cast<size_t>(kAttachmentNameMax);
  p = QuickNumber(nameEnd + 1, &entry->nameLength);
  if (p != nullptr) p = QuickNumber(p, &entry->fileSize);
  if (p != nullptr) p = QuickNumber(p, &entry->storedSize);
  if (p == nullptr || *p < '0' || *p > '9') return false;
  uint32_t compression = 0;
  for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == kQuickDigits) return false;
    compression = compression * 10 + static_cast<uint32_t>(*p - '0');
  }
  CopyShortName(entry->name, nameEnd - nameBytes, kept);
  entry->name[kept] = '\0';
  entry->compressionType = static_cast<uint16_t>(compression);
  entry->refCount = 0;
  *nameBytesKept = kept;
  return true;
}
