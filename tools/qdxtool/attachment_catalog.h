// Synthetic attached files with the look of a real mail server's: mostly
// office documents and pictures of tens to hundreds of kilobytes, some
// archives and videos, and a thin tail of files of several gigabytes.
#ifndef TOOLS_QDXTOOL_ATTACHMENT_CATALOG_H_
#define TOOLS_QDXTOOL_ATTACHMENT_CATALOG_H_

#include <cstdint>
#include <string>

#include "tools/qdxtool/random_source.h"

namespace qdxtool {

struct SyntheticFile {
  std::string name;
  uint32_t fileSize = 0;
  uint16_t compression = 0;  // 0 none, 1 Huffman, 2 LZ1, 3 LZ1 + Huffman
  uint32_t storedSize = 0;   // never above fileSize
  uint64_t created = 0;
  uint64_t modified = 0;
};

// The largest file the generator makes, below the 32-bit size limit.
inline constexpr uint32_t kLargestFileSize = 4000000000u;

SyntheticFile DrawAttachment(RandomSource& rng);

// A short subject line for a document.
std::string DrawSubject(RandomSource& rng);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_ATTACHMENT_CATALOG_H_
