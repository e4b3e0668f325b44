// Shared pieces of the library tests: a data directory of the test's own,
// databases built from manifest text, and byte patches for damaged files.
#ifndef XAROEST_TESTS_PLATFORM_LIBRARY_TEST_SUPPORT_H_
#define XAROEST_TESTS_PLATFORM_LIBRARY_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kavel.h"
#include "platform/kavel_testing.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {

// What a walk of one document's "$FILE" items found, read exactly as the
// estimator reads it.
struct WalkedFile {
  std::string name;
  uint16_t nameLength = 0;
  uint32_t fileSize = 0;
  uint16_t compression = 0;
  uint32_t storedSize = 0;
  STATUS sizeStatus = 0;
  bool operator==(const WalkedFile&) const = default;
};
struct DocumentWalk {
  STATUS openStatus = 0;
  STATUS endStatus = 0;  // the status that ended the walk
  std::vector<WalkedFile> files;
  int skippedItems = 0;  // "$FILE" items of another data type
};

// Every test runs with KAVEL_DATA set to a fresh directory and no faults.
class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest();
  ~LibraryTest() override;

  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Builds `manifest` (one database) at `name` below the data directory.
  void Build(const std::string& manifest, const std::string& name);
  // Opens `name` (relative to the data directory), failing the test when
  // the open fails.
  DBHANDLE Open(const std::string& name);
  // The ids of the notes a search with @Attachments and mask 1 reports.
  std::vector<NOTEID> SearchAttachments(DBHANDLE db, STATUS* status);
  DocumentWalk WalkDocument(DBHANDLE db, NOTEID noteId);

  TempDir dir_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
void PatchU32(std::string* bytes, size_t offset, uint32_t value);
void PatchU64(std::string* bytes, size_t offset, uint64_t value);
uint64_t LoadU64At(const std::string& bytes, size_t offset);

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_PLATFORM_LIBRARY_TEST_SUPPORT_H_
