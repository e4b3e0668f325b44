// Paths as the library takes them: relative to the data directory.
#ifndef PLATFORM_DB_DB_PATH_H_
#define PLATFORM_DB_DB_PATH_H_

#include <string>

#include "platform/kavel_types.h"

namespace kavel {

// The data directory, absolute and lexically normal.
STATUS DataDirectoryPath(std::string* out);

// The absolute, lexically normal path for a path given to the library: an
// empty path names the data directory, a relative one is taken from it.
STATUS ResolveLibraryPath(const char* path, std::string* out);

// How a directory search names a database: relative to the data directory
// when the file lies below it, else by its full path. Both paths absolute
// and lexically normal; an empty data directory (one that could not be
// had) gives the full path.
std::string SummaryPathFor(const std::string& fullPath,
                           const std::string& dataDirectory);

}  // namespace kavel

#endif  // PLATFORM_DB_DB_PATH_H_
