// Finding the database files below a directory.
#ifndef PLATFORM_DB_DIRECTORY_LISTING_H_
#define PLATFORM_DB_DIRECTORY_LISTING_H_

#include <string>
#include <vector>

#include "platform/kavel_types.h"

namespace kavel {

// Every file named "*.qdx" below `root`, subdirectories included, as paths
// relative to `root`, sorted bytewise so that every run meets them in the
// same order. Symbolic links to files count; symbolic links to directories
// are not followed, so that no directory is reached twice and no link can
// loop. A subdirectory that cannot be read (no permission, or a path too
// long for the system) is listed itself, so that opening it reports why.
// ERR_DIR_READ when `root` itself cannot be read.
STATUS ListDatabaseFiles(const std::string& root,
                         std::vector<std::string>* relativePaths);

// Whether a file name has the database suffix ".qdx".
bool HasDatabaseSuffix(const char* name);

}  // namespace kavel

#endif  // PLATFORM_DB_DIRECTORY_LISTING_H_
