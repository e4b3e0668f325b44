#include "core/report/line_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xaroest_test {
namespace {

std::string Format(uint64_t value, uint16_t unit) {
  char out[256];
  int written = FormatDWORDToString(value, out, unit);
  EXPECT_EQ(written, static_cast<int>(std::strlen(out)));
  return out;
}

TEST(FormatDWORDToStringTest, PicksTheUnitBeforeRounding) {
  struct Case {
    uint64_t value;
    uint16_t unit;
    const char* want;
  };
  const Case kCases[] = {
      {0, SIZE_KB, "0.0 KB"},
      // Past 2^32 KB the unit stays gigabytes.
      {5368709120u, SIZE_KB, "5120.0 GB"},
      {UINT64_MAX, SIZE_KB, "17592186044416."},  // cut to 15 characters
      {512, SIZE_KB, "512.0 KB"},
      {1023, SIZE_KB, "1023.0 KB"},
      {1024, SIZE_KB, "1.0 MB"},
      {1536, SIZE_KB, "1.5 MB"},
      {1048575, SIZE_KB, "1024.0 MB"},
      {1048576, SIZE_KB, "1.0 GB"},
      {4294967295u, SIZE_KB, "4096.0 GB"},
      // Above 2^24 the value itself is rounded to single precision first:
      // 16829645 KB is 16.05000019 GB, but its float is 16829644.
      {16829645, SIZE_KB, "16.0 GB"},
      {4096, SIZE_BYTES_WHOLE, " 4 KB"},
      {16384, SIZE_BYTES_WHOLE, "16 KB"},
      {1048576, SIZE_BYTES_WHOLE, " 1 MB"},
      {1572864, SIZE_BYTES_WHOLE, " 2 MB"},
      {104857600, SIZE_BYTES_WHOLE, "100 MB"},
      {1073741824, SIZE_BYTES_WHOLE, " 1 GB"},
      {0, SIZE_BYTES, "0.0 KB"},
      {4096, SIZE_BYTES, "4.0 KB"},
      {1572864, SIZE_BYTES, "1.5 MB"},
      {104857600, SIZE_BYTES, "100.0 MB"},
      {1073741823, SIZE_BYTES, "1024.0 MB"},
      {1, SIZE_MB, "1.0 MB"},
      {1536, SIZE_MB, "1.5 GB"},
      {1536, 9, "1.5 KB"},  // an unknown code counts bytes
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Format(c.value, c.unit), c.want)
        << c.value << " in unit " << c.unit;
  }
}

TEST(FormatDWORDToStringTest, BelowOneKilobyteIsAFractionOfAKilobyte) {
  EXPECT_EQ(Format(512, SIZE_BYTES), "0.5 KB");
  EXPECT_EQ(Format(512, SIZE_BYTES_WHOLE), " 0 KB");
  EXPECT_EQ(Format(0, SIZE_MB), "0.0 KB");
}

constexpr int kLine = 20;

struct Field {
  const char* text;
  int position;
  int width;
  int terminate;
  uint16_t alignment;
};

// The printed text of a cleared 20-character line after placing `fields`.
std::string Place(std::initializer_list<Field> fields) {
  char line[kLine];
  lfmtClearBufferlocal(line, kLine);
  for (const Field& f : fields) {
    lfmtWriteAtPoslocal(line, kLine, f.text, f.position, f.width, f.terminate,
                        f.alignment);
  }
  return std::string(line, strnlen(line, kLine));
}

TEST(LineFormatTest, ClearingLeavesBlanksAndATerminator) {
  char line[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  lfmtClearBufferlocal(line, 6);
  EXPECT_EQ(std::string(line, 6), std::string("     \0", 6));
  lfmtClearBufferlocal(line, 1);
  EXPECT_EQ(line[0], '\0');
}

TEST(LineFormatTest, PlacesFieldsByAlignment) {
  struct Case {
    Field field;
    std::string want;
  };
  const Case kCases[] = {
      {{"42", 10, 6, 0, LFMT_RIGHT}, "              42   "},
      {{"LZ1", 5, 10, 0, LFMT_CENTER}, "        LZ1        "},
      {{"None", 5, 10, 0, LFMT_CENTER}, "        None       "},
      {{"Huffman on LZ1 servers", 5, 10, 0, LFMT_CENTER},
       "     Huffman on    "},
      {{"abc", 2, 5, 0, LFMT_LEFT}, "  abc              "},
      {{"abcdefgh", 2, 5, 0, LFMT_LEFT}, "  abcde            "},
      {{"abcdefgh", 2, 5, 0, LFMT_RIGHT}, "  abcde            "},
      {{"abc", 2, 5, 0, LFMT_TAIL}, "  abc              "},
      {{"abcdefgh", 2, 5, 0, LFMT_TAIL}, "  defgh            "},
      {{"abcde", 2, 5, 0, LFMT_RIGHT}, "  abcde            "},
      {{"abcde", 2, 5, 0, LFMT_CENTER}, "  abcde            "},
      {{"abcdefgh", 2, 5, 0, 3}, "  abcde            "},  // no such code
      {{"ab", 2, 5, 0, 7}, "  ab               "},
      {{"1023.0 KB", 0, 8, 0, LFMT_RIGHT}, "1023.0 K           "},
      // A field may end at the line's length; it then covers the
      // terminator's cell.
      {{"end", 15, 5, 0, LFMT_RIGHT}, "                 end"},
      {{"x", 15, 6, 1, LFMT_LEFT}, "                   "},  // past the end
      {{"x", -1, 2, 1, LFMT_LEFT}, "                   "},
      {{"x", 3, -1, 1, LFMT_LEFT}, "                   "},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Place({c.field}), c.want)
        << '"' << c.field.text << "\" at " << c.field.position << " width "
        << c.field.width << " alignment " << c.field.alignment;
  }
}

