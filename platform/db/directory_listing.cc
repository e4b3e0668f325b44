#include "platform/db/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kavel {
namespace {

enum class EntryKind { kDatabase, kDirectory, kOther };

// Decides from the directory entry where it can; the file system does not
// always fill d_type, and a link must be looked through to its target.
EntryKind Classify(const std::string& path, const dirent* entry) {
  unsigned char type = entry->d_type;
  bool database = HasDatabaseSuffix(entry->d_name);
  if (type == DT_DIR) return EntryKind::kDirectory;
  if (type == DT_REG) return database ? EntryKind::kDatabase : EntryKind::kOther;
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (lstat(path.c_str(), &st) != 0) return EntryKind::kOther;
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    if (!S_ISLNK(st.st_mode)) {
      return database && S_ISREG(st.st_mode) ? EntryKind::kDatabase
                                             : EntryKind::kOther;
    }
  } else if (type != DT_LNK) {
    return EntryKind::kOther;
  }
  // A symbolic link: a database when it leads to a regular file.
  if (!database || stat(path.c_str(), &st) != 0) return EntryKind::kOther;
  return S_ISREG(st.st_mode) ? EntryKind::kDatabase : EntryKind::kOther;
}

// Iterative, with the directories still to read on a list of its own: a
// tree thousands of levels deep must not cost stack.
class DirectoryWalk {
 public:
  DirectoryWalk(std::string root, std::vector<std::string>* found)
      : root_(std::move(root)), found_(found) {}

  // False when the root itself cannot be read.
  bool Run() {
    if (!Visit("")) return false;
    while (!pending_.empty()) {
      std::string relative = std::move(pending_.back());
      pending_.pop_back();
      // A subdirectory that cannot be read (no permission, or a path past
      // the system's limit) is handed over like a database: its open then
      // fails and says why, instead of the directory vanishing in silence.
      if (!Visit(relative)) {
        relative.pop_back();
        found_->push_back(relative);
      }
    }
    return true;
  }

 private:
  // `relative` is empty for the root, else ends with '/'.
  bool Visit(const std::string& relative) {
    DIR* dir = opendir((root_ + "/" + relative).c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 ||
          std::strcmp(entry->d_name, "..") == 0) {
        continue;
      }
      std::string name = relative + entry->d_name;
      switch (Classify(root_ + "/" + name, entry)) {
        case EntryKind::kDatabase:
          found_->push_back(name);
          break;
        case EntryKind::kDirectory:
          pending_.push_back(name + "/");
          break;
        case EntryKind::kOther:
          break;
      }
    }
    closedir(dir);
    return true;
  }

  std::string root_;  // empty for "/", so that paths never start with "//"
  std::vector<std::string>* found_;
  std::vector<std::string> pending_;  // each ends with '/'
};

}  // namespace

bool HasDatabaseSuffix(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && std::strcmp(name + n - 4, ".qdx") == 0;
}

STATUS ListDatabaseFiles(const std::string& root,
                         std::vector<std::string>* relativePaths) {
  relativePaths->clear();
  DirectoryWalk walk(root == "/" ? std::string() : root, relativePaths);
  if (!walk.Run()) return ERR_DIR_READ;
  std::sort(relativePaths->begin(), relativePaths->end());
  return NOERROR;
}

}  // namespace kavel
