// The manifest language of qdxtool: what it builds, and the errors it
// reports for what it cannot.
#include <gtest/gtest.h>

#include "tools/qdxtool/manifest.h"
#include "tools/qdxtool/manifest_tokens.h"
#include "tools/qdxtool/qdx_writer.h"

namespace qdxtool {
namespace {

TEST(ManifestTest, ErrorsNameTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* want;
  };
  // The cases cover unknown keywords and fields, line order, numeric ranges, quoting and escapes,
  // paths that leave the output directory, objects shared with conflicting sizes, and damage
  // lines. 5000000000 sits just above the 4294967295 limit.
  const Case kCases[] = {
      {"bogus", "line 1: unknown keyword bogus"},
      {"file name=a size=1", "line 1: no note line yet"},
      {"note\n\n# comment\nfile size=1", "line 4: missing name="},
      {"note\nfile name=a size=5000000000",
       "line 2: size=5000000000 is not a number up to 4294967295"},
      {"note\nfile name=a size=1 colour=red", "line 2: unknown field colour="},
      {"note\nfile name=a name=b size=1", "line 2: field name twice"},
      {"note id=0", "line 1: note id must be 1 to 0xffffffff"},
      {"note class=0x10000", "line 1: class=0x10000 is not a number up to 65535"},
      {"note\nitem name=x value=\"abc", "line 2: unterminated quote"},
      {"note\nitem name=x value=\"a\\q\"", "line 2: unknown escape \\q"},
      {"note\nitem name=x value=a hex=00",
       "line 2: give value= or hex=, not both"},
      {"note\nitem name=x hex=0", "line 2: hex= needs pairs of hexadecimal digits"},
      {"note\nitem name=x type=float", "line 2: type= takes text, number, object or a number"},
      {"note\ndatabase a.qdx",
       "line 2: database and plainfile lines must come first"},
      {"database /abs.qdx", "line 1: path must stay inside the output directory"},
      {"database a/../../x.qdx",
       "line 1: path must stay inside the output directory"},
      {"database a.qdx\nplainfile", "line 2: plainfile needs a path"},
      {"plainfile a.txt\nnote", "line 2: no database line yet"},
      {"note\nfile name=a size=1 object=7\nfile name=b size=1 object=7 stored=9",
       "line 3: object 7 has another stored size"},
      {"note\nfile name=a size=1 object=7 missing=yes\nobject id=7 stored=1",
       "line 3: object 7 already exists"},
      {"note\nfile name=a size=1 object=x", "line 2: object= takes a number or missing"},
      {"note\ndamage wobble", "line 2: damage wobble: no item yet"},
      {"note\nfile name=a size=1\ndamage wobble",
       "line 3: unknown or misplaced damage wobble"},
      {"note attachments=maybe", "line 1: attachments= takes yes or no"},
      {"note\nsegment extra", "line 2: unexpected extra"},
  };
  // A fresh Manifest and error for each case, so no case sees what another left behind.
  for (const Case& c : kCases) {
    Manifest manifest;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, &manifest, &error)) << c.text;
    EXPECT_EQ(error, c.want) << c.text;
  }
}

