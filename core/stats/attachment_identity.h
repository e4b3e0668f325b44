// What makes two attachments the same attachment: equal key, stored size,
// name length, file size and name (byte for byte, up to its terminator).
// The compression type plays no part. Every place that finds repeats (the
// trees, the fingerprints, the sample's coverage table) reads an
// attachment's identity through this file, so that its fields and their
// order are written down once.
#ifndef XAROEST_CORE_STATS_ATTACHMENT_IDENTITY_H_
#define XAROEST_CORE_STATS_ATTACHMENT_IDENTITY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/stats/stats.h"

// The four numbers of the identity, in the order they are hashed.
struct IdentityNumbers {
  uint32_t key;
  uint32_t storedSize;
  uint32_t nameLength;
  uint32_t fileSize;
};
static_assert(sizeof(IdentityNumbers) == 16);

// An attachment's identity, pointing at its name (not terminated here).
struct AttachmentIdentity {
  IdentityNumbers numbers;
  const char* name;
  uint16_t nameBytes;
};

// Defined here, inline: every attachment of a run passes through them
// several times.

// The identity of `entry` whose name has `nameBytes` bytes; the name stays
// the entry's.
inline AttachmentIdentity IdentityOf(const AttachmentEntry& entry, size_t nameBytes) {
  return {{entry.key, entry.storedSize, entry.nameLength, entry.fileSize},
          entry.name,
          static_cast<uint16_t>(nameBytes)};
}

// The same, its name's length found.
inline AttachmentIdentity IdentityOf(const AttachmentEntry& entry) {
  return IdentityOf(entry, strnlen(entry.name, kAttachmentNameMax));
}

// The cheap numbers first; the name only when all four match.
inline bool SameIdentity(const AttachmentIdentity& a,
                         const AttachmentIdentity& b) {
  return a.numbers.key == b.numbers.key &&
         a.numbers.storedSize == b.numbers.storedSize &&
         a.numbers.nameLength == b.numbers.nameLength &&
         a.numbers.fileSize == b.numbers.fileSize &&
         a.nameBytes == b.nameBytes &&
         std::memcmp(a.name, b.name, a.nameBytes) == 0;
}

// The identity as bytes: the numbers (host order) and then the name's
// bytes. At most kIdentityBytesMax; returns how many were written.
inline constexpr size_t kIdentityBytesMax =
    sizeof(IdentityNumbers) + kAttachmentNameMax;
inline size_t EncodeIdentity(const AttachmentIdentity& identity,
                             unsigned char* out) {
  std::memcpy(out, &identity.numbers, sizeof(identity.numbers));
  std::memcpy(out + sizeof(identity.numbers), identity.name, identity.nameBytes);
  return sizeof(identity.numbers) + identity.nameBytes;
}

// The stored size inside an encoded identity.
inline uint32_t StoredSizeOfEncoded(const unsigned char* encoded) {
  uint32_t storedSize;
  std::memcpy(&storedSize, encoded + offsetof(IdentityNumbers, storedSize),
              sizeof(storedSize));
  return storedSize;
}

#endif  // XAROEST_CORE_STATS_ATTACHMENT_IDENTITY_H_
