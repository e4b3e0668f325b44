// What the scan reads from each document: every "$FILE" item that holds an
// attached file, with its name, sizes and compression, and what it counts
// when a document or the document table is damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scan/scan_test_support.h"
#include "tests/support/golden.h"

namespace xaroest_test {
namespace {

std::string Mail() { return ScanFixture("mail_directory.manifest"); }
std::string Damaged() { return ScanFixture("damaged_documents.manifest"); }

// Names at and past the 258 characters an attachment name keeps, a name
// with a zero byte inside, a key that wraps, and attachments whose stored
// object is missing.
std::string NamesDatabase() {
  const std::string name258(258, 'a');
  const std::string cut = std::string(258, 'b');
  return "database names.qdx\n"
         "note\n"
         "file name=" +
         name258 +
         " size=1000 stored=3072\n"
         // Both keep the same first 258 bytes and length 300: the same
         // attachment once cut.
         "file name=" +
         cut + std::string(42, 'X') +
         " size=1000 stored=3072\n"
         "file name=" +
         cut + std::string(42, 'Y') +
         " size=1000 stored=3072\n"
         "note\n"
         "file name=wrapped.io size=4294967290 stored=5120 compression=2\n"
         "file name=\"ab\\x00cd\" size=2000 stored=2048 compression=1\n"
         "file name=lost.bin size=4096 object=missing\n"
         "file name=retyped.bin size=4096 objtype=7 object=1\n";
}

// Names and a path that carry terminal control sequences, and UTF-8 names
// longer than the 25-byte name column.
std::string HostileNamesDatabase() {
  return "database \"ctl/mail\\x1b]0;owned\\x07.qdx\"\n"
         "note\n"
         "file name=\"\\x1b[31mred\\x1b[0m.txt\" size=5000 stored=5000\n"
         "file name=\"tab\\there\\x7f.bin\" size=6000 stored=6000\n"
         // 24 ASCII bytes, then é: the column cannot hold the whole é.
         "file name=\"aaaaaaaaaaaaaaaaaaaaaaaa\\xc3\\xa9.doc\" size=7000 stored=7000\n"
         // Twelve two-byte characters fill 24 bytes; the 13th is left out.
         "file name=\"" + std::string("\\xd0\\xb6") + "\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6"
         "\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6\\xd0\\xb6"
         "\\xd0\\xb6\\xd0\\xb6.txt\" size=8000 stored=8000\n";
}

std::vector<ScanCase> Cases() {
  return {
      {"SameFileTwiceInOneDocumentAndInTwoDatabases",
       Mail(),
       {},
       "",
       {"-v", "-Z", "mail"},
       "same_file_repeated"},
      {"NamesKeysAndMissingObjects",
       NamesDatabase(),
       {},
       "",
       {"-v", "names.qdx"},
       "names_and_keys"},
      {"DamagedDocumentsAndDocumentTable",
       Damaged(),
       {},
       "",
       {"-v", "-Z", "damaged"},
       "damaged"},
      {"ControlBytesAreShownAsQuestionMarks",
       HostileNamesDatabase(),
       {},
       "",
       {"-v", "-Z", "ctl"},
       "hostile_names"},
      // Sizes that cannot be had leave the attachments counted with nothing
      // stored, so the run has no histogram.
      {"ObjectSizesThatCannotBeHad",
       Mail(),
       {},
       "objsize",
       {"-v", "mail"},
       "object_size_fault"},
  };
}

class AttachmentExtractionTest : public ScanRunTest,
                                 public ::testing::WithParamInterface<ScanCase> {};

TEST_P(AttachmentExtractionTest, PrintsTheReviewedReport) {
  ProcessResult result = RunCase(GetParam());
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(result.out, "tests/scan/golden/" + GetParam().golden + ".txt");
}

INSTANTIATE_TEST_SUITE_P(Scans, AttachmentExtractionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

using AttachmentCaptureTest = ScanRunTest;

// The capture file shows each attachment as it was built: the name cut to
// 258 bytes or at a zero byte with the stored length kept, the wrapped key,
// and a stored size of 0 for an object that cannot be found.
TEST_F(AttachmentCaptureTest, EntriesAsBuiltFromTheItems) {
  BuildData(NamesDatabase());
  ProcessResult result = Run({"-c", "-Z", "names.qdx"});
  EXPECT_EQ(result.err, "");
  ExpectMatchesGolden(ReadFile(Path(CaptureName())),
                      "tests/scan/golden/names_and_keys_capture.txt");
}

}  // namespace
}  // namespace xaroest_test
