// qdxtool as a program: build, dump and generate, run as the real binary on
// real files, with the generated ground truth checked against what the
// library reads back.
#include <sys/stat.h>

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
  std::vector<std::string> argv = {QDXTOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// What one database holds according to a manifest, or to the library.
struct Contents {
  uint64_t files = 0;
  uint64_t storedBytes = 0;
  std::multiset<std::pair<std::string, uint64_t>> namesAndSizes;
  bool operator==(const Contents&) const = default;
};

std::string Field(const std::vector<qdxtool::Token>& tokens,
                  const std::string& key, const std::string& fallback) {
  for (const qdxtool::Token& t : tokens) {
    if (t.key == key) return t.value;
  }
  return fallback;
}

// Reads a generated manifest the simple way: the attached files of data
// notes, per database.
std::map<std::string, Contents> ContentsFromManifest(const std::string& text) {
  std::map<std::string, Contents> result;
  std::string database;
  bool dataNote = false;
  std::istringstream in(text);
  std::string line;
  std::vector<qdxtool::Token> tokens;
  std::string error;
  while (std::getline(in, line)) {
    EXPECT_TRUE(qdxtool::TokenizeLine(line, &tokens, &error)) << line;
    if (tokens.empty()) continue;
    const std::string& keyword = tokens[0].value;
    if (keyword == "database") {
      database = tokens[1].value;
      result[database];
    } else if (keyword == "note") {
      dataNote = std::stoul(Field(tokens, "class", "1"), nullptr, 0) & 1;
    } else if (keyword == "file" && dataNote) {
      Contents& c = result[database];
      std::string size = Field(tokens, "size", "");
      ++c.files;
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
      QDXGetSummaryValue(match + 1, "$Path", path, sizeof(path));
      static_cast<std::vector<std::string>*>(parameter)->push_back(path);
      return NOERROR;
    };
    DBHANDLE dir = Open("");
    EXPECT_EQ(QDXSearch(dir, 0, nullptr, 6, 0x2004, nullptr, collect, &paths,
                        nullptr),
              NOERROR);
    QDXDbClose(dir);
    std::map<std::string, Contents> result;
    for (const std::string& path : paths) result[path] = Scan(path);
    return result;
  }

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
    for (const char* text : {"(default 1)", "(default 20)", "(default 2000)", "(default 0.2)"}) {
      EXPECT_NE(result.out.find(text), std::string::npos) << ask << " " << text;
    }
  }
}

TEST_F(QdxtoolTest, GeneratedGroundTruthMatchesWhatTheLibraryReads) {
  TempDir elsewhere;
  ProcessResult r = Generate(dir_.path(), "11", elsewhere.File("truth"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string truth = ReadFile(elsewhere.File("truth"));
  std::map<std::string, Contents> expected = ContentsFromManifest(truth);
  EXPECT_EQ(expected.size(), 12u);
  EXPECT_EQ(ContentsFromLibrary(), expected);

  uint64_t files = 0;
  for (const auto& [path, c] : expected) files += c.files;
  EXPECT_EQ(files, 3000u);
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
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("repeats"),
                          "repeats %llu", &repeats),
              1);
    EXPECT_NEAR(static_cast<double>(repeats) / 5000, std::stod(share), 0.05)
        << share;
  }
}

TEST_F(QdxtoolTest, GenerationIsDeterministicAndRebuildable) {
  TempDir work;
  ASSERT_EQ(Generate(work.File("a"), "5", work.File("a.m")).exitCode, 0);
  ASSERT_EQ(Generate(work.File("b"), "5", work.File("b.m")).exitCode, 0);
  ASSERT_EQ(Generate(work.File("c"), "6", work.File("c.m")).exitCode, 0);
  std::string manifest = ReadFile(work.File("a.m"));
  EXPECT_EQ(ReadFile(work.File("b.m")), manifest);
  EXPECT_NE(ReadFile(work.File("c.m")), manifest);
  ProcessResult rebuilt = Qdxtool({"build", work.File("a.m"), work.File("r")});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;

  // Same files with the same sizes and metadata bytes (objects are holes).
  size_t compared = 0;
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
  EXPECT_GT(compared, 12u);
}

TEST_F(QdxtoolTest, GeneratedDirectoriesTakeLittleDiskSpace) {
  ProcessResult r = Qdxtool({"generate", "--out", dir_.path(), "--databases",
                             "30", "--attachments", "20000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  uint64_t apparent = 0, allocated = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    if (!S_ISREG(st.st_mode)) continue;
    apparent += static_cast<uint64_t>(st.st_size);
    allocated += static_cast<uint64_t>(st.st_blocks) * 512;
  }
  EXPECT_GT(apparent, 10ull << 30);  // tens of gigabytes of attachments
  EXPECT_LT(allocated, apparent / 1000);
}

TEST_F(QdxtoolTest, DumpRebuildsTheSameDatabase) {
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
  EXPECT_EQ(ReadBytes(Path("two.qdx")), ReadBytes(Path("one.qdx")));
  EXPECT_EQ(Qdxtool({"dump", Path("two.qdx")}).out, dump.out);
}

TEST_F(QdxtoolTest, DumpShowsWhereADocumentIsDamaged) {
  WriteFile(Path("in.manifest"),
            "note\nfile name=a size=1\nsegment\nfile name=b size=1\n"
            "damage segment-count\nnote\ndamage note-entry\n");
  ASSERT_EQ(Qdxtool({"build", Path("in.manifest"), Path("d.qdx")}).exitCode, 0);
  ProcessResult dump = Qdxtool({"dump", Path("d.qdx")});
  EXPECT_EQ(dump.exitCode, 0);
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
  ASSERT_EQ(Qdxtool({"generate", "--out", Path("full"), "--databases", "1",
                     "--attachments", "1"})
                .exitCode,
            0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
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
