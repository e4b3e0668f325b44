// Generates a synthetic server data directory from a seed.
#ifndef TOOLS_QDXTOOL_DATA_DIRECTORY_GENERATOR_H_
#define TOOLS_QDXTOOL_DATA_DIRECTORY_GENERATOR_H_

#include <cstdint>
#include <string>

namespace qdxtool {

// Repeat structures beside the mixed one, each the shape of a server that
// sampling finds hard to extrapolate from.
enum class Structure {
  kMixed,           // files of every size, repeats local and mailed
  kSmallShared,     // widely mailed files small (logos), private ones large
  kLargeShared,     // a few large files mailed to many, private ones small
  kGiantDatabases,  // a few databases hold half of the attachments
  kInsideOnly,      // repeats only inside single databases
  kOneEverywhere,   // every database holds the same one attachment
  kOneGiant,        // one database holds 99 % of the attachments
};

// The structure named `name` ("mixed", "small-shared", ...); false when
// there is none of that name.
bool StructureNamed(const std::string& name, Structure* out);
const char* StructureName(Structure structure);

struct GeneratorOptions {
  std::string outDirectory;
  uint64_t seed = 1;
  uint32_t databases = 20;
  uint64_t attachments = 2000;  // attached files in data documents
  double dupShare = 0.2;        // share of attachments that repeat a file
  // How repeats mailed to many people spread: false, favouring the earliest
  // files gently; true, a heavy tail: a few files reach thousands of
  // mailboxes, most only one or two more.
  bool heavyTail = false;
  Structure structure = Structure::kMixed;
  std::string manifestPath;     // empty: no ground-truth manifest
};

struct GeneratorTotals {
  uint64_t databases = 0;
  uint64_t documents = 0;    // data documents
  uint64_t attachments = 0;  // "$FILE" items of data documents
  uint64_t repeats = 0;      // of them, repeats of an earlier file
  uint64_t metadataBytes = 0;
  uint64_t apparentBytes = 0;  // the files' sizes, holes included
};

// The same options give the same files, byte for byte. With a manifest
// path, also writes a manifest of everything generated, from which
// `qdxtool build` makes the same directory again and tests compute what
// the estimator must find. The output directory must be empty or absent.
bool GenerateDataDirectory(const GeneratorOptions& options,
                           GeneratorTotals* totals, std::string* error);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_DATA_DIRECTORY_GENERATOR_H_
