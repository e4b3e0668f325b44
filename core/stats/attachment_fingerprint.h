// An attachment's identity (core/stats/attachment_identity.h) hashed to 128
// bits. A run without -v hashes each attachment once, on the run's thread,
// and every count that finds repeats by fingerprint (the database's own
// block, the run-wide block, each capture's own savings, the slim rows of
// a ClickHouse run) reads that one hash.
#ifndef XAROEST_CORE_STATS_ATTACHMENT_FINGERPRINT_H_
#define XAROEST_CORE_STATS_ATTACHMENT_FINGERPRINT_H_

#include <cstddef>
#include <cstdint>

#include "core/stats/stats.h"

// Equal for the same attachment.
struct AttachmentFingerprint {
  uint64_t low;
  uint64_t high;
  uint32_t storedSize;
};

AttachmentFingerprint FingerprintOf(const AttachmentEntry& entry);
// The same when the name's length is known: `nameBytes` is what
// IdentityOf(entry) would find.
AttachmentFingerprint FingerprintOf(const AttachmentEntry& entry, size_t nameBytes);
// What the counts by fingerprint read of an attachment, and nothing else:
// a run that hashes on one thread and counts on another hands over this
// much instead of the whole entry.
struct HashedAttachment {
  AttachmentFingerprint fingerprint;  // holds the stored size
  uint16_t compressionType;
  uint16_t nameBytes;  // the name's length, as IdentityOf(entry) finds it
};

HashedAttachment HashAttachment(const AttachmentEntry& entry);

// The same from the identity as EncodeIdentity lays it out.
AttachmentFingerprint FingerprintOfEncoded(const unsigned char* encoded,
                                           size_t bytes);

#endif  // XAROEST_CORE_STATS_ATTACHMENT_FINGERPRINT_H_
