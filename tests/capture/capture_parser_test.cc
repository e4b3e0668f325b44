// The parser hands over the lines the line reader reads, in order, each as
// the accounting would read it: an attachment record parsed and hashed, any
// other line as its text, a line past the longest record passed over; and
// the bytes read so far after each. The same whether it reads ahead on a
// thread of its own (a regular file) or on the caller's (any other stream),
// and whatever the chunk a line falls in. Run under ThreadSanitizer too.
#include "core/capture/capture_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/quick_attachment.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {
namespace {

// A line as the accounting sees it, with the bytes read after it.
std::string Describe(ParsedLine::Kind kind, const char* text, const AttachmentEntry* entry,
                     const HashedAttachment* hashed, uint64_t bytesRead) {
  std::string shown = std::to_string(bytesRead) + " ";
  switch (kind) {
    case ParsedLine::Kind::kAttachment:
      return shown + "attachment " + entry->name + " " + std::to_string(entry->key) + " " +
             std::to_string(entry->nameLength) + " " + std::to_string(entry->fileSize) + " " +
             std::to_string(entry->storedSize) + " " + std::to_string(entry->compressionType) +
             " " + std::to_string(hashed->fingerprint.low) + " " +
             std::to_string(hashed->fingerprint.high) + " " +
             std::to_string(hashed->fingerprint.storedSize) + " " +
             std::to_string(hashed->compressionType);
    case ParsedLine::Kind::kText:
      return shown + "text " + text;
    case ParsedLine::Kind::kTooLong:
      return shown + "too long";
  }
  return shown;
}

// What the line reader reads of `stream`, described line by line.
std::vector<std::string> ByLineReader(FILE* stream) {
  std::vector<std::string> lines;
  CaptureLineReader reader(stream);
  char* text = nullptr;
  for (;;) {
    const LineRead read = reader.NextInPlace(&text);
    if (read == LineRead::kEnd) break;
    AttachmentEntry entry{};
    size_t nameBytes = 0;
    if (read == LineRead::kTooLong) {
      lines.push_back(Describe(ParsedLine::Kind::kTooLong, nullptr, nullptr, nullptr,
                               reader.BytesRead()));
    } else if (IsAttachmentTag(text) && ParseQuickAttachment(text + 6, &entry, &nameBytes)) {
      const HashedAttachment hashed = HashAttachment(entry);
      lines.push_back(Describe(ParsedLine::Kind::kAttachment, nullptr, &entry, &hashed,
                               reader.BytesRead()));
    } else {
      lines.push_back(
          Describe(ParsedLine::Kind::kText, text, nullptr, nullptr, reader.BytesRead()));
    }
  }
  lines.push_back("end " + std::to_string(reader.BytesRead()));
  return lines;
}

// What the parser hands over of `stream`, described the same way; with a
// pause of a few chunks' reading every `pauseEvery` lines, when given.
std::vector<std::string> ByParser(FILE* stream, bool* readAhead, size_t pauseEvery) {
  std::vector<std::string> lines;
  CaptureParser parser(stream);
  *readAhead = parser.ReadsAhead();
  ParsedLine line;
  for (size_t n = 1; parser.Next(&line); ++n) {
    if (pauseEvery != 0 && n % pauseEvery == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lines.push_back(Describe(line.kind, line.text, line.entry, line.hashed, parser.BytesRead()));
  }
  lines.push_back("end " + std::to_string(parser.BytesRead()));
  return lines;
}

class CaptureParserTest : public ::testing::Test {
 protected:
  // Both ways of reading `content`, from a regular file (read ahead) and
  // from memory (read on this thread), against the line reader.
  void ExpectSameLines(const std::string& content, const std::string& what,
                       size_t pauseEvery = 0) {
    const std::string path = dir_.File("capture.csv");
    std::ofstream(path, std::ios::binary) << content;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::vector<std::string> want = ByLineReader(file);
    std::rewind(file);
    bool readAhead = false;
    EXPECT_EQ(ByParser(file, &readAhead, pauseEvery), want) << what << ", read ahead";
    EXPECT_TRUE(readAhead);
    std::fclose(file);

    std::string copy = content;
    FILE* memory = copy.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(copy.data(), copy.size(), "rb");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(ByParser(memory, &readAhead, pauseEvery), want) << what << ", on this thread";
    EXPECT_FALSE(readAhead);
    std::fclose(memory);
  }

  TempDir dir_;
};

std::string Chars(size_t n, char c = 'x') { return std::string(n, c); }

TEST_F(CaptureParserTest, EveryKindOfLineAsTheLineReaderReadsIt) {
  const struct {
    std::string what;
    std::string content;
  } kCases[] = {
      {"empty file", ""},
      {"a whole capture",
       "HEADR*/srv*0*0*4\nDBASE*a.qdx*100*1\nATTMT*12*a.pdf*5*7*9*2\nATTMT*12*a.pdf*5*7*9*2\n"
       "FOOTR*0\n"},
      {"last line without line end", "ATTMT*12*a.pdf*5*7*9*2"},
      {"Windows line ends", "ATTMT*12*a.pdf*5*7*9*2\r\nFOOTR*1\r\n"},
      {"odd attachment records", "ATTMT*-1*a*1*1*1*1\nATTMT**a*1*1*1*1\nATTMT*1*a*1*1*1\n"
                                 "ATTMT*1**1*1*1*1\nATTMTX*1*a*1*1*1*1\nATTMT*1*a*1*1*1*x\n"
                                 "ATTMT*1234567890123456789*a*1*1*1*1\n"},
      {"a zero byte inside a line", std::string("ATTMT*1*a\0b*1*1*1*1\nDBASE*x\0y*1*1\n", 33)},
      {"blank lines", "\n\n\n"},
      {"a name past what an entry keeps", "ATTMT*1*" + Chars(300, 'n') + "*300*1*1*0\n"},
      {"398 characters and the line end", Chars(398) + "\n"},
      {"399 characters and the line end", Chars(399) + "\nFOOTR*0\n"},
      {"400 characters at the end of the file", Chars(400)},
      {"a very long line", "HEADR*a*0*0*0\n" + Chars(200000) + "\nFOOTR*0\n"},
  };
  for (const auto& c : kCases) ExpectSameLines(c.content, c.what);
}

// Many chunks: lines of every length, text lines long enough to end a
// chunk early, and passed-over lines across the reader's refills.
TEST_F(CaptureParserTest, LinesAcrossChunksComeInOrder) {
  std::string content;
  for (int i = 0; content.size() < 3000000; ++i) {
    content += "ATTMT*" + std::to_string(i) + "*" + Chars(static_cast<size_t>(i % 97), 'n') +
               "*1*2*" + std::to_string(i % 5000) + "*" + std::to_string(i % 4) + "\n";
    if (i % 1000 == 999) content += Chars(70000) + "\n";
    if (i % 700 == 0) content += "DBASE*" + Chars(380, 'd') + "*1*1\n";
    if (i % 5 == 0) content += "ATTMT*1*odd*1*1*1*-1\n";
    // More long text lines than one chunk has room for.
    if (i == 5000) {
      for (int j = 0; j < 2000; ++j) content += "DBASE*" + Chars(390, 'e') + "*1*1\n";
    }
  }
  ExpectSameLines(content, "generated");
}

// Chunks are filled by the reading thread while the accounting is slow and
// by the accounting's own thread while it is ahead: a consumer that pauses
// at some chunks and races through others still gets every line in order.
TEST_F(CaptureParserTest, LinesComeInOrderWhicheverThreadFillsThem) {
  std::string content;
  for (int i = 0; i < 120000; ++i) {
    content += "ATTMT*" + std::to_string(i) + "*" + Chars(static_cast<size_t>(i % 31), 'p') +
               "*1*2*3*0\n";
    if (i % 4000 == 0) content += "DBASE*db" + std::to_string(i) + "*1*1\n";
  }
  // The pauses let the reading thread get ahead and wait for room.
  ExpectSameLines(content, "a consumer that pauses", 20000);
}

// A run that stops early drops its parser while the reading thread may be
// filling a chunk or waiting for one to be handed back.
TEST_F(CaptureParserTest, StopsAtAnyPoint) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += "ATTMT*" + std::to_string(i) + "*a*1*1*1*0\n";
  const std::string path = dir_.File("capture.csv");
  std::ofstream(path, std::ios::binary) << content;
  for (int taken : {0, 1, 1023, 1024, 5000, 100000}) {
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
      CaptureParser parser(file);
      ParsedLine line;
      for (int i = 0; i < taken; ++i) ASSERT_TRUE(parser.Next(&line)) << i;
    }
    std::fclose(file);
  }
}

}  // namespace
}  // namespace xaroest_test
