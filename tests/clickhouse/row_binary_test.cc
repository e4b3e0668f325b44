// The RowBinary rows the ClickHouse mode sends and reads back.
#include "core/clickhouse/row_binary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"

namespace {

// Lengths at the edges of one, two and three LEB128 bytes.
TEST(RowBinaryTest, StringsOfEveryLengthClassReadBackExactly) {
  // 127 and 16383 are the largest lengths of one and two LEB128 bytes, and 128 and 16384 the
  // smallest of two and three.
  for (size_t size : {0u, 1u, 127u, 128u, 258u, 16383u, 16384u}) {
    std::string text(size, 'x');
    // A NUL and a newline inside the text show that strings are read by their length prefix, not
    // up to a terminator.
    if (size > 2) text[1] = '\0', text[2] = '\n';
    std::vector<char> row;
    // Integers on both sides check that reading the string leaves the position exactly at its end.
    AppendInteger(&row, uint32_t{0xfffffffe});
    AppendString(&row, text.data(), text.size());
    AppendInteger(&row, uint16_t{3});
    RowBinaryReader reader(row.data(), row.size());
    uint32_t before = 0;
    const char* bytes = nullptr;
    size_t length = 0;
    uint16_t after = 0;
    ASSERT_TRUE(reader.Read(&before));
    ASSERT_TRUE(reader.ReadString(&bytes, &length)) << size;
    ASSERT_TRUE(reader.Read(&after));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(before, 0xfffffffeu);
    EXPECT_EQ(std::string(bytes, length), text);
    EXPECT_EQ(after, 3);
  }
}

// A row cut anywhere is never read past its end.
TEST(RowBinaryTest, CutRowsAreRefused) {
  std::vector<char> row;
  AppendString(&row, std::string(300, 'n').data(), 300);
  AppendInteger(&row, uint64_t{7});
  // Every prefix shorter than the whole row must fail, whether the cut falls in the 300-byte
  // string's two-byte length prefix, in its text, or in the eight-byte integer.
  for (size_t cut = 0; cut < row.size(); ++cut) {
    RowBinaryReader reader(row.data(), cut);
    const char* bytes = nullptr;
    size_t length = 0;
    uint64_t number = 0;
    EXPECT_FALSE(reader.ReadString(&bytes, &length) && reader.Read(&number)) << cut;
  }
  const char endless[12] = {'\x80', '\x80', '\x80', '\x80', '\x80', '\x80',
                            '\x80', '\x80', '\x80', '\x80', '\x80', '\x01'};
  // This twelve-byte length prefix is refused rather than taken as a length.
  RowBinaryReader reader(endless, sizeof(endless));
  const char* bytes = nullptr;
  size_t length = 0;
  EXPECT_FALSE(reader.ReadString(&bytes, &length));
}

TEST(FirstLineTest, KeepsTheFirstLineWithinTheLimit) {
  // Text stops at the first "\n" or "\r\n" and is then cut to the limit; empty input stays empty.
  EXPECT_EQ(FirstLine("Code: 60, table missing\nstack\n", 100), "Code: 60, table missing");
  EXPECT_EQ(FirstLine("one\r\ntwo", 100), "one");
  EXPECT_EQ(FirstLine("abcdef", 3), "abc");
  EXPECT_EQ(FirstLine("", 3), "");
}

}  // namespace
