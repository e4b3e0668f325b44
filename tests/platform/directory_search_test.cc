// Searching a directory for database files: what is reported, in which
// order, under which "$Path", and the summary data that carries it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/db/db_path.h"
#include "platform/db/summary_data.h"
#include "tests/platform/library_test_support.h"

namespace xaroest_test {
namespace {

// Builds a tree of databases, other files, a FIFO, a directory named like a database and symbolic
// links, then searches it through a directory handle and checks what CollectPath records from each
// match: the "$Path" summary value and the note id. SearchDirectory opens a directory, runs one
// database search over a Reported and closes the handle again. Later tests cover callback answers,
// injected faults and a directory removed under an open handle. The last tests call SummaryPathFor
// and QDXGetSummaryValue directly on buffers built with BeginSummary and AddSummaryText.
constexpr char kOneFile[] = "note\nfile name=a size=1\n";

// Collects "$Path" values and note ids in report order; stopAfter of -1 never equals a count, so
// by default every match is taken.
struct Reported {
  std::vector<std::string> paths;
  std::vector<NOTEID> ids;
  int stopAfter = -1;
};

// The summary data starts just past the match record, so "$Path" is read from match + 1; the id is
// copied with memcpy because it need not be aligned in the record bytes. Answering 7 at stopAfter
// paths ends the search, which then returns that 7.
STATUS CollectPath(void* parameter, const MatchRecord* match) {
  Reported* r = static_cast<Reported*>(parameter);
  char path[256];
  EXPECT_TRUE(QDXGetSummaryValue(match + 1, "$Path", path, sizeof(path)));
  r->paths.push_back(path);
  NOTEID id;
  std::memcpy(&id, match->bytes + MATCH_NOTEID_OFFSET, sizeof(id));
  r->ids.push_back(id);
  return static_cast<int>(r->paths.size()) == r->stopAfter ? 7 : NOERROR;
}

class DirectorySearchTest : public LibraryTest {
 protected:
  // ASSERT_EQ in a void helper only leaves this helper, so the calling test goes on after a failed
  // mkdir.
  void MakeDirectory(const std::string& name) {
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }

  // The handle is closed whatever the search returned, and the search status is passed back so
  // tests can check answers and faults; a failed open returns its own status with no search run.
  STATUS SearchDirectory(const std::string& path, Reported* r) {
    DBHANDLE dir = 0;
    STATUS status = QDXDbOpen(path.c_str(), &dir);
    EXPECT_EQ(status, NOERROR) << path;
    if (status != NOERROR) return status;
    status = QDXSearch(dir, 0, nullptr, SEARCH_SUMMARY | SEARCH_FILETYPE,
                       NOTE_CLASS_DATABASES, nullptr, CollectPath, r, nullptr);
    EXPECT_EQ(QDXDbClose(dir), NOERROR);
    return status;
  }

