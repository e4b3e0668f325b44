/*
 * Checks or creates an output directory, creates the parent directories a file path needs, and
 * writes whole files. Each function returns false on failure and puts a message naming the path
 * into *error.
 */
#include "tools/qdxtool/output_files.h"

#include <cstdio>
#include <filesystem>

namespace qdxtool {

namespace fs = std::filesystem;

bool PrepareEmptyDirectory(const std::string& path, std::string* error) {
  std::error_code ec;
  // fs::exists with an error code returns false when it fails, so a path that cannot be checked is
  // treated as absent and create_directories then reports the error.
  if (!fs::exists(path, ec)) {
    if (fs::create_directories(path, ec)) return true;
    *error = path + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(path, ec) || !fs::is_empty(path, ec)) {
    *error = path + ": exists and is not an empty directory";
    return false;
  }
  return true;
}

bool MakeParentDirectories(const std::string& root,
                           const std::string& relative, std::string* full,
                           std::string* error) {
  *full = root + "/" + relative;
  fs::path parent = fs::path(*full).parent_path();
  std::error_code ec;
  // create_directories returns false when it had nothing to create, so success is judged by ec and
  // not by its return value.
  if (fs::is_directory(parent, ec)) return true;
  fs::create_directories(parent, ec);
  if (ec) {
    *error = parent.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& content,
                   std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr &&
            std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // fclose is checked too, because buffered bytes may only be flushed, and fail, at close.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) *error = path + ": cannot be written";
  return ok;
}

}  // namespace qdxtool
