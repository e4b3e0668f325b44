// Searching a database: the formula, the note class mask, the callback's
// answer, a damaged note table and the injected failures.
#include <cstring>

#include "tests/platform/library_test_support.h"

namespace xaroest_test {
namespace {

// Searches mixed.qdx, whose notes differ in class, in holding file items and in their attachments
// flag, and checks the note ids and classes Collect records. The fixture builds and opens the
// database and compiles "@Attachments" once; tests search with that formula or with 0 for none,
// and the destructor frees the formula before closing the database. Further tests cover callback
// answers, injected faults, refused handles, closing the database inside its own search, a damaged
// note table and which formula texts compile.
constexpr char kMixedNotes[] = R"(
note id=4
file name=a size=1
note id=8
item name=Subject value="no files"
note id=12 class=0x20
file name=logo.gif size=10
note id=16 class=0x4
item name=$TITLE value=Memo
note id=20
item name=$FILE type=text value="text only"
note id=24 attachments=no
file name=hidden size=1
note id=28 class=0x5
file name=both size=1
)";

struct Collected {
  std::vector<NOTEID> ids;
  std::vector<uint16_t> classes;
  int stopAfter = -1;  // answer 1 after this many matches
};

// The note class sits four bytes after the note id in the match record; answering 1 at stopAfter
// matches ends the search with status 1.
STATUS Collect(void* parameter, const MatchRecord* match) {
  Collected* c = static_cast<Collected*>(parameter);
  NOTEID id;
  uint16_t noteClass;
  std::memcpy(&id, match->bytes + MATCH_NOTEID_OFFSET, sizeof(id));
  std::memcpy(&noteClass, match->bytes + MATCH_NOTEID_OFFSET + 4,
              sizeof(noteClass));
  c->ids.push_back(id);
  c->classes.push_back(noteClass);
  return static_cast<int>(c->ids.size()) == c->stopAfter ? 1 : NOERROR;
}

class DocumentSearchTest : public LibraryTest {
 protected:
  DocumentSearchTest() {
    Build(kMixedNotes, "mixed.qdx");
    db_ = Open("mixed.qdx");
    STATUS error;
    // 12 is the length of "@Attachments", since the text is passed with an explicit length.
    EXPECT_EQ(QDXFormulaCompile(nullptr, 0, "@Attachments", 12, &formula_,
                                nullptr, &error, nullptr, nullptr, nullptr,
                                nullptr),
              NOERROR);
  }
  ~DocumentSearchTest() override {
    OSMemFree(formula_);
    QDXDbClose(db_);
  }

  // Formula 0 selects every note of the masked classes.
  STATUS Search(FORMULAHANDLE formula, uint16_t mask, Collected* c) {
    return QDXSearch(db_, formula, nullptr, SEARCH_SUMMARY, mask, nullptr,
                     Collect, c, nullptr);
  }

