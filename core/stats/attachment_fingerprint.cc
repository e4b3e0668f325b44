/*
 * Turns an attachment's identity into a 128-bit XXH3 fingerprint: the identity is encoded to bytes
 * and hashed, and the stored size, read back from those bytes, is carried beside the hash.
 */
#include "core/stats/attachment_fingerprint.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/stats/attachment_identity.h"

AttachmentFingerprint FingerprintOfEncoded(const unsigned char* encoded,
                                           size_t bytes) {
  const XXH128_hash_t hash = XXH3_128bits(encoded, bytes);
  return {hash.low64, hash.high64, StoredSizeOfEncoded(encoded)};
}

AttachmentFingerprint FingerprintOf(const AttachmentEntry& entry, size_t nameBytes) {
  // Big enough for any identity, since the name's bytes never exceed kAttachmentNameMax.
  unsigned char encoded[kIdentityBytesMax];
  const size_t bytes = EncodeIdentity(IdentityOf(entry, nameBytes), encoded);
  return FingerprintOfEncoded(encoded, bytes);
}

AttachmentFingerprint FingerprintOf(const AttachmentEntry& entry) {
  return FingerprintOf(entry, IdentityOf(entry).nameBytes);
}

HashedAttachment HashAttachment(const AttachmentEntry& entry) {
  // The name is measured once, serving both the hash and the returned nameBytes.
  const size_t nameBytes = IdentityOf(entry).nameBytes;
  return {FingerprintOf(entry, nameBytes), entry.compressionType, static_cast<uint16_t>(nameBytes)};
}
