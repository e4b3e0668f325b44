// The attachment record as the estimator writes it, read in one pass.
#ifndef XAROEST_CORE_CAPTURE_QUICK_ATTACHMENT_H_
#define XAROEST_CORE_CAPTURE_QUICK_ATTACHMENT_H_

#include <cstddef>

#include "core/stats/stats.h"

// "ATTMT*" at the start of a terminated line, compared byte by byte: each
// comparison stops a shorter line at its terminator.
inline bool IsAttachmentTag(const char* line) {
  return line[0] == 'A' && line[1] == 'T' && line[2] == 'T' &&
         line[3] == 'M' && line[4] == 'T' && line[5] == '*';
}

// Reads the fields after the tag of a terminated line into `entry` when
// they are plain digits in every number field and a name without a zero
// byte, and sets `nameBytes` to the length of the name kept; false for any
// other line (signs, blanks, empty or missing fields), which the general
// reading then reads with the same result, only slower.
bool ParseQuickAttachment(const char* fields, AttachmentEntry* entry, size_t* nameBytes);

#endif  // XAROEST_CORE_CAPTURE_QUICK_ATTACHMENT_H_
