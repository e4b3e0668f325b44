/*
 * Builds an attachment's identity from its entry, compares two identities, and lays one out for
 * hashing as the four numbers in host order followed by the unterminated name. StoredSizeOfEncoded
 * reads back from that layout, so it must agree with IdentityNumbers' field order.
 */
#include "core/stats/attachment_identity.h"

#include <cstring>

AttachmentIdentity IdentityOf(const AttachmentEntry& entry) {
  return {{entry.key, entry.storedSize, entry.nameLength, entry.fileSize},
          entry.name,
          static_cast<uint16_t>(strnlen(entry.name, kAttachmentNameMax))};
}

// The cheap numbers first; the name only when all four match.
bool SameIdentity(const AttachmentIdentity& a, const AttachmentIdentity& b) {
  return a.numbers.key == b.numbers.key &&
         a.numbers.storedSize == b.numbers.storedSize &&
         a.numbers.nameLength == b.numbers.nameLength &&
         a.numbers.fileSize == b.numbers.fileSize &&
         a.nameBytes == b.nameBytes &&
         std::memcmp(a.name, b.name, a.nameBytes) == 0;
}

size_t EncodeIdentity(const AttachmentIdentity& identity, unsigned char* out) {
  std::memcpy(out, &identity.numbers, sizeof(identity.numbers));
  std::memcpy(out + sizeof(identity.numbers), identity.name, identity.nameBytes);
  return sizeof(identity.numbers) + identity.nameBytes;
}

uint32_t StoredSizeOfEncoded(const unsigned char* encoded) {
  uint32_t storedSize;
  // storedSize follows the 4-byte key, so it sits at offset 4; memcpy reads it without assuming
  // the buffer is aligned.
  std::memcpy(&storedSize, encoded + offsetof(IdentityNumbers, storedSize),
              sizeof(storedSize));
  return storedSize;
}
