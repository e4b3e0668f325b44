/*
 * Tests the star-separated field splitter and the number converters against the C library rules
 * they follow. Split gathers every field of a line, and the conversion cases check one field
 * through the 32-bit, 16-bit and signed readers together. Runs of stars act as a single separator,
 * and a line end stays in the last field.
 */
#include "core/capture/capture_fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace xaroest_test {
namespace {

// Takes the text by value so the splitter walks a copy whose buffer outlives the loop; each field
// is copied into a std::string before the next call.
std::vector<std::string> Split(std::string text) {
  std::vector<std::string> fields;
  FieldSplitter splitter(text.data());
  while (const char* field = splitter.Next()) fields.push_back(field);
  // One more call after the first nullptr must still give nullptr.
  EXPECT_EQ(splitter.Next(), nullptr) << "a used-up line stays used up";
  return fields;
}

TEST(FieldSplitterTest, SplitsLikeStrtokAtStars) {
  struct Case {
    std::string line;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"ATTMT*2054*report.pdf*10*2044*1907*1\n",
       {"ATTMT", "2054", "report.pdf", "10", "2044", "1907", "1\n"}},
      // Empty fields vanish and the following ones move up.
      {"HEADR**0*40*2\n", {"HEADR", "0", "40", "2\n"}},
      {"**DBASE***/p*", {"DBASE", "/p"}},
      // The line end belongs to the last field.
      {"FOOTR\n", {"FOOTR\n"}},
      {"DBASE*/p*10*1\r\n", {"DBASE", "/p", "10", "1\r\n"}},
      {"\n", {"\n"}},
      {"", {}},
      {"***", {}},
      {"a b*  c ", {"a b", "  c "}},
  };
  // The line is streamed on failure to show which case broke.
  for (const Case& c : kCases) EXPECT_EQ(Split(c.line), c.want) << c.line;
}

// All three readers keep the low bits of strtol's result: "-1294967296" plus 2^32 gives
// 3000000000, and 65543 minus 65536 leaves 7 in 16 bits.
TEST(ConvertNumberTest, ReadsLikeStrtolAndKeepsTheDestinationWidth) {
  struct Case {
    std::string field;
    uint32_t low32;
    uint16_t low16;
  };
  const Case kCases[] = {
      {"0", 0, 0},
      {"2044", 2044, 2044},
      // Values of 2^31 and more are written negative and come back.
      {"-1294967296", 3000000000u, static_cast<uint16_t>(3000000000u)},
      {"-2147483648", 2147483648u, 0},
      {"-1", 4294967295u, 65535},
      {"3000000000", 3000000000u, static_cast<uint16_t>(3000000000u)},
      {"4294967296", 0, 0},
      {"4294967297", 1, 1},
      {"65543", 65543, 7},
      // strtol's own rules: white space, sign, digits up to anything else.
      {"  42", 42, 42},
      {"\t+7", 7, 7},
      {"12abc", 12, 12},
      {"1\r\n", 1, 1},
      {"20480\n", 20480, 20480},
      {"abc", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"--5", 0, 0},
      {"- 5", 0, 0},
      // Beyond a long, strtol gives its limits.
      {"99999999999999999999", static_cast<uint32_t>(LONG_MAX),
       static_cast<uint16_t>(LONG_MAX)},
      {"-99999999999999999999", static_cast<uint32_t>(LONG_MIN), 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ConvertLow32(c.field.c_str()), c.low32) << c.field;
    EXPECT_EQ(ConvertLow16(c.field.c_str()), c.low16) << c.field;
    // The signed reader must give the same 32 bits as the unsigned one, so "-1" reads as -1 here
    // and as 4294967295 above.
    EXPECT_EQ(ConvertSigned32(c.field.c_str()), static_cast<int32_t>(c.low32))
        << c.field;
  }
}

// Nines and powers of ten from 1 to 21 digits, under every sign prefix, reach past the range of a
// long, where strtol clamps to its limits.
TEST(ConvertNumberTest, AgreesWithStrtolAroundTheQuickPathsLimit) {
  for (int digits = 1; digits <= 21; ++digits) {
    for (const char* sign : {"", "-", "+", " "}) {
      std::string field = sign + std::string(static_cast<size_t>(digits), '9');
      EXPECT_EQ(ConvertNumber(field.c_str()), std::strtol(field.c_str(), nullptr, 10))
          << field;
      // The power of ten with `digits` digits, such as "1000" for 4.
      field = sign + std::string("1") + std::string(static_cast<size_t>(digits - 1), '0');
      EXPECT_EQ(ConvertNumber(field.c_str()), std::strtol(field.c_str(), nullptr, 10))
          << field;
    }
  }
}

TEST(ConvertNumberTest, ReadsOnlyTheFieldsFirst255Characters) {
  // 254 spaces and the digit make exactly 255 characters, so the 7 is still read.
  EXPECT_EQ(ConvertNumber((std::string(254, ' ') + "7").c_str()), 7);
  // The 7 is now the 256th character and is cut off, leaving only blanks, which read as 0.
  EXPECT_EQ(ConvertNumber((std::string(255, ' ') + "7").c_str()), 0);
  // 250 zeros and "12345" fill the 255 characters, so the final 6 is dropped.
  EXPECT_EQ(ConvertNumber((std::string(250, '0') + "123456").c_str()), 12345);
}

}  // namespace
}  // namespace xaroest_test