  // A tree with databases at three depths and everything a search must
  // pass over: other files, a directory named like a database, links.
  void MakeTree() {
    MakeDirectory("b");
    MakeDirectory("b/d");
    // A directory ending in ".qdx" is descended into, not reported: only z.qdx/f.qdx comes from
    // it.
    MakeDirectory("z.qdx");
    MakeDirectory("empty");
    Build(kOneFile, "a.qdx");
    Build(kOneFile, "b.qdx");
    Build(kOneFile, "b/c.qdx");
    Build(kOneFile, "b/d/e.qdx");
    Build(kOneFile, "z.qdx/f.qdx");
    WriteBytes(Path("readme.txt"), "not a database\n");
    WriteBytes(Path("a.qdx.bak"), "a backup\n");
    WriteBytes(Path("b/broken.qdx"), "named like a database\n");
    ASSERT_EQ(mkfifo(Path("b/pipe.qdx").c_str(), 0644), 0);
    // A relative link target resolves against the link's own directory, so link.qdx points at
    // a.qdx and is reported under its own name.
    Link("a.qdx", "link.qdx");
    Link(Path("b"), "loop");  // a link to a directory is not followed
    // Resolves to b/d itself, a cycle if it were followed.
    Link(".", "b/d/up");
    Link("nowhere.qdx", "dead.qdx");
  }
};

TEST_F(DirectorySearchTest, ReportsEveryDatabaseFileOnceInPathOrder) {
  MakeTree();
  Reported r;
  ASSERT_EQ(SearchDirectory("", &r), NOERROR);
  // Sorted bytewise: "b.qdx" before "b/c.qdx", as '.' sorts before '/'.
  // Whatever is named like a database and is not a directory is reported,
  // so that its open says what it is: the FIFO and the dead link too.
  std::vector<std::string> want = {"a.qdx",     "b.qdx",      "b/broken.qdx",
                                   "b/c.qdx",   "b/d/e.qdx",  "b/pipe.qdx",
                                   "dead.qdx",  "link.qdx",   "z.qdx/f.qdx"};
  EXPECT_EQ(r.paths, want);
  // Ids are handed out from 1 in report order, one per reported path.
  EXPECT_EQ(r.ids, (std::vector<NOTEID>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(DirectorySearchTest, PathsAreRelativeToTheDataDirectory) {
  MakeTree();
  struct Case {
    std::string open;
    std::vector<std::string> want;
  };
  // Paths under a directory outside the data directory are reported absolute.
  TempDir outside;
  ASSERT_EQ(mkdir(outside.File("x").c_str(), 0755), 0);
  WriteBytes(outside.File("x/y.qdx"), "");
  // b/d reached by a relative path, by an absolute path with a trailing slash, and through z.qdx
  // and "..", reports the same relative path each time.
  const Case kCases[] = {
      {"b/d", {"b/d/e.qdx"}},
      {Path("b") + "/d/", {"b/d/e.qdx"}},
      {"./z.qdx/../b/d", {"b/d/e.qdx"}},
      {"empty", {}},
      {outside.path(), {outside.File("x/y.qdx")}},
  };
  for (const Case& c : kCases) {
    Reported r;
    EXPECT_EQ(SearchDirectory(c.open, &r), NOERROR) << c.open;
    EXPECT_EQ(r.paths, c.want) << c.open;
  }
}

// The reported paths open the databases again: the estimator scans each
// one inside the directory search.
TEST_F(DirectorySearchTest, NestedScansOfEveryReportedDatabase) {
  MakeTree();
  struct Nested {
    int opened = 0;
    int documents = 0;
    int failed = 0;
  } nested;
  auto callback = [](void* parameter, const MatchRecord* match) -> STATUS {
    Nested* n = static_cast<Nested*>(parameter);
    char path[256];
    QDXGetSummaryValue(match + 1, "$Path", path, sizeof(path));
    DBHANDLE db = 0;
    // A failed open is only counted; answering NOERROR keeps the directory search going.
    if (QDXDbOpenExtended(path, 4, 0, nullptr, &db, nullptr, nullptr) != 0) {
      ++n->failed;
      return NOERROR;
    }
    ++n->opened;
    auto count = [](void* p, const MatchRecord*) -> STATUS {
      ++*static_cast<int*>(p);
      return NOERROR;
    };
    QDXSearch(db, 0, nullptr, 2, 1, nullptr, count, &n->documents, nullptr);
    QDXDbClose(db);
    return NOERROR;
  };
  DBHANDLE dir = Open("");
  EXPECT_EQ(QDXSearch(dir, 0, nullptr, 6, 0x2004, nullptr, callback, &nested,
                      nullptr),
            NOERROR);
  // Of nine reported paths, six open: a.qdx, b.qdx, b/c.qdx, b/d/e.qdx, z.qdx/f.qdx and link.qdx,
  // which reaches a.qdx again.
  EXPECT_EQ(nested.opened, 6);
  EXPECT_EQ(nested.failed, 3);  // b/broken.qdx, b/pipe.qdx, dead.qdx
  // Each opened database was built from kOneFile's single note, giving six documents.
  EXPECT_EQ(nested.documents, 6);
  EXPECT_EQ(QDXDbClose(dir), NOERROR);
}

TEST_F(DirectorySearchTest, CallbackAnswerAndFaultEndTheSearch) {
  MakeTree();
  Reported stopped;
  stopped.stopAfter = 2;
  // The answer of 7 after two paths becomes the search status.
  EXPECT_EQ(SearchDirectory("", &stopped), 7);
  EXPECT_EQ(stopped.paths.size(), 2u);

  // The search fails after the first path; the same setting also fails the later search of an
  // empty directory before any path is reported.
  ASSERT_TRUE(KavelTestSetFault("dirsearch", 1));
  Reported faulted;
  EXPECT_EQ(SearchDirectory("", &faulted), ERR_INJECTED_FAULT);
  EXPECT_EQ(faulted.paths, std::vector<std::string>{"a.qdx"});
  Reported none;
  EXPECT_EQ(SearchDirectory("empty", &none), ERR_INJECTED_FAULT);
  EXPECT_TRUE(none.paths.empty());
}

TEST_F(DirectorySearchTest, ADirectoryGoneBeforeTheSearch) {
  MakeDirectory("gone");
  DBHANDLE dir = Open("gone");
  // The directory is read at search time, so a handle that outlived it fails with ERR_DIR_READ.
  ASSERT_EQ(rmdir(Path("gone").c_str()), 0);
  Reported r;
  EXPECT_EQ(QDXSearch(dir, 0, nullptr, 6, 0x2004, nullptr, CollectPath, &r,
                      nullptr),
            ERR_DIR_READ);
  // The flag and class pair the document tests use on databases is refused on a directory handle.
  EXPECT_EQ(QDXSearch(dir, 0, nullptr, 2, 1, nullptr, CollectPath, &r,
                      nullptr),
            ERR_INVALID_ARG);
  EXPECT_EQ(QDXDbClose(dir), NOERROR);
}

TEST(SummaryPathTest, RelativeOnlyBelowTheDataDirectory) {
  struct Case {
    const char* file;
    const char* dataDirectory;
    const char* want;
  };
  // A prefix counts only when it ends at a separator, so /srv/database stays absolute; the data
  // directory itself stays absolute, and a root data directory strips only the leading slash.
  const Case kCases[] = {
      {"/srv/data/mail/a.qdx", "/srv/data", "mail/a.qdx"},
      {"/srv/database/a.qdx", "/srv/data", "/srv/database/a.qdx"},
      {"/srv/data", "/srv/data", "/srv/data"},
      {"/a.qdx", "/", "a.qdx"},
      {"/srv/a.qdx", "", "/srv/a.qdx"},  // no data directory to be had
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(kavel::SummaryPathFor(c.file, c.dataDirectory), c.want)
        << c.file << " in " << c.dataDirectory;
  }
}

class SummaryValueTest : public ::testing::Test {};

TEST_F(SummaryValueTest, ReadsNamedTextItems) {
  std::vector<uint8_t> buffer;
  kavel::BeginSummary(&buffer, 0);
  kavel::AddSummaryText(&buffer, 0, "$Title", "Sales");
  kavel::AddSummaryText(&buffer, 0, "$Path", "mail/sales.qdx");
  struct Case {
    const char* name;
    uint16_t length;
    bool found;
    const char* want;
  };
  // Names match without case; the length covers the terminator, so 5 yields the 4 characters
  // "mail", 15 holds all 14 of "mail/sales.qdx" and 14 drops the last.
  const Case kCases[] = {
      {"$Path", 256, true, "mail/sales.qdx"},
      {"$path", 256, true, "mail/sales.qdx"},
      {"$Path", 5, true, "mail"},  // cut to the buffer, terminated
      {"$Path", 15, true, "mail/sales.qdx"},
      {"$Path", 14, true, "mail/sales.qd"},
      {"$Title", 256, true, "Sales"},
      {"$Size", 256, false, ""},
  };
  for (const Case& c : kCases) {
    char text[256];
    // The 'x' fill makes EXPECT_STREQ fail unless the lookup writes a terminator, on a miss too.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(QDXGetSummaryValue(buffer.data(), c.name, text, c.length) != 0,
              c.found)
        << c.name << " " << c.length;
    EXPECT_STREQ(text, c.want) << c.name << " " << c.length;
  }
  EXPECT_FALSE(QDXGetSummaryValue(nullptr, "$Path", nullptr, 0));
}

TEST_F(SummaryValueTest, MalformedSummariesFindNothing) {
  std::vector<uint8_t> buffer;
  kavel::BeginSummary(&buffer, 0);
  kavel::AddSummaryText(&buffer, 0, "$Path", "mail/sales.qdx");
  std::vector<uint8_t> shortened = buffer;
  shortened[0] = 10;  // total length cuts the item
  std::vector<uint8_t> counted = buffer;
  counted[2] = 2;  // a second item that is not there
  char text[64];
  EXPECT_FALSE(QDXGetSummaryValue(shortened.data(), "$Path", text, 64));
  // With the count past the items present, an absent name is not found, while the real first item
  // still is.
  EXPECT_FALSE(QDXGetSummaryValue(counted.data(), "$Other", text, 64));
  EXPECT_TRUE(QDXGetSummaryValue(counted.data(), "$Path", text, 64));
}

}  // namespace
}  // namespace xaroest_test
