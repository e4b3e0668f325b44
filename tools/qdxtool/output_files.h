// Files the tool writes below an output directory.
#ifndef TOOLS_QDXTOOL_OUTPUT_FILES_H_
#define TOOLS_QDXTOOL_OUTPUT_FILES_H_

#include <string>

namespace qdxtool {

// Creates the directory when absent; false when it exists and is not an
// empty directory, so that a run never mixes its files with older ones.
bool PrepareEmptyDirectory(const std::string& path, std::string* error);

// Creates the directories that `relative` needs below `root` and returns
// the full path of the file.
bool MakeParentDirectories(const std::string& root,
                           const std::string& relative, std::string* full,
                           std::string* error);

bool WriteTextFile(const std::string& path, const std::string& content,
                   std::string* error);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_OUTPUT_FILES_H_
