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
// always fill d_type. Anything named like a database that is not a
// directory of its own is handed over as one: a link that leads nowhere or
// round in a loop, a FIFO or a link to a folder then fails its open with an
// error line instead of vanishing from the report. Links to folders are
// not walked, so that no loop of links can hold the walk.
EntryKind Classify(const std::string& path, const dirent* entry) {
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::kOther;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
  }
  if (type == DT_DIR) return EntryKind::kDirectory;
  return HasDatabaseSuffix(entry->d_name) ? EntryKind::kDatabase : EntryKind::kOther;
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
