// Where the databases of a synthetic server's data directory lie and how
// many attachments each receives.
#ifndef TOOLS_QDXTOOL_SERVER_LAYOUT_H_
#define TOOLS_QDXTOOL_SERVER_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qdxtool/random_source.h"

namespace qdxtool {

enum class DatabaseKind { kSystem, kMail, kApplication, kArchive };

struct PlannedDatabase {
  std::string path;  // relative to the data directory
  DatabaseKind kind = DatabaseKind::kMail;
  uint64_t attachments = 0;
};

// `count` databases: a few system databases at the top, mail files under
// mail/ (in groups of 400 when there are many), application databases
// under apps/<department>/ and mail archives under archive/<year>/.
// Attachments are shared out by skewed weights (a few mailboxes hold far
// more than most), exactly `attachments` in all.
std::vector<PlannedDatabase> PlanServer(uint32_t count, uint64_t attachments,
                                        RandomSource& rng);

struct PlannedPlainFile {
  std::string path;
  std::string content;
};

// Files a data directory holds beside its databases, which a directory
// search must pass over.
std::vector<PlannedPlainFile> PlanPlainFiles(uint32_t databaseCount);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_SERVER_LAYOUT_H_
