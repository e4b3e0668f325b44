// qdxtool as a program: build, dump and generate, run as the real binary on
// real files, with the generated ground truth checked against what the
// library reads back.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/db/qdx_format.h"
#include "tests/platform/library_test_support.h"
#include "tests/support/process_runner.h"
#include "tools/qdxtool/manifest_tokens.h"

namespace xaroest_test {
namespace {

namespace fs = std::filesystem;

ProcessResult Qdxtool(const std::vector<std::string>& args) {
  // QDXTOOL_BINARY comes first as the program name, ahead of the given arguments.
  std::vector<std::string> argv = {QDXTOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// What one database holds according to a manifest, or to the library.
struct Contents {
  uint64_t files = 0;
  uint64_t storedBytes = 0;
  // A multiset keeps repeated name-and-size pairs, so two identical attachments in one database
  // count twice.
  std::multiset<std::pair<std::string, uint64_t>> namesAndSizes;
  bool operator==(const Contents&) const = default;
};

std::string Field(const std::vector<qdxtool::Token>& tokens,
                  const std::string& key, const std::string& fallback) {
  for (const qdxtool::Token& t : tokens) {
    // The first token with a matching key wins; fallback is returned when no token has that key.
    if (t.key == key) return t.value;
  }
  return fallback;
}

// Reads a generated manifest the simple way: the attached files of data
// notes, per database.
std::map<std::string, Contents> ContentsFromManifest(const std::string& text) {
  std::map<std::string, Contents> result;
  std::string database;
  // Whether the current note counts as data. file lines of other notes are ignored.
  bool dataNote = false;
  std::istringstream in(text);
  std::string line;
  std::vector<qdxtool::Token> tokens;
  std::string error;
  while (std::getline(in, line)) {
    // tokens is refilled for each line, and lines giving no tokens are skipped.
    EXPECT_TRUE(qdxtool::TokenizeLine(line, &tokens, &error)) << line;
    if (tokens.empty()) continue;
    const std::string& keyword = tokens[0].value;
    if (keyword == "database") {
      database = tokens[1].value;
      // This creates the entry, so a database with no data files still compares as an empty
      // Contents.
      result[database];
    } else if (keyword == "note") {
      // Base 0 lets class=0x20 parse as hex. Only bit 0 decides: the default 1 counts, 0x20
      // doesn't.
      dataNote = std::stoul(Field(tokens, "class", "1"), nullptr, 0) & 1;
    } else if (keyword == "file" && dataNote) {
      Contents& c = result[database];
      std::string size = Field(tokens, "size", "");
      ++c.files;
      // stored= defaults to size, so a file line with size=100 and no stored= adds 100, as a made
      // object stores its file's size.
      c.storedBytes += std::stoull(Field(tokens, "stored", size));
      c.namesAndSizes.emplace(Field(tokens, "name", ""), std::stoull(size));
    }
  }
  return result;
}

class QdxtoolTest : public LibraryTest {
 protected:
  // Every database of the data directory, scanned as the estimator scans.
  std::map<std::string, Contents> ContentsFromLibrary() {
    std::vector<std::string> paths;
    auto collect = [](void* parameter, const MatchRecord* match) -> STATUS {
      char path[256];
      // Each match's $Path summary value is appended to the vector passed as parameter.
      QDXGetSummaryValue(match + 1, "$Path", path, sizeof(path));
      static_cast<std::vector<std::string>*>(parameter)->push_back(path);
      return NOERROR;
    };
    // Opening the empty name opens the data directory itself. Searching it reports the databases,
    // and each $Path then keys the result.
    DBHANDLE dir = Open("");
    EXPECT_EQ(QDXSearch(dir, 0, nullptr, 6, 0x2004, nullptr, collect, &paths,
                        nullptr),
              NOERROR);
    QDXDbClose(dir);
    std::map<std::string, Contents> result;
    // Every path found is opened and scanned in turn, with the scan keyed exactly like the
    // manifest's database lines.
    for (const std::string& path : paths) result[path] = Scan(path);
    return result;
  }

  // Counts every walked file of every note the @Attachments search reports. It adds the stored
  // size of the file's object and the descriptor's file size with the name. The search status is
  // checked after the loop.
  Contents Scan(const std::string& path) {
    Contents c;
    DBHANDLE db = Open(path);
    STATUS status;
    for (NOTEID id : SearchAttachments(db, &status)) {
      for (const WalkedFile& f : WalkDocument(db, id).files) {
        ++c.files;
        c.storedBytes += f.storedSize;
        c.namesAndSizes.emplace(f.name, f.fileSize);
      }
    }
    EXPECT_EQ(status, NOERROR) << path;
    QDXDbClose(db);
    return c;
  }

  ProcessResult Generate(const std::string& out, const std::string& seed,
                         const std::string& manifest) {
    // Fixed settings: 12 databases, 3000 attachments and a duplicate share of 0.3. Only the output
    // directory, seed and manifest path vary.
    return Qdxtool({"generate", "--out", out, "--seed", seed, "--databases",
                    "12", "--attachments", "3000", "--dup-share", "0.3",
                    "--manifest", manifest});
  }
};

// Every way of asking for help prints the usage, with each generator
// option's default, on standard output.
TEST_F(QdxtoolTest, HelpShowsTheUsageWithItsDefaults) {
  for (const char* ask : {"-h", "--help", "help"}) {
    ProcessResult result = Qdxtool({ask});
    EXPECT_EQ(result.exitCode, 0) << ask;
    EXPECT_NE(result.out.find("usage: qdxtool build"), std::string::npos) << ask;
    // Each default must appear in the text of every form of the help request.
    for (const char* text : {"(default 1)", "(default 20)", "(default 2000)", "(default 0.2)"}) {
      EXPECT_NE(result.out.find(text), std::string::npos) << ask << " " << text;
    }
  }
}

TEST_F(QdxtoolTest, GeneratedGroundTruthMatchesWhatTheLibraryReads) {
  // The manifest goes outside dir_, the data directory, so the library scan sees only generated
  // databases.
  TempDir elsewhere;
  ProcessResult r = Generate(dir_.path(), "11", elsewhere.File("truth"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string truth = ReadFile(elsewhere.File("truth"));
  std::map<std::string, Contents> expected = ContentsFromManifest(truth);
  EXPECT_EQ(expected.size(), 12u);
  // Both maps must agree for every database on file count, stored bytes and each name with its
  // size.
  EXPECT_EQ(ContentsFromLibrary(), expected);

  uint64_t files = 0;
  for (const auto& [path, c] : expected) files += c.files;
  EXPECT_EQ(files, 3000u);
  // The summary on standard output must report the same totals.
  EXPECT_NE(r.out.find("databases 12 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" attachments 3000 "), std::string::npos) << r.out;
}

TEST_F(QdxtoolTest, RepeatsFollowTheDuplicateShare) {
  for (const char* share : {"0", "0.3", "0.8"}) {
    TempDir out;
    ProcessResult r = Qdxtool({"generate", "--out", out.File("d"), "--seed",
                               "3", "--attachments", "5000", "--dup-share",
                               share});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    unsigned long long repeats = 0;
    // Parses the number after the first "repeats" in standard output.
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("repeats"),
                          "repeats %llu", &repeats),
              1);
    // With share 0.3, 1500 repeats of 5000 are expected, and anything from 1250 to 1750 passes.
    EXPECT_NEAR(static_cast<double>(repeats) / 5000, std::stod(share), 0.05)
        << share;
  }
}

// Each repeat structure makes the server it names, read back through the
// library.
TEST_F(QdxtoolTest, StructuresShapeTheServer) {
  struct Shape {
    uint64_t databases = 0;
    uint64_t files = 0;
    uint64_t stored = 0;
    uint64_t largestStored = 0;    // the largest database's
    uint64_t giantsStored = 0;     // the two largest databases'
    uint64_t namesInTwoDatabases = 0;
    // Files in two databases or more, below 64 KB and above.
    uint64_t smallShared = 0;
    uint64_t largeShared = 0;
  };
  // Groups each distinct name-and-size pair by the set of databases holding it. A pair found in
  // two or more databases counts once in namesInTwoDatabases, and once more as small or large.
  auto shapeOf = [](const std::map<std::string, Contents>& server) {
    Shape shape;
    std::map<std::pair<std::string, uint64_t>, std::set<std::string>> where;
    std::vector<uint64_t> stored;
    for (const auto& [path, c] : server) {
      ++shape.databases;
      shape.files += c.files;
      shape.stored += c.storedBytes;
      stored.push_back(c.storedBytes);
      for (const auto& file : c.namesAndSizes) where[file].insert(path);
    }
    // Reverse iterators sort descending, so stored[0] is the largest database and stored[0..1] are
    // the two giants.
    std::sort(stored.rbegin(), stored.rend());
    shape.largestStored = stored.empty() ? 0 : stored[0];
    for (size_t i = 0; i < 2 && i < stored.size(); ++i) shape.giantsStored += stored[i];
    for (const auto& [file, paths] : where) {
      if (paths.size() < 2) continue;
      // 64u << 10 is 65536, and a file of exactly that size counts as small.
      shape.namesInTwoDatabases += 1;
      (file.second <= (64u << 10) ? shape.smallShared : shape.largeShared) += 1;
    }
    return shape;
  };
  // Each structure gets its own output, seed 2, 600 databases and 20000 attachments. These checks
  // use the manifest's view only, not the library's.
  auto generate = [this](const std::string& structure) {
    TempDir out;
    ProcessResult r = Qdxtool({"generate", "--out", out.File("d"), "--seed", "2",
                               "--databases", "600", "--attachments", "20000",
                               "--structure", structure, "--manifest", out.File("m")});
    EXPECT_EQ(r.exitCode, 0) << structure << r.err;
    return ContentsFromManifest(ReadFile(out.File("m")));
  };

  const Shape mixed = shapeOf(generate("mixed"));
  EXPECT_GT(mixed.namesInTwoDatabases, 100u);
  // In mixed, the two largest databases must hold under a fifth of all stored bytes.
  EXPECT_LT(mixed.giantsStored, mixed.stored / 5);

  const Shape inside = shapeOf(generate("inside-only"));
  EXPECT_EQ(inside.namesInTwoDatabases, 0u);
  EXPECT_GT(inside.files, 19000u);

  const Shape giants = shapeOf(generate("giant-databases"));
  // The two giants must hold between 40 and 60 percent of the stored bytes.
  EXPECT_NEAR(static_cast<double>(giants.giantsStored) / giants.stored, 0.5, 0.1)
      << giants.giantsStored << " of " << giants.stored;

  const Shape oneGiant = shapeOf(generate("one-giant"));
  EXPECT_GT(static_cast<double>(oneGiant.largestStored) / oneGiant.stored, 0.95);

  const std::map<std::string, Contents> everywhere = generate("one-everywhere");
  std::set<std::pair<std::string, uint64_t>> files;
  for (const auto& [path, c] : everywhere) {
    // Every database holds exactly one file, and the set shows that all of them hold the same name
    // and size.
    EXPECT_EQ(c.files, 1u) << path;
    files.insert(c.namesAndSizes.begin(), c.namesAndSizes.end());
  }
  EXPECT_EQ(files.size(), 1u);

  // Which files are shared between databases follows their size: only
  // small ones in one structure, only large ones in the other.
  const Shape smallShared = shapeOf(generate("small-shared"));
  EXPECT_GT(smallShared.smallShared, 50u);
  EXPECT_EQ(smallShared.largeShared, 0u);
  const Shape largeShared = shapeOf(generate("large-shared"));
  EXPECT_GT(largeShared.largeShared, 10u);
  EXPECT_EQ(largeShared.smallShared, 0u);
}

TEST_F(QdxtoolTest, GenerationIsDeterministicAndRebuildable) {
  TempDir work;
  ASSERT_EQ(Generate(work.File("a"), "5", work.File("a.m")).exitCode, 0);
  ASSERT_EQ(Generate(work.File("b"), "5", work.File("b.m")).exitCode, 0);
  ASSERT_EQ(Generate(work.File("c"), "6", work.File("c.m")).exitCode, 0);
  std::string manifest = ReadFile(work.File("a.m"));
  // The same seed must give an identical manifest, and another seed a different one.
  EXPECT_EQ(ReadFile(work.File("b.m")), manifest);
  EXPECT_NE(ReadFile(work.File("c.m")), manifest);
  // r is rebuilt from a's manifest alone, so it must match a just as b does.
  ProcessResult rebuilt = Qdxtool({"build", work.File("a.m"), work.File("r")});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;

  // Same files with the same sizes and metadata bytes (objects are holes).
  size_t compared = 0;
  // Sizes are compared in full but only the first 4096 bytes of content. read leaves the rest of a
  // short file's buffer as zeros on both sides.
  for (const auto& entry : fs::recursive_directory_iterator(work.File("a"))) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), work.File("a")).string();
    for (const char* other : {"b", "r"}) {
      std::string twin = work.File(other) + "/" + relative;
      ASSERT_TRUE(fs::exists(twin)) << twin;
      EXPECT_EQ(fs::file_size(twin), entry.file_size()) << twin;
      std::ifstream x(entry.path(), std::ios::binary), y(twin, std::ios::binary);
      std::string bx(4096, '\0'), by(4096, '\0');
      x.read(bx.data(), 4096);
      y.read(by.data(), 4096);
      EXPECT_EQ(bx, by) << twin;
    }
    ++compared;
  }
  // At least 13 regular files, more than the 12 databases, must have been compared.
  EXPECT_GT(compared, 12u);
}

TEST_F(QdxtoolTest, GeneratedDirectoriesTakeLittleDiskSpace) {
  ProcessResult r = Qdxtool({"generate", "--out", dir_.path(), "--databases",
                             "30", "--attachments", "20000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  uint64_t apparent = 0, allocated = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    struct stat st;
    // lstat doesn't follow links, and only regular files are summed.
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    if (!S_ISREG(st.st_mode)) continue;
    apparent += static_cast<uint64_t>(st.st_size);
    // st_blocks counts 512-byte units.
    allocated += static_cast<uint64_t>(st.st_blocks) * 512;
  }
  EXPECT_GT(apparent, 10ull << 30);  // tens of gigabytes of attachments
  // Allocation must stay under a thousandth of the apparent size: about 10 MB for 10 GiB.
  EXPECT_LT(allocated, apparent / 1000);
}

TEST_F(QdxtoolTest, DumpRebuildsTheSameDatabase) {
  // The manifest covers escapes, a UTF-8 name, an explicit object, a $FILE item with text, a
  // missing object, segments, a note that isn't data, and a segment that ends a note.
  WriteFile(Path("in.manifest"), R"(
object id=90 stored=9 type=2 class=1
note id=4
item name=Subject value="tab\there, quote \" and \\"
file name="r\xc3\xa9sum\xc3\xa9 v2.docx" size=4096 stored=1000 compression=2 host=1 attributes=32 flags=1 created=0x0102030405060708 modified=9
item name=$FILE type=text value="not an object"
item name=Count type=number hex=000000000000f03f
file name=lost.pdf size=10 object=missing
segment
file name=shared.txt size=9 object=90 objtype=2
note id=8 class=0x20 attachments=no
file name=logo.gif size=100
note id=12
segment
item name=Late value=x
)");
  ASSERT_EQ(Qdxtool({"build", Path("in.manifest"), Path("one.qdx")}).exitCode,
            0);
  ProcessResult dump = Qdxtool({"dump", Path("one.qdx")});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  WriteFile(Path("dump.manifest"), dump.out);
  ProcessResult rebuilt =
      Qdxtool({"build", Path("dump.manifest"), Path("two.qdx")});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err << dump.out;
  // The rebuild must be byte-identical to the first build, and dumping it again must give the same
  // text.
  EXPECT_EQ(ReadBytes(Path("two.qdx")), ReadBytes(Path("one.qdx")));
  EXPECT_EQ(Qdxtool({"dump", Path("two.qdx")}).out, dump.out);
}

TEST_F(QdxtoolTest, DumpShowsWhereADocumentIsDamaged) {
  // The first note's second segment gets a segment-count damage, and the second note gets a
  // note-entry damage.
  WriteFile(Path("in.manifest"),
            "note\nfile name=a size=1\nsegment\nfile name=b size=1\n"
            "damage segment-count\nnote\ndamage note-entry\n");
  ASSERT_EQ(Qdxtool({"build", Path("in.manifest"), Path("d.qdx")}).exitCode, 0);
  ProcessResult dump = Qdxtool({"dump", Path("d.qdx")});
  // Damage doesn't fail the dump; it still exits 0.
  EXPECT_EQ(dump.exitCode, 0);
  // File a still dumps before a comment marking segment 1 damaged, and the second note, numbered
  // 0x8 after 4, dumps with its damage line.
  EXPECT_NE(dump.out.find("file name=a size=1 compression=0 object=1\n"
                          "# item segment 1 is damaged: Document is damaged\n"),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("note id=0x8 class=0x1\ndamage note-entry\n"),
            std::string::npos)
      << dump.out;
}

TEST_F(QdxtoolTest, CommandLineErrors) {
  WriteFile(Path("bad.manifest"), "note\nfile name=a\n");
  WriteFile(Path("text.qdx"), "hello, I am no database at all\n");
  // This makes the directory "full" non-empty, for the later generate case that must refuse it.
  ASSERT_EQ(Qdxtool({"generate", "--out", Path("full"), "--databases", "1",
                     "--attachments", "1"})
                .exitCode,
            0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Exit code 2 is for usage errors and 1 for failures while building, reading or generating. Each
  // case's standard error must contain its text.
  const Case kCases[] = {
      {{}, 2, "usage: qdxtool build"},
      {{"frobnicate"}, 2, "qdxtool: unknown command frobnicate\n"},
      {{"build", Path("bad.manifest")}, 2, "build takes MANIFEST and OUT"},
      {{"build", Path("bad.manifest"), Path("x.qdx")}, 1,
       "bad.manifest: line 2: missing size=\n"},
      {{"build", Path("none.manifest"), Path("x.qdx")}, 1, "cannot be read"},
      {{"generate"}, 2, "generate needs --out DIR"},
      {{"generate", "--out", Path("g"), "--databases", "0"}, 2,
       "bad value for --databases: 0"},
      {{"generate", "--out", Path("g"), "--dup-share", "1.5"}, 2,
       "bad value for --dup-share: 1.5"},
      {{"generate", "--out", Path("g"), "--colour", "red"}, 2,
       "unknown option --colour"},
      {{"generate", "--out", Path("g"), "--structure", "lumpy"}, 2,
       "bad value for --structure: lumpy"},
      {{"generate", "--out", Path("full")}, 1,
       "exists and is not an empty directory"},
      {{"dump", Path("text.qdx")}, 1, "text.qdx: File is not a database\n"},
      {{"dump", Path("none.qdx")}, 1, "none.qdx: File does not exist\n"},
  };
  for (const Case& c : kCases) {
    ProcessResult r = Qdxtool(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << joined;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << r.err;
  }
}

}  // namespace
}  // namespace xaroest_test
