/*
 * Tests that the capture line reader returns each line with its line end, and reports any line
 * longer than a record as one kTooLong read. ReadAll drains a stream through the reader, and the
 * cases cover the length limit, files without a final line end and lines that span buffer refills.
 */
#include "core/capture/capture_line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace xaroest_test {
namespace {

// A marker that no real record can equal, because records hold no angle brackets.
constexpr const char* kTooLong = "<too long>";

// Every read of `content` until the end, a passed-over line shown as
// kTooLong.
std::vector<std::string> ReadAll(const std::string& content) {
  std::string copy = content;
  FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
  // An empty content is read from /dev/null instead, which gives end of file straight away.
  if (copy.empty()) stream = std::fopen("/dev/null", "rb");
  EXPECT_NE(stream, nullptr);
  std::vector<std::string> reads;
  CaptureLineReader reader(stream);
  // Holds kRecordMax characters plus the terminating zero.
  char line[kRecordMax + 1];
  for (;;) {
    LineRead read = reader.Next(line);
    if (read == LineRead::kEnd) break;
    reads.push_back(read == LineRead::kTooLong ? std::string(kTooLong) : line);
  }
  std::fclose(stream);
  return reads;
}

std::string Chars(size_t n) { return std::string(n, 'x'); }

// The limit counts the line end: 399 characters at end of file pass, but the same 399 followed by
// "\n" make 400 and are passed over, and the next line still reads whole.
TEST(CaptureLineReaderTest, ReadsRecordsOfAtMost399Characters) {
  struct Case {
    std::string what;
    std::string content;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"empty file", "", {}},
      {"two lines", "a\nb\n", {"a\n", "b\n"}},
      {"last line without line end", "a\nb", {"a\n", "b"}},
      {"blank lines are records", "\n\n", {"\n", "\n"}},
      {"Windows line end", "FOOTR*1\r\n", {"FOOTR*1\r\n"}},
      {"398 characters and the line end", Chars(398) + "\n",
       {Chars(398) + "\n"}},
      {"399 characters and the line end", Chars(399) + "\nFOOTR*0\n",
       {kTooLong, "FOOTR*0\n"}},
      {"399 characters at the end of the file", Chars(399), {Chars(399)}},
      {"400 characters at the end of the file", Chars(400), {kTooLong}},
      {"a very long line is one rejected record",
       "HEADR*a*0*0*0\n" + Chars(5000) + "\nFOOTR*0\n",
       {"HEADR*a*0*0*0\n", kTooLong, "FOOTR*0\n"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(ReadAll(c.content), c.want) << c.what;
}

// About 300000 bytes of records, with a 70000-character line after every thousandth, so both kept
// and passed-over lines cross the reader's refills.
TEST(CaptureLineReaderTest, LinesAcrossBufferRefillsComeBackWhole) {
  std::string content;
  std::vector<std::string> want;
  for (int i = 0; content.size() < 300000; ++i) {
    std::string line = "ATTMT*" + std::to_string(i) + "*" +
                       std::string(static_cast<size_t>(i % 97), 'n') + "*1*2*3*0\n";
    if (i % 1000 == 999) {
      content += Chars(70000) + "\n";
      want.push_back(kTooLong);
    }
    content += line;
    want.push_back(line);
  }
  EXPECT_EQ(ReadAll(content), want);
}

}  // namespace
}  // namespace xaroest_test
