/*
 * Plans a synthetic server data directory. PlanServer splits the database count into system, mail,
 * application and archive databases, gives each a path, draws a weight for each and shares the
 * attachment total out by those weights. PlanPlainFiles lists extra non-database files. All
 * randomness comes from the one RandomSource passed in, drawn in a fixed order (mail names,
 * archive names, then weights), so the same seed and arguments give the same plan.
 */
#include "tools/qdxtool/server_layout.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qdxtool {
namespace {

constexpr const char* kSystemDatabases[] = {"names.qdx", "log.qdx",
                                            "catalog.qdx", "admin4.qdx"};
constexpr const char* kSurnames[] = {
    "smith",  "garcia", "mueller", "rossi",  "martin", "jensen", "novak",
    "tanaka", "kim",    "silva",   "brown",  "dubois", "lopez",  "weber",
    "nowak",  "olsen",  "costa",   "ivanov", "chen",   "patel",  "khan",
    "moreau", "fischer", "bianchi", "santos", "berg",   "wilson", "taylor",
    "meyer",  "schmidt", "walker",  "young",  "hall",   "wright", "lee",
    "clark",  "lewis",  "wagner",  "becker", "hoffmann"};
constexpr const char* kDepartments[] = {"hr",    "finance", "sales",
                                        "it",    "legal",   "projects"};
constexpr const char* kApplications[] = {"discussion", "teamroom", "doclib",
                                         "helpdesk",   "contracts", "policies",
                                         "wiki"};
constexpr uint32_t kMailPerGroup = 400;

// A name is an initial letter plus a surname. When that name is taken, the number of names used so
// far is appended, and if that is taken too the loop draws again. For example, "bsmith" taken with
// 5 names used gives "bsmith5".
class UserNames {
 public:
  explicit UserNames(RandomSource& rng) : rng_(rng) {}
  std::string Next() {
    while (true) {
      std::string name(1, static_cast<char>('a' + rng_.Below(26)));
      name += kSurnames[rng_.Below(std::size(kSurnames))];
      if (used_.count(name) != 0) name += std::to_string(used_.size());
      if (used_.insert(name).second) return name;
    }
  }

 private:
  RandomSource& rng_;
  std::set<std::string> used_;
};

// System databases weigh zero except admin4.qdx, which weighs little, so almost all attachments go
// to the other kinds. Of the lognormal draws, archives have the highest median and applications
// the widest spread.
double Weight(DatabaseKind kind, const std::string& path, RandomSource& rng) {
  switch (kind) {
    case DatabaseKind::kSystem:
      return path == "admin4.qdx" ? 0.05 : 0.0;
    case DatabaseKind::kMail:
      return rng.LogNormal(1.0, 1.0);
    case DatabaseKind::kApplication:
      return rng.LogNormal(0.6, 1.2);
    case DatabaseKind::kArchive:
      return rng.LogNormal(1.5, 0.8);
  }
  return 0.0;
}

// Largest remainders: exact total, and the same result for the same weights.
void ShareOut(std::vector<PlannedDatabase>* dbs,
              const std::vector<double>& weights, uint64_t total) {
  double sum = 0;
  for (double w : weights) sum += w;
  // When every weight is zero, the whole total goes to the first database.
  if (sum <= 0) {
    if (!dbs->empty()) dbs->front().attachments = total;
    return;
  }
  std::vector<std::pair<double, size_t>> remainders;
  uint64_t given = 0;
  for (size_t i = 0; i < dbs->size(); ++i) {
    // Example: a total of 10 over three equal weights gives 3.333 each, floored to 3, so 9 are
    // given and one is left over. Every remainder is 0.333, and the stable sort keeps index order,
    // so the first database receives the tenth.
    double exact = static_cast<double>(total) * weights[i] / sum;
    uint64_t whole = static_cast<uint64_t>(std::floor(exact));
    (*dbs)[i].attachments = whole;
    given += whole;
    remainders.emplace_back(exact - static_cast<double>(whole), i);
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Cycling with the modulo covers a shortfall larger than the number of databases, which
  // floating-point rounding in the floors could otherwise leave unassigned.
  for (size_t k = 0; given < total; k = (k + 1) % remainders.size(), ++given) {
    ++(*dbs)[remainders[k].second].attachments;
  }
}

}  // namespace

std::vector<PlannedDatabase> PlanServer(uint32_t count, uint64_t attachments,
                                        RandomSource& rng) {
  // For count 20: system = min(4, 2) = 2, rest 18, apps 4, archives 1, mail 13. All four system
  // databases appear only from count 32 on.
  uint32_t system = std::min<uint32_t>(4, count / 8);
  uint32_t rest = count - system;
  uint32_t apps = rest / 4;
  uint32_t archives = rest / 10;
  uint32_t mail = rest - apps - archives;
  std::vector<PlannedDatabase> dbs;
  UserNames users(rng);
  for (uint32_t i = 0; i < system; ++i) {
    dbs.push_back({kSystemDatabases[i], DatabaseKind::kSystem, 0});
  }
  for (uint32_t i = 0; i < mail; ++i) {
    // With more than 400 mail files they go to mail/mail1/, mail/mail2/ and so on, 400 per
    // directory; otherwise all go directly under mail/.
    std::string dir = mail > kMailPerGroup
                          ? "mail/mail" + std::to_string(i / kMailPerGroup + 1) + "/"
                          : "mail/";
    dbs.push_back({dir + users.Next() + ".qdx", DatabaseKind::kMail, 0});
  }
  for (uint32_t i = 0; i < apps; ++i) {
    // The department changes fastest, and the application changes every 6 entries. After 42
    // entries a round suffix is added starting at 2: i=42 gives round 1, application index 7%7=0
    // and department 0, so "apps/hr/discussion2.qdx".
    uint32_t round = i / (std::size(kDepartments) * std::size(kApplications));
    std::string name = kApplications[(i / std::size(kDepartments)) %
                                     std::size(kApplications)];
    if (round > 0) name += std::to_string(round + 1);
    dbs.push_back({std::string("apps/") + kDepartments[i % std::size(kDepartments)] +
                       "/" + name + ".qdx",
                   DatabaseKind::kApplication, 0});
  }
  for (uint32_t i = 0; i < archives; ++i) {
    // Archive directories cycle through eight consecutive numbers. Owner names come from the same
    // UserNames as mail files, so they never repeat a mailbox name.
    dbs.push_back({"archive/" + std::to_string(2016 + i % 8) + "/a_" +
                       users.Next() + ".qdx",
                   DatabaseKind::kArchive, 0});
  }
  std::vector<double> weights;
  for (const PlannedDatabase& db : dbs) {
    weights.push_back(Weight(db.kind, db.path, rng));
  }
  ShareOut(&dbs, weights, attachments);
  return dbs;
}

// The extra files grow with the database count, at thresholds of 2 and 4. Two of them have names
// close to a database's (".qdx.bak" and ".qdt") without the ".qdx" ending.
std::vector<PlannedPlainFile> PlanPlainFiles(uint32_t databaseCount) {
  std::vector<PlannedPlainFile> files = {
      {"server.ini", "KAVEL_DATA=.\nXAROEST_BUCKETS=\n"},
      {"log.txt", "server started\n"},
  };
  if (databaseCount >= 2) {
    files.push_back({"mail/README.txt", "Mail files of this server.\n"});
    files.push_back({"mail/old.qdx.bak", "backup copy, not a database\n"});
  }
  if (databaseCount >= 4) {
    files.push_back({"apps/templates/discussion.qdt", "template\n"});
  }
  return files;
}

}  // namespace qdxtool