  DBHANDLE db_ = 0;
  FORMULAHANDLE formula_ = 0;
};

TEST_F(DocumentSearchTest, FormulaAndClassMaskSelect) {
  struct Case {
    const char* name;
    bool formula;
    uint16_t mask;
    std::vector<NOTEID> want;
  };
  // Note 20's text "$FILE" is selected though it holds no file, while note 24, with a file but
  // attachments=no, is not: the formula follows the note's flag. Note 28, class 0x5, is selected
  // with the class 1 notes under the document mask.
  const Case kCases[] = {
      // The estimator's search: data notes flagged as holding "$FILE".
      {"attachments in data notes", true, NOTE_CLASS_DOCUMENT, {4, 20, 28}},
      {"attachments in shared resources", true, 0x20, {12}},
      {"every data note", false, NOTE_CLASS_DOCUMENT, {4, 8, 20, 24, 28}},
      {"every note", false, 0xFFFF, {4, 8, 12, 16, 20, 24, 28}},
      {"no class", false, 0, {}},
  };
  for (const Case& c : kCases) {
    Collected got;
    EXPECT_EQ(Search(c.formula ? formula_ : 0, c.mask, &got), NOERROR)
        << c.name;
    EXPECT_EQ(got.ids, c.want) << c.name;
  }
}

TEST_F(DocumentSearchTest, MatchesCarryTheNoteClass) {
  Collected got;
  ASSERT_EQ(Search(0, 0xFFFF, &got), NOERROR);
  // Notes written without a class come back as class 1.
  std::vector<uint16_t> want = {1, 1, 0x20, 0x4, 1, 1, 0x5};
  EXPECT_EQ(got.classes, want);
}

TEST_F(DocumentSearchTest, ACallbackAnswerStopsTheSearch) {
  Collected got;
  got.stopAfter = 2;
  // The callback's answer becomes the search status and note 28 is never reached.
  EXPECT_EQ(Search(formula_, NOTE_CLASS_DOCUMENT, &got), 1);
  EXPECT_EQ(got.ids, (std::vector<NOTEID>{4, 20}));
}

TEST_F(DocumentSearchTest, SearchFaultFailsAfterTheFirstMatch) {
  ASSERT_TRUE(KavelTestSetFault("search", 1));
  Collected got;
  EXPECT_EQ(Search(formula_, NOTE_CLASS_DOCUMENT, &got), ERR_INJECTED_FAULT);
  EXPECT_EQ(got.ids, std::vector<NOTEID>{4});
  Collected none;
  // A mask selecting no note still fails, so the fault does not wait for a match.
  EXPECT_EQ(Search(formula_, 0, &none), ERR_INJECTED_FAULT);
  EXPECT_TRUE(none.ids.empty());
}

TEST_F(DocumentSearchTest, WrongHandlesAndArguments) {
  Collected got;
  FORMULAHANDLE freed = 0;
  STATUS error;
  ASSERT_EQ(QDXFormulaCompile(nullptr, 0, "@Attachments", 12, &freed, nullptr,
                              &error, nullptr, nullptr, nullptr, nullptr),
            NOERROR);
  ASSERT_EQ(OSMemFree(freed), NOERROR);
  // A freed formula is stale: freeing it again and searching with it are both refused.
  EXPECT_EQ(OSMemFree(freed), ERR_BAD_HANDLE);
  EXPECT_EQ(Search(freed, NOTE_CLASS_DOCUMENT, &got), ERR_BAD_HANDLE);
  // A database handle given as the formula is refused, so handles are checked by kind.
  EXPECT_EQ(Search(db_, NOTE_CLASS_DOCUMENT, &got), ERR_BAD_HANDLE);
  EXPECT_EQ(QDXSearch(db_, 0, nullptr, 6, NOTE_CLASS_DATABASES, nullptr,
                      Collect, &got, nullptr),
            ERR_NOT_DIRECTORY);
  // A null callback is refused as an invalid argument.
  EXPECT_EQ(QDXSearch(db_, 0, nullptr, 2, 1, nullptr, nullptr, nullptr,
                      nullptr),
            ERR_INVALID_ARG);
  EXPECT_EQ(QDXSearch(formula_, 0, nullptr, 2, 1, nullptr, Collect, &got,
                      nullptr),
            ERR_BAD_HANDLE);
  // None of the refused calls reached the callback.
  EXPECT_TRUE(got.ids.empty());
}

// Closing the database from inside its own search leaves the search
// running on memory that stays mapped until it ends.
TEST_F(DocumentSearchTest, CallbackMayCloseTheDatabase) {
  struct Closer {
    DBHANDLE db;
    int matches = 0;
  } closer{db_};
  auto callback = [](void* parameter, const MatchRecord*) -> STATUS {
    Closer* c = static_cast<Closer*>(parameter);
    // Only the first match closes, so the handle is not closed twice.
    if (c->matches++ == 0) QDXDbClose(c->db);
    return NOERROR;
  };
  EXPECT_EQ(QDXSearch(db_, formula_, nullptr, 2, 1, nullptr, callback,
                      &closer, nullptr),
            NOERROR);
  // All three formula matches still arrive after the close.
  EXPECT_EQ(closer.matches, 3);
  // Reopened so the fixture destructor closes a live handle.
  db_ = Open("mixed.qdx");
}

class DamagedTableTest : public LibraryTest {};

TEST_F(DamagedTableTest, SearchReportsTheMatchesBeforeTheDamage) {
  Build("note id=4\nfile name=a size=1\nnote id=8\nfile name=b size=1\n"
        "note id=12\nfile name=c size=1\ndamage note-entry\n"
        "note id=16\nfile name=d size=1\n",
        "table.qdx");
  DBHANDLE db = Open("table.qdx");
  STATUS status = NOERROR;
  // Matches before note 12's damaged entry are delivered, then the search stops with
  // ERR_SEARCH_DAMAGED; note 12 fails to open while note 16, past it, still opens by id.
  EXPECT_EQ(SearchAttachments(db, &status), (std::vector<NOTEID>{4, 8}));
  EXPECT_EQ(status, ERR_SEARCH_DAMAGED);
  EXPECT_EQ(WalkDocument(db, 12).openStatus, ERR_NOTE_DAMAGED);
  EXPECT_EQ(WalkDocument(db, 16).files.size(), 1u);
  EXPECT_EQ(QDXDbClose(db), NOERROR);
}

class FormulaTest : public LibraryTest {};

TEST_F(FormulaTest, OnlyTheAttachmentsFormulaCompiles) {
  struct Case {
    std::string text;
    STATUS want;
  };
  // Case and surrounding whitespace are ignored; a near miss, an expression or an empty text
  // fails.
  const Case kCases[] = {
      {"@Attachments", NOERROR},
      {"@attachments", NOERROR},
      {" @ATTACHMENTS\n", NOERROR},
      {"@Attachment", ERR_FORMULA_COMPILE},
      {"@Attachments > 0", ERR_FORMULA_COMPILE},
      {"", ERR_FORMULA_COMPILE},
      {"SELECT @All", ERR_FORMULA_COMPILE},
  };
  for (const Case& c : kCases) {
    // Outputs start nonzero so the checks prove they are written: the error mirrors the status,
    // and a failure resets the handle to 0 and sets the line to 1.
    FORMULAHANDLE formula = 99;
    uint16_t length = 0, line = 0, column = 0, offset = 0, errorLength = 0;
    STATUS error = 12345;
    STATUS status = QDXFormulaCompile(
        nullptr, 0, c.text.data(), static_cast<uint16_t>(c.text.size()),
        &formula, &length, &error, &line, &column, &offset, &errorLength);
    EXPECT_EQ(status, c.want) << c.text;
    EXPECT_EQ(error, c.want) << c.text;
    if (status == NOERROR) {
      EXPECT_NE(formula, 0u) << c.text;
      EXPECT_EQ(OSMemFree(formula), NOERROR) << c.text;
    } else {
      EXPECT_EQ(formula, 0u) << c.text;
      EXPECT_EQ(line, 1) << c.text;
    }
  }
}

TEST_F(FormulaTest, FormulaFault) {
  ASSERT_TRUE(KavelTestSetFault("formula", 1));
  FORMULAHANDLE formula = 99;
  STATUS error = 0;
  EXPECT_EQ(QDXFormulaCompile(nullptr, 0, "@Attachments", 12, &formula,
                              nullptr, &error, nullptr, nullptr, nullptr,
                              nullptr),
            ERR_INJECTED_FAULT);
  // The fault sets both outputs as a compile error does.
  EXPECT_EQ(error, ERR_INJECTED_FAULT);
  EXPECT_EQ(formula, 0u);
}

}  // namespace
}  // namespace xaroest_test