// The first note without an id gets 4, and an explicit id=0x40 makes the next unnumbered note
// 0x44, a step of 4. A leading object line needs no database line before it.
TEST(ManifestTest, DefaultsAndNumbering) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest(R"(
object id=2 stored=20
note
file name=a size=100
note id=0x40 class=0x20
file name=b size=7 object=2
note
file name=c size=1 object=missing
file name=d size=1
note attachments=no
item name=$FILE value=x
)",
                            &m, &error))
      << error;
  ASSERT_EQ(m.databases.size(), 1u);
  EXPECT_FALSE(m.describesDirectory);
  const DatabaseModel& db = m.databases[0].model;
  ASSERT_EQ(db.notes.size(), 4u);
  // The class defaults to 1 when class= is absent.
  EXPECT_EQ(db.notes[0].noteId, 4u);
  EXPECT_EQ(db.notes[0].noteClass, 1);
  EXPECT_EQ(db.notes[1].noteId, 0x40u);
  EXPECT_EQ(db.notes[2].noteId, 0x44u);
  EXPECT_TRUE(db.notes[0].hasFile);
  // The last note has attachments=no and a $FILE item given as a plain value, and it reports no
  // file.
  EXPECT_FALSE(db.notes[3].hasFile);
  // Objects: 2 given, 1 made for "a", 3 skipped for the missing one, 4
  // made for "d"; "b" shares object 2.
  ASSERT_EQ(db.objects.size(), 3u);
  // Objects keep the order they were needed in: explicit object 2 first, then 1 made for a, then 4
  // for d. b reuses 2 and adds no entry, and the missing file uses up id 3 without making one.
  EXPECT_EQ(db.objects[0].objectId, 2u);
  EXPECT_EQ(db.objects[1].objectId, 1u);
  // A made object's stored size equals the file's size=100.
  EXPECT_EQ(db.objects[1].storedSize, 100u);
  EXPECT_EQ(db.objects[2].objectId, 4u);
}

TEST(ManifestTest, DuplicateNoteIdsAreRefusedByTheBuilder) {
  Manifest m;
  std::string error;
  // The parser accepts a repeated note id; only LayOutDatabase refuses it.
  ASSERT_TRUE(ParseManifest("note id=8\nnote id=8\n", &m, &error)) << error;
  DatabaseImage image;
  EXPECT_FALSE(LayOutDatabase(m.databases[0].model, &image, &error));
  EXPECT_EQ(error, "two notes have the same id");
}

TEST(ManifestTest, TooLargeItemsAreRefusedByTheBuilder) {
  Manifest m;
  std::string error;
  // 140000 hex digits make a 70000-byte item. It parses, but the layout refuses it.
  std::string text = "note\nitem name=big hex=" + std::string(2 * 70000, 'a');
  ASSERT_TRUE(ParseManifest(text, &m, &error)) << error;
  DatabaseImage image;
  EXPECT_FALSE(LayOutDatabase(m.databases[0].model, &image, &error));
  EXPECT_EQ(error, "item \"big\" is too large");
}

TEST(ManifestTokensTest, QuotedValuesReadBackUnchanged) {
  const std::string kValues[] = {
      "plain",         "two words",     "",          "quote\"inside",
      "back\\slash",   "tab\tand\nnl",  "#hash",     "a=b",
      "\x01\x7f\xff",  "R\xc3\xa9sum\xc3\xa9.docx"};
  for (const std::string& value : kValues) {
    // Each value is quoted, then tokenized back, and the name token, second of three, must equal
    // it. This includes the empty string, quotes, backslashes, control bytes, high bytes and
    // UTF-8.
    std::string line = "item name=" + QuoteValue(value) + " value=x";
    std::vector<Token> tokens;
    std::string error;
    ASSERT_TRUE(TokenizeLine(line, &tokens, &error)) << line << ": " << error;
    ASSERT_EQ(tokens.size(), 3u) << line;
    EXPECT_EQ(tokens[1].value, value) << line;
  }
}

TEST(ManifestTokensTest, Numbers) {
  struct Case {
    const char* text;
    uint64_t max;
    bool ok;
    uint64_t want;
  };
  // ParseNumber takes decimal or 0x hex up to max inclusive. It refuses a bare 0x, a sign,
  // trailing letters and anything past max, even one past UINT64_MAX.
  const Case kCases[] = {
      {"0", 10, true, 0},           {"10", 10, true, 10},
      {"11", 10, false, 0},         {"0x1F", 255, true, 31},
      {"0x", 255, false, 0},        {"-1", 255, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"12a", 1000, false, 0},
  };
  for (const Case& c : kCases) {
    uint64_t value = 0;
    EXPECT_EQ(ParseNumber(c.text, c.max, &value), c.ok) << c.text;
    // The value is checked only on success; what a failed parse leaves there is untested.
    if (c.ok) {
      EXPECT_EQ(value, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace qdxtool
