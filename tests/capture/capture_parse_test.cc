// ParseRecords and ReadRecords in process: what each record does to the
// run's records and counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/capture/capture_reader.h"
#include "core/run/run_reset.h"
#include "core/stats/histogram.h"
#include "tests/capture/capture_test_support.h"

namespace xaroest_test {
namespace {

using ParseRecordsTest = CaptureStateTest;

TEST_F(ParseRecordsTest, RejectsLinesWithoutAKnownTagOrWithAMissingField) {
  struct Case {
    std::string line;
    int rejected;
  };
  const Case kCases[] = {
      {"", 1},
      {"\n", 1},
      {"***\n", 1},
      {"FOOTR\n", 1},  // the tag field holds the line end
      {"FOOTR", 1},    // a tag without its field
      {"FOOTR*\n", 0},  // the field is the line end: a count of 0
      {"ATTMTX*1*a*1*2*3*0\n", 1},
      {"attmt*1*a*1*2*3*0\n", 1},
      {"XXXXX*1\n", 1},
      {" ATTMT*1*a*1*2*3*0\n", 1},
      {"ATTMT*1*a*1*2*3\n", 1},
      {"ATTMT*1**1*2*3*0\n", 1},  // an empty name shifts the rest up
      {"ATTMT*1*a*1*2*3*0\n", 0},
      {"ATTMT*1*a*1*2*3*0*extra*fields\n", 0},
      {"DBASE*/p*10\n", 1},
      {"DBASE*/p*10*1\n", 0},
      {"HEADR*/p*0*0\n", 1},
      {"HEADR*/p*0*0*0\n", 0},
      {"FOOTR*2\n", 0},
  };
  for (const Case& c : kCases) {
    StartNewRun();
    EXPECT_EQ(Parse(c.line), 0) << c.line;
    EXPECT_EQ(recorderror, c.rejected) << c.line;
  }
}

TEST_F(ParseRecordsTest, AttachmentComesBackAsWrittenIntoBothBlocks) {
  Parse("DBASE*/data/big*100*1\n");
  // 3000000000 was written as -1294967296; 65543 keeps its low 16 bits.
  Parse("ATTMT*-1294967286*big.iso*10*-1294967296*-1294967296*65543\n");
  // The key is taken as read, not recomputed.
  Parse("ATTMT*5*a.txt*5*100*2048*2\n");

  const std::vector<HeldAttachment> want = {
      {5, "a.txt", 5, 100, 2048, 2, 1},
      {3000000010u, "big.iso", 10, 3000000000u, 3000000000u, 7, 1},
  };
  EXPECT_EQ(Held(&DbList), want);
  EXPECT_EQ(SettleRunWide(), want);
  EXPECT_EQ(AllDbList.numFiles, 2u);
  EXPECT_EQ(AllDbList.storedKB, 2929687u + 2u);
  EXPECT_EQ(AllDbList.perCompression[2], 1u);
  EXPECT_EQ(AllDbList.perCompression[3], 0u);
  // Only the run-wide block classifies into the histogram.
  EXPECT_EQ(HistBucket[0].count, 1u);
  EXPECT_EQ(HistBucket[10].count, 1u);
  EXPECT_EQ(recorderror, 0);
}

// The name field keeps 258 characters, and whatever follows a longer name
// is read in full: its length, sizes and type. Both readings of a record
// (plain digits, and the general one a sign sends a record to).
TEST_F(ParseRecordsTest, NameKeepsUpTo258CharactersAndTheFieldsAfterIt) {
  struct Case {
    size_t nameBytes;
    const char* rest;  // the fields after the name
    HeldAttachment want;
  };
  const Case kCases[] = {
      {258, "*258*4000*3000*2\n", {1, "", 258, 4000, 3000, 2, 1}},
      {259, "*259*4001*3001*3\n", {1, "", 259, 4001, 3001, 3, 1}},
      {300, "*300*123456*65536*1\n", {1, "", 300, 123456, 65536, 1, 1}},
      {390, "*+390*+7*+4294967295*+65539\n", {1, "", 390, 7, 4294967295u, 3, 1}},
  };
  for (const Case& c : kCases) {
    StartNewRun();
    const std::string name(c.nameBytes, static_cast<char>('a' + c.nameBytes % 26));
    Parse("ATTMT*1*" + name + c.rest);
    HeldAttachment want = c.want;
    want.name = name.substr(0, 258);
    const std::vector<HeldAttachment> held = SettleRunWide();
    ASSERT_EQ(held.size(), 1u) << c.nameBytes;
    EXPECT_EQ(held[0], want) << c.nameBytes;
    EXPECT_EQ(recorderror, 0) << c.nameBytes;
  }
}

TEST_F(ParseRecordsTest, RepeatsAreFoundPerDatabaseAndRunWide) {
  const std::string pdf = "ATTMT*2054*report.pdf*10*2044*1907*1\n";
  Parse("DBASE*/data/sales*20480*1\n");
  Parse(pdf);
  Parse(pdf);
  EXPECT_EQ(DbList.numDups, 1u);
  Parse("DBASE*/data/hr*1000*1\n");
  Parse(pdf);
  EXPECT_EQ(DbList.numDups, 0u) << "another database: first occurrence there";
  const std::vector<HeldAttachment> runWide = SettleRunWide();
  EXPECT_EQ(AllDbList.numDups, 2u);
  EXPECT_EQ(AllDbList.numFiles, 3u);
  ASSERT_EQ(runWide.size(), 1u);
  EXPECT_EQ(runWide[0].refCount, 3u);
}

TEST_F(ParseRecordsTest, DatabaseRecordsCountAnalysedAndSkippedDatabases) {
  Parse("DBASE*/data/a*1000*1\n");
  EXPECT_EQ(firstdb, 0);
  EXPECT_STREQ(DbList.dbName, "/data/a");
  EXPECT_EQ(DbList.dbSizeKB, 1000u);
  EXPECT_EQ(DbList.analyzed, 1);
  EXPECT_EQ(Report(), "") << "the first database closes nothing";

  Parse("DBASE*/data/b*3000000000*0\r\n");
  EXPECT_STREQ(request_.name, "/data/b");
  EXPECT_STREQ(DbList.dbName, "/data/b");
  EXPECT_EQ(DbList.dbSizeKB, 3000000000u);
  EXPECT_EQ(DbList.analyzed, 0);
  EXPECT_NE(Report().find("/data/a"), std::string::npos) << "a was reported";

  EXPECT_EQ(totaldbs, 2u);
  EXPECT_EQ(totalskippeddbs, 1u);
  EXPECT_EQ(DSI.dbsAnalyzed, 1u);
  EXPECT_EQ(DSI.allDbKB, 3000001000u);
  EXPECT_EQ(DSI.skippedDbKB, 3000000000u);
  EXPECT_EQ(AllDbList.dbSizeKB, 1000u);
}

TEST_F(ParseRecordsTest, ShortDatabaseRecordClosesThePreviousAndLeavesAnUnnamedOne) {
  Parse("DBASE*/data/a*1000*1\n");
  Parse("ATTMT*2054*report.pdf*10*2044*1907*1\n");
  Parse("DBASE*/data/b*500\n");
  EXPECT_EQ(recorderror, 1);
  EXPECT_EQ(totaldbs, 2);
  EXPECT_EQ(firstdb, 0) << "the next DBASE closes the unnamed database";
  EXPECT_STREQ(request_.name, "/data/b");
  EXPECT_STREQ(DbList.dbName, "");
  EXPECT_EQ(DbList.numFiles, 0u);
  EXPECT_EQ(DSI.allDbKB, 1000u);
  EXPECT_NE(Report().find("/data/a"), std::string::npos);

  Parse("ATTMT*9*x.txt*5*4*3*0\n");
  EXPECT_EQ(DbList.numFiles, 1u) << "counted in the unnamed database";
}

TEST_F(ParseRecordsTest, ShortFirstDatabaseRecordKeepsTheFileAtItsStart) {
  Parse("DBASE*/data/a\n");
  EXPECT_EQ(recorderror, 1);
  EXPECT_EQ(firstdb, 1);
  EXPECT_EQ(totaldbs, 1);
  EXPECT_EQ(Report(), "");
}

TEST_F(ParseRecordsTest, OnlyTheFirstCompleteHeaderOfTheRunCounts) {
  Parse("HEADR*/data*0*25*10\n");
  EXPECT_EQ(FirstHeader, 0);
  EXPECT_STREQ(request_.name, "/data");
  EXPECT_EQ(request_.percent, 25);
  EXPECT_EQ(request_.flags, 0) << "the analysis keeps its own flags";

  Parse("HEADR*/other*7*80*0\n");
  Parse("HEADR*\n");
  EXPECT_EQ(request_.percent, 25);
  EXPECT_EQ(request_.minimum, 0);
  EXPECT_EQ(recorderror, 0) << "later headers are ignored, not rejected";
}

TEST_F(ParseRecordsTest, ShortHeaderKeepsWhatItStoredAndALaterOneIsTaken) {
  // The empty path vanishes: the minimum becomes the name, the percentage
  // the minimum and the flags the percentage.
  Parse("HEADR**0*40*2\n");
  EXPECT_EQ(recorderror, 1);
  EXPECT_EQ(FirstHeader, 1);
  EXPECT_STREQ(request_.name, "0");
  EXPECT_EQ(request_.minimum, 40);
  EXPECT_EQ(request_.percent, 2);

  Parse("HEADR*/data*0*65636*8\n");
  EXPECT_EQ(FirstHeader, 0);
  EXPECT_STREQ(request_.name, "/data");
  EXPECT_EQ(request_.minimum, 0);
  EXPECT_EQ(request_.percent, 100) << "65636 keeps its low 16 bits";
}

TEST_F(ParseRecordsTest, FootersAddTheirErrorCounts) {
  Parse("FOOTR*2\n");
  Parse("FOOTR*-1\n");  // a negative count is 0
  Parse("FOOTR*3\r\n");
  Parse("FOOTR*x\n");
  Parse("FOOTR*4294967296\n");
  EXPECT_EQ(DSI.dbErrors, 4294967301u);
  EXPECT_EQ(recorderror, 0u);
}

// Sizes past 2^32 KB read whole; a negative one, as the writer once wrote
// databases of 2 TiB and more, counts as 0.
// Up to 2^32 KB, past what 32 bits hold; a larger size is a record with
// errors whose database is not counted.
TEST_F(ParseRecordsTest, DatabaseSizesReadIntoSixtyFourBits) {
  Parse("DBASE*/data/a*4294967296*1\n");
  Parse("DBASE*/data/b*-1294967296*1\n");
  EXPECT_EQ(DSI.allDbKB, 4294967296u);
  EXPECT_EQ(AllDbList.dbSizeKB, 4294967296u);
  EXPECT_EQ(DbList.dbSizeKB, 0u);
  EXPECT_EQ(recorderror, 0u);
  Parse("DBASE*/data/c*4294967297*1\n");
  Parse("DBASE*/data/d*18446744073709551615*1\n");
  EXPECT_EQ(recorderror, 2u);
  EXPECT_EQ(DSI.allDbKB, 4294967296u);
}

using ReadRecordsTest = CaptureStateTest;

FILE* Stream(std::string* content) {
  return content->empty() ? std::fopen("/dev/null", "rb")
                          : fmemopen(content->data(), content->size(), "rb");
}

TEST_F(ReadRecordsTest, EndOfFileClosesTheLastDatabase) {
  std::string content =
      "DBASE*/data/a*1000*1\nATTMT*2054*report.pdf*10*2044*1907*1\n";
  FILE* stream = Stream(&content);
  EXPECT_EQ(ReadRecords(&request_, stream, "test.csv"), 0);
  std::fclose(stream);
  EXPECT_EQ(firstdb, 1);
  EXPECT_EQ(DbList.numFiles, 0u);
  EXPECT_EQ(DbList.root, nullptr);
  EXPECT_NE(Report().find("/data/a"), std::string::npos);
  SettleRunWide();
  EXPECT_EQ(AllDbList.numFiles, 1u);
}

TEST_F(ReadRecordsTest, EmptyFileReportsOneUnnamedDatabase) {
  std::string content;
  FILE* stream = Stream(&content);
  ReadRecords(&request_, stream, "test.csv");
  std::fclose(stream);
  std::string report = Report();
  EXPECT_NE(report.find("...SKIPPED..."), std::string::npos) << report;
  EXPECT_EQ(recorderror, 0);
}

TEST_F(ReadRecordsTest, OverlongLineIsOneRejectedRecord) {
  std::string content = "FOOTR*" + std::string(1000, '1') + "\nFOOTR*5\n";
  FILE* stream = Stream(&content);
  ReadRecords(&request_, stream, "test.csv");
  std::fclose(stream);
  EXPECT_EQ(recorderror, 1);
  EXPECT_EQ(DSI.dbErrors, 5);
}

}  // namespace
}  // namespace xaroest_test
