/*
 * Turns paths given to the library into absolute, lexically normal text. SummaryPathFor turns them
 * back into the short form a directory search reports. ResolveLibraryPath keeps a path that starts
 * with '/' and joins any other to the data directory. MakeAbsolute and Normalize do the joining
 * and cleanup and refuse results of PATH_MAX bytes or more.
 */
#include "platform/db/db_path.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "platform/kavel_os.h"

namespace kavel {
namespace {

// Lexically normal, without a trailing separator (except for the root), so
// that paths compare as text.
std::string Normalize(const std::string& path) {
  // lexically_normal keeps a trailing slash, so "/a/b/" stays "/a/b/" until the loop below trims
  // it to "/a/b", while "/" is left whole.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

STATUS MakeAbsolute(const std::string& path, std::string* out) {
  if (!path.empty() && path[0] == '/') {
    *out = Normalize(path);
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return ERR_FILE_ACCESS;
    *out = Normalize(std::string(cwd) + "/" + path);
  }
  return out->size() >= PATH_MAX ? ERR_PATH_TOO_LONG : NOERROR;
}

}  // namespace

STATUS DataDirectoryPath(std::string* out) {
  char buffer[KAVEL_MAXPATH + 1];
  buffer[0] = '\0';
  if (OSGetDataDirectory(buffer) == 0 || buffer[0] == '\0') {
    return ERR_DATA_DIRECTORY;
  }
  return MakeAbsolute(buffer, out);
}

STATUS ResolveLibraryPath(const char* path, std::string* out) {
  out->clear();
  if (path == nullptr) return ERR_INVALID_ARG;
  if (path[0] == '/') return MakeAbsolute(path, out);
  std::string dataDirectory;
  STATUS status = DataDirectoryPath(&dataDirectory);
  if (status != NOERROR) return status;
  if (path[0] == '\0') {
    *out = dataDirectory;
    return NOERROR;
  }
  return MakeAbsolute(dataDirectory + "/" + path, out);
}

std::string SummaryPathFor(const std::string& fullPath,
                           const std::string& dataDirectory) {
  if (dataDirectory.empty()) return fullPath;
  // A root data directory already ends with '/', so it is not doubled. The size test needs at
  // least one character after the prefix, so the data directory itself comes back as its full
  // path.
  std::string prefix = dataDirectory == "/" ? "/" : dataDirectory + "/";
  if (fullPath.size() > prefix.size() &&
      fullPath.compare(0, prefix.size(), prefix) == 0) {
    return fullPath.substr(prefix.size());
  }
  return fullPath;
}

}  // namespace kavel
