// An attachment as the scan would hand it over, for tests that feed the
// accounting, the reports or the capture writer directly.
#ifndef XAROEST_TESTS_SUPPORT_ATTACHMENT_ENTRY_H_
#define XAROEST_TESTS_SUPPORT_ATTACHMENT_ENTRY_H_

#include <cstdint>
#include <string>

#include "core/stats/stats.h"

namespace xaroest_test {

// The key is derived as the scan derives it: name length plus file size.
inline AttachmentEntry Entry(const std::string& name, uint32_t fileSize,
                             uint32_t storedSize,
                             uint16_t compressionType = 1) {
  AttachmentEntry entry{};
  CopyBounded(entry.name, name.c_str(), sizeof(entry.name));
  entry.nameLength = static_cast<uint32_t>(name.size());
  entry.fileSize = fileSize;
  entry.key = entry.nameLength + fileSize;
  entry.storedSize = storedSize;
  entry.compressionType = compressionType;
  return entry;
}

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SUPPORT_ATTACHMENT_ENTRY_H_
