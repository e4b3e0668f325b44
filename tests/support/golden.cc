/*
 * Compares a test's output with a stored golden file after replacing the scratch folder's path
 * with "<work>", or rewrites the golden file when XAROEST_UPDATE_GOLDEN is exactly "1". The folder
 * is process-wide state set by SetGoldenWorkFolder, which the EstimatorTest constructor calls.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/process_runner.h"

namespace xaroest_test {
namespace {

// Reads both texts line by line in step and reports the first differing pair, showing "<end>" for
// a text that ran out first; when all lines match but the strings differ, only a final newline
// differs, as with "a\n" against "a".
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream w(want), g(got);
  std::string wl, gl;
  for (int line = 1;; ++line) {
    bool hasW = static_cast<bool>(std::getline(w, wl));
    bool hasG = static_cast<bool>(std::getline(g, gl));
    if (!hasW && !hasG) return "outputs differ only in the final line end";
    if (!hasW || !hasG || wl != gl) {
      return "line " + std::to_string(line) + "\n  want: [" + (hasW ? wl : "<end>") +
             "]\n  got:  [" + (hasG ? gl : "<end>") + "]";
    }
  }
}

std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

std::string WithWorkFolderShown(std::string text) {
  const std::string& folder = WorkFolder();
  // The early return matters: find of an empty string matches at every position.
  if (folder.empty()) return text;
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.replace(at, folder.size(), "<work>");
  }
  return text;
}

}  // namespace

void SetGoldenWorkFolder(const std::string& folder) { WorkFolder() = folder; }

std::string GoldenFile(const std::string& area, const std::string& name) {
  if (name == kEmpty) return "tests/golden/" + name + ".txt";
  return "tests/" + area + "/golden/" + name + ".txt";
}

void ExpectMatchesGolden(const std::string& output, const std::string& relativePath) {
  const std::string actual = WithWorkFolderShown(output);
  std::string path = std::string(XAROEST_SOURCE_DIR) + "/" + relativePath;
  const char* update = std::getenv("XAROEST_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << relativePath;
  std::string want = ReadFile(path);
  if (want != actual) {
    ADD_FAILURE() << relativePath << ": " << FirstDifference(want, actual)
                  << "\n(rerun with XAROEST_UPDATE_GOLDEN=1 to rewrite, then review)";
  }
}

}  // namespace xaroest_test
