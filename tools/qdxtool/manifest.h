// The manifest: a text description of one database, or of a directory of
// databases and plain files. tools/qdxtool/README.md gives the syntax.
#ifndef TOOLS_QDXTOOL_MANIFEST_H_
#define TOOLS_QDXTOOL_MANIFEST_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/qdxtool/database_model.h"

namespace qdxtool {

struct DatabaseEntry {
  std::string path;  // relative to the output directory; empty when single
  DatabaseModel model;
};

struct PlainFileEntry {
  std::string path;
  std::string content;
};

struct Manifest {
  // True when the manifest names its databases (`database` lines): it then
  // describes a directory.
  bool describesDirectory = false;
  std::vector<DatabaseEntry> databases;
  std::vector<PlainFileEntry> plainFiles;
};

// False with "line N: reason" when the text is not a valid manifest.
bool ParseManifest(std::string_view text, Manifest* manifest,
                   std::string* error);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_MANIFEST_H_
