// Prints a database file as a manifest: everything `qdxtool build` needs to
// make the same file again, so that a dump can be read, edited and rebuilt.
#ifndef TOOLS_QDXTOOL_DATABASE_DUMP_H_
#define TOOLS_QDXTOOL_DATABASE_DUMP_H_

#include <string>

#include "platform/kavel_types.h"

namespace qdxtool {

// Appends the manifest of the database at `path` to `out`. A database that
// cannot be opened gives the open's status; a damaged note shows as a
// damage line or a comment where its damage was found.
STATUS DumpDatabase(const std::string& path, std::string* out);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_DATABASE_DUMP_H_