TEST(LineFormatTest, TailKeepsTheEndOfALongPath) {
  const std::string path = "/local/notesdata/mail/archive/2019/a.qdx";
  ASSERT_EQ(path.size(), 40u);
  char line[80];
  lfmtClearBufferlocal(line, 80);
  lfmtWriteAtPoslocal(line, 80, path.c_str(), 0, 13, 1, LFMT_TAIL);
  EXPECT_STREQ(line, "ve/2019/a.qdx");
}

TEST(LineFormatTest, TerminateEndsTheLineRightAfterTheText) {
  EXPECT_EQ(Place({{"ab", 2, 6, 1, LFMT_LEFT}}), "  ab");
  EXPECT_EQ(Place({{"ab", 2, 6, 1, LFMT_RIGHT}}), "      ab");
  EXPECT_EQ(Place({{"ab", 2, 6, 1, LFMT_CENTER}}), "    ab");
  // An empty text or width places the terminator at the field's start.
  EXPECT_EQ(Place({{"", 3, 6, 1, LFMT_RIGHT}}), "   ");
  EXPECT_EQ(Place({{"ab", 3, 0, 1, LFMT_LEFT}}), "   ");
  // An empty field without terminate changes nothing.
  EXPECT_EQ(Place({{"", 3, 6, 0, LFMT_RIGHT}}), std::string(19, ' '));
}

TEST(LineFormatTest, ALaterFieldOverwritesOnlyTheCellsOfItsText) {
  EXPECT_EQ(
      Place({{"abcdef", 0, 6, 0, LFMT_LEFT}, {"X", 0, 6, 0, LFMT_CENTER}}),
      "abXdef             ");
}

TEST(LineFormatTest, EightyColumnLineKeepsItsTrailingBlanks) {
  char line[80];
  lfmtClearBufferlocal(line, 80);
  lfmtWriteAtPoslocal(line, 80, "7", 45, 12, 0, LFMT_RIGHT);
  EXPECT_EQ(std::string(line),
            std::string(56, ' ') + "7" + std::string(22, ' '));
  lfmtWriteAtPoslocal(line, 80, "7", 45, 12, 1, LFMT_RIGHT);
  EXPECT_EQ(std::string(line), std::string(56, ' ') + "7");
}

// Names and paths cut to a column never end or start inside a UTF-8
// character; the column keeps its width with blanks. Other text is cut by
// bytes.
TEST(LineFormatTest, CutsKeepWholeUtf8Characters) {
  struct Case {
    const char* text;
    uint16_t alignment;
    const char* want;  // the 6-wide field at position 1 of an 8-cell line
  };
  const Case kCases[] = {
      {"abcdefgh", LFMT_LEFT, "abcdef"},
      {"abcde\xc3\xa9", LFMT_LEFT, "abcde "},           // é would be split
      {"ab\xe2\x82\xac\xe2\x82\xac", LFMT_LEFT, "ab\xe2\x82\xac "},  // €€
      {"\xc3\xa9\xc3\xa9\xc3\xa9x", LFMT_LEFT, "\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"\xf0\x9f\x93\x8e\xf0\x9f\x93\x8e", LFMT_LEFT, "\xf0\x9f\x93\x8e  "},
      {"xx\xc3\xa9" "abcd", LFMT_TAIL, "\xc3\xa9" "abcd"},
      {"xx\xc3\xa9" "abcde", LFMT_TAIL, "abcde "},  // would start mid-é
      {"abcde\xc3\xa9", LFMT_RIGHT, "abcde "},
      {"abcde\xff\xa9", LFMT_LEFT, "abcde\xff"},        // not UTF-8: bytes
      {"abcde\xc3", LFMT_LEFT, "abcde\xc3"},             // fits: nothing cut
  };
  for (const Case& c : kCases) {
    char line[9];
    lfmtClearBufferlocal(line, sizeof(line));
    lfmtWriteAtPoslocal(line, sizeof(line), c.text, 1, 6, 0, c.alignment);
    EXPECT_EQ(std::string(line), " " + std::string(c.want) + " ") << c.text;
  }
}

}  // namespace
}  // namespace xaroest_test

// Figures that fit their field print as ever; wider ones take a form that
// fits without losing their leading digits.
TEST(FormatForFieldTest, FiguresFitTheirField) {
  struct Case {
    uint64_t value;
    int width;
    const char* size;   // the value in kilobytes
    const char* count;  // the value as a count
  };
  const Case kCases[] = {
      {999, 8, "999.0 KB", "999"},
      {1023, 8, "1.0 MB", "1023"},
      {1405201, 6, "1.3 GB", "1405k"},
      {1405201, 4, "1 GB", "1.4M"},
      {2999975936ull, 8, "2.8 TB", "2999976k"},
      {76094120ull << 20, 10, "74310.7 TB", "79790468M"},
      {UINT64_MAX, 12, "16384.0 EB", "18446744074G"},
      {123456, 6, "121 MB", "123456"},
      {999999, 5, "1 GB", "1000k"},
  };
  for (const Case& c : kCases) {
    char out[32];
    FormatSizeForField(c.value, SIZE_KB, c.width, out);
    EXPECT_STREQ(out, c.size) << c.value << " in " << c.width;
    FormatCountForField(c.value, c.width, out);
    EXPECT_STREQ(out, c.count) << c.value << " in " << c.width;
  }
}
